/*
 * Tests clsJSON's text output: the two escapers, the compact document writer and toString for any
 * Variant. Encode escapes text for documents, and toUnicode escapes it for record lists, where
 * apostrophes and braces are escaped as well. referenceEscape spells both tables out one character
 * at a time, so that long random texts can be held against the fast escapers. Each check runs
 * inside onEverySimdPath. The last tests cover mtdToString on loaded documents and toString on
 * values handed in, which must leave their argument unchanged.
 */
#include <cstdio>
#include <random>
#include <string>

#include "frame/date.h"
#include "json/utf16_text.h"
#include "json_test_support.h"

namespace zan_pos {
namespace {

using testing_json::loadJson;
using testing_json::onEverySimdPath;

// A plain character-by-character reading of the escape tables, to hold the
// fast escapers against on any text.
std::string referenceEscape(const std::string& text, bool encode) {
    std::string out;
    // The bytes are read as unsigned, which decodeUtf8 expects; each step advances by the byte
    // count it reports.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    auto unit = [&](unsigned u) {
        char b[16];
        std::snprintf(b, sizeof b, "\\u%04X", u);
        out += b;
    };
    while (p < end) {
        const json::DecodedChar c = json::decodeUtf8(p, end);
        p += c.byteCount;
        const std::uint32_t cp = c.codePoint;
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case 8: out += "\\b"; continue;
            case 9: out += "\\t"; continue;
            case 10: out += "\\n"; continue;
            case 12: out += "\\f"; continue;
            case 13: out += "\\r"; continue;
            default: break;
        }
        if (encode && cp == '/') out += "\\/";
        else if (!encode && cp == '\'') out += "\\'";
        else if (!encode && (cp == '{' || cp == '}')) unit(cp);
        else if (cp < 32 || cp > 127 || (encode && cp == 127)) unit(cp);
        else out.push_back(static_cast<char>(cp));
    }
    return out;
}

TEST(JsonWriter, EscapersFollowTheirTables) {
    struct Case {
        std::string text, encoded, unicode;
    };
    const Case cases[] = {
        {"\xE4\xB8\xAD", "\\u4E2D", "\\u4E2D"},
        {"\n", "\\n", "\\n"},
        {"\x7F", "\\u007F", "\x7F"},
        {"a{b}/c's", "a{b}\\/c's", "a\\u007Bb\\u007D/c\\'s"},
        {"\"\\\b\f\r\t\x01", "\\\"\\\\\\b\\f\\r\\t\\u0001", "\\\"\\\\\\b\\f\\r\\t\\u0001"},
        {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00", "\\uD83D\\uDE00"},
        {"\xC3\xA9", "\\u00E9", "\\u00E9"},
        {"\xFF", "\\uFFFD", "\\uFFFD"},
        {std::string("a\0b", 3), "a\\u0000b", "a\\u0000b"},
    };
    auto json = std::make_shared<clsJSON>();
    onEverySimdPath([&] {
        for (const auto& c : cases) {
            EXPECT_EQ(clsJSON::Encode(c.text), c.encoded);
            std::string text = c.text;
            EXPECT_EQ(json->invoke("toUnicode", {Variant(text)}), Variant(c.unicode));
            // The document writer inlines the same escaper.
            Variant value(c.text);
            // A text Variant is written with the Encode escaping, inside double quotes.
            EXPECT_EQ(json->toString(value), "\"" + c.encoded + "\"");
        }
    });
}

TEST(JsonWriter, LongMixedTextMatchesTheReference) {
    // Long enough to cross the escapers' segments, with characters of every
    // width placed across the segment edges.
    std::mt19937 random(99);
    const char* pieces[] = {"a", "/", "'", "{", "\"", "\n", "\x7F", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                            "plain text ", "\xED\xA0\x80", "\x80"};
    // The fixed seed of 99 makes the twenty texts the same on every run.
    for (int round = 0; round < 20; ++round) {
        std::string text;
        while (text.size() < 12000) text += pieces[random() % std::size(pieces)];
        onEverySimdPath([&] {
            EXPECT_EQ(clsJSON::Encode(text), referenceEscape(text, true)) << round;
            std::string copy = text;
            // toUnicode takes a non-const string, so it is given a copy and the original text
            // stays available for the reference.
            EXPECT_EQ(std::make_shared<clsJSON>()->toUnicode(copy), referenceEscape(text, false)) << round;
        });
    }
}

TEST(JsonWriter, DocumentIsWrittenWithoutBlanks) {
    onEverySimdPath([] {
    auto json = loadJson("{ 'a' : 'x/y' , 'b' : [ 1 , 2.5 , true , null ] }");
    // Blanks between tokens are dropped and the slash inside a value is escaped.
    EXPECT_EQ(json->invoke("mtdToString"), Variant("{\"a\":\"x\\/y\",\"b\":[1,2.5,true,null]}"));
    // Names are written as they were read, without escaping.
    EXPECT_EQ(loadJson("{\"a\\b\":1}")->mtdToString(), "{\"a\\b\":1}");
    // A clsJSON with no document writes empty text.
    EXPECT_EQ(std::make_shared<clsJSON>()->mtdToString(), "");
    });
}

// Short arrays (coordinates, pairs) are written inside their parent's loop:
// whatever they hold, and however much it takes, the text is the same as
// any other array's.
TEST(JsonWriter, ShortArraysOfAnyContent) {
    const std::string big(100000, 'x');
    struct Case {
        std::string read;
        std::string written;
    };
    const Case cases[] = {
        {"[[1.5,'x',[2],{'a':null}],[[[]]],[],[true,false,null,1]]",
         "[[1.5,\"x\",[2],{\"a\":null}],[[[]]],[],[true,false,null,1]]"},
        {"[[3000000000.0,-3000000000.0],[2147483647,-0.5,1E+20,1e-7]]",
         "[[3000000000.0,-3000000000.0],[2147483647,-0.5,1E+20,1E-07]]"},
        {"[[1,2,3,4,5],[1,2,3,4]]", "[[1,2,3,4,5],[1,2,3,4]]"},
        // Texts that outgrow the buffer between the items of a short array.
        {"[['" + big + "',0.25,'" + big + "',[0.125]],[{'k':'" + big + "'}]]",
         "[[\"" + big + "\",0.25,\"" + big + "\",[0.125]],[{\"k\":\"" + big + "\"}]]"},
    };
    onEverySimdPath([&] {
        for (const auto& c : cases) {
            auto json = loadJson(c.read);
            EXPECT_EQ(json->mtdToString(), c.written) << c.read.substr(0, 60);
            // toString starts from a small buffer: it grows as it goes.
            std::vector<Variant> args{Variant(std::static_pointer_cast<Object>(json))};
            // Handing toString the document object itself must give the same text as mtdToString.
            EXPECT_EQ(json->invoke("toString", args), Variant(c.written)) << c.read.substr(0, 60);
        }
    });
}

TEST(JsonWriter, ToStringWritesValuesHandedIn) {
    auto json = loadJson("{'a':[1,{'b':'c'}]}");
    // The 3723 seconds are 1 h 2 min 3 s past midnight.
    const Date date = Date::fromSeconds(86400 * (365 + 40) + 3723);  // 10/02/1971 01:02:03 UTC
    struct Case {
        Variant value;
        std::string written;
    };
    const Case cases[] = {
        {Variant::null(), "null"},
        {Variant("x\"/\xE4\xB8\xAD"), "\"x\\\"\\/\\u4E2D\""},
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant(std::int32_t{-5}), "-5"},
        {Variant(std::int16_t{7}), "7"},
        {Variant(2.5), "2.5"},
        {Variant(1e20), "1E+20"},
        {Variant(), ""},
        {Variant(date), "\"10/02/1971 01:02:03\""},
        {Variant(Bytes{1, 2, 255}), "[1,2,255]"},
        {Variant(std::static_pointer_cast<Object>(json)), "{\"a\":[1,{\"b\":\"c\"}]}"},
        {Variant(std::static_pointer_cast<Object>(std::make_shared<platform::RecordSetObject>())), ""},
        {Variant(ObjectPtr()), ""},  // an empty object reference is no document either
    };
    for (const auto& c : cases) {
        std::vector<Variant> args{c.value};
        EXPECT_EQ(json->invoke("toString", args), Variant(c.written)) << c.written;
        // The argument vector is passed to invoke, yet its value must come back unchanged.
        EXPECT_EQ(args[0], c.value) << "the argument is left as it was";
    }
}

}  // namespace
}  // namespace zan_pos
