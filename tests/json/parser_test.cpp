#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json/json_parser.h"
#include "json/json_writer.h"
#include "json/simd_path.h"
#include "json_test_support.h"

namespace zan_pos {
namespace {

using testing_json::loadJson;
using testing_json::onEverySimdPath;

// Each text loads, and the document writes back as the expected JSON: the
// lenient syntax, the irregular inputs and the partial trees they leave.
TEST(JsonParser, LenientTextLoadsIntoTheExpectedTree) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"{'a':1}", "{\"a\":1}"},
        {"{'a':1.0}", "{\"a\":1}"},
        {"{'a':1e3}", "{\"a\":1000}"},
        {"{'a':-2.5E-3,'b':+7}", "{\"a\":-0.0025,\"b\":7}"},
        {"{a:'x'}", "{\"a\":\"x\"}"},
        {"{'first name':1}", "{\"firstname\":1}"},
        {"{\"a\tb\r\nc\":1}", "{\"abc\":1}"},
        {"{'a:b':1}", "{\"a:b\":1}"},
        {"( {'Records': [ {'x':'1'} ], 'RecordCount':'1' } )", "{\"Records\":[{\"x\":\"1\"}],\"RecordCount\":\"1\"}"},
        {"/* c */ {'a':[1,2]} // tail", "{\"a\":[1,2]}"},
        {"// line\n{'a' /* x **/ : 1 // y\r}", "{\"a\":1}"},
        {"/* a*b */ {'a':2}", "{\"a\":2}"},
        {"{'a':'\\u4E2D'}", "{\"a\":\"\\u4E2D\"}"},
        {"{'a':'\\q\\'\\\"\\/\\b\\f\\n\\r\\t'}", "{\"a\":\"q'\\\"\\/\\b\\f\\n\\r\\t\"}"},
        // Only the leading hex digits count, and four characters are skipped
        // whatever they are (here the closing quote too).
        {"{'a':'\\u4Exyz'}", "{\"a\":\"Nz\"}"},
        {"{'a':'\\u4Ex'}", "{\"a\":\"N}\",\"\":}"},
        // The four characters skipped are code units: a character beyond
        // the first plane counts two.
        {"{'a':'\\u4E\xE4\xB8\xADxyz'}", "{\"a\":\"Nyz\"}"},
        {"{'a':'\\u4E\xF0\x9F\x98\x80xyz'}", "{\"a\":\"Nxyz\"}"},
        {"{'a':'\\uD83D\\uDE00'}", "{\"a\":\"\\uD83D\\uDE00\"}"},
        {"{'a':'\\uD800x'}", "{\"a\":\"\\uD800x\"}"},
        {"{'a':12345678901}", "{}"},
        {"{'a':1,'b':12345678901,'c':2}", "{\"a\":1}"},
        {"{'a':2147483647,'b':-2147483648}", "{\"a\":2147483647,\"b\":-2147483648}"},
        {"{'a':2147483648}", "{}"},
        // Integers take their value from the digits as they are read; leading
        // zeros and signs, and a run too long to gather, read as before.
        {"[1, 2,-3, +4, 007, 00000000000000000000012, 2147483648, 5]", "[1,2,-3,4,7,12]"},
        {"[-2147483648, -0, +0]", "[-2147483648,0,0]"},
        {"[-2147483649]", "[]"},
        // One space after a colon or comma is the common case; a comment or a
        // parenthesis after it still takes the full rules.
        {"{'a': /*c*/ 1,'b': (2)}", "{\"a\":1,\"b\":2}"},
        {"{'a': 'x' , 'b' : [ 1 , 2 ] }", "{\"a\":\"x\",\"b\":[1,2]}"},
        {"{'a': ", "{\"a\":,\"\":}"},
        {"[1, /", "[1]"},
        {"{'a':1e999}", "{}"},
        {"{'a':1.2.3}", "{}"},
        {"{'a':x,'b':1}", "{}"},
        {"{'a':1,'a':2}", "{\"a\":1}"},
        {"{'a':1,'b':2,'a':3,'c':4}", "{\"a\":1,\"b\":2}"},
        {"{'a':1", "{\"a\":,\"\":}"},
        {"{", "{\"\":}"},
        {"{'a':tru}", "{\"a\":false,\"tru}\":,\"\":}"},
        {"{'a':nul,'b':1}", "{\"a\":,\"nul,b\":1}"},
        {"{'a':true,'b':false,'c':null}", "{\"a\":true,\"b\":false,\"c\":null}"},
        {"{'a':'unterminated", "{\"a\":\"unterminated\",\"\":}"},
        {"[1,2", "[1,]"},
        {"[1,tru]", "[1]"},
        {"[1, 2.5, 'x', [], {}]", "[1,2.5,\"x\",[],{}]"},
        {"[,,]", "[]"},
        {"{'a':[1,2]} trailing text is ignored", "{\"a\":[1,2]}"},
        // The inner object ends at its repeated name; the outer one then meets
        // the inner closing brace and ends too.
        {"{'o':{'a':1,'a':2},'b':3}", "{\"o\":{\"a\":1}}"},
        {"{'o':{'a':x},'b':3}", "{\"o\":{},\"x},b\":3}"},
    };
    onEverySimdPath([&] {
        for (const auto& c : cases) {
            auto json = loadJson(c.text);
            EXPECT_EQ(json->mtdToString(), c.written) << c.text;
        }
    });
}

// A "u" escape gives the UTF-8 bytes of its code unit: one, two or three
// of them at the edges of each length, a low surrogate joined to the high
// one before it and kept alone otherwise, and the escapes that run short of
// four digits or into the end of the text as they always read.
TEST(JsonParser, UnicodeEscapesGiveTheirUtf8Bytes) {
    struct Case {
        const char* text;
        std::string value;  // the bytes of the first element's string
    };
    const Case cases[] = {
        {"['\\u0041']", "A"},
        {"['\\u0000']", std::string(1, '\0')},
        {"['\\u007f']", "\x7F"},
        {"['\\u0080']", "\xC2\x80"},
        {"['\\u07FF']", "\xDF\xBF"},
        {"['\\u0800']", "\xE0\xA0\x80"},
        {"['\\u5C45\\u6C11']", "\xE5\xB1\x85\xE6\xB0\x91"},
        {"['\\uD7FF']", "\xED\x9F\xBF"},
        {"['\\uDBFF']", "\xED\xAF\xBF"},
        {"['\\uDC00']", "\xED\xB0\x80"},
        {"['x\\uDFFF']", "x\xED\xBF\xBF"},
        {"['\\uD83D\\uDE00']", "\xF0\x9F\x98\x80"},
        {"['\\udbff\\udfff']", "\xF4\x8F\xBF\xBF"},
        {"['\\uD83Dx\\uDE00']", "\xED\xA0\xBDx\xED\xB8\x80"},
        {"['\\uE000\\uffff']", "\xEE\x80\x80\xEF\xBF\xBF"},
        {"['a\\u00e9b\\u00E9c']", "a\xC3\xA9" "b\xC3\xA9" "c"},
        {"['\\u12G4x']", "\x12x"},
        {"['\\ug123x']", std::string(1, '\0') + "x"},
        {"['\\u4E2", "\xD3\xA2"},
        {"['\\u4E2D", "\xE4\xB8\xAD"},
        {"['\\u", std::string(1, '\0')},
    };
    onEverySimdPath([&] {
        for (const auto& c : cases) {
            const json::DocumentPtr doc = json::parseDocument(c.text);
            ASSERT_TRUE(doc) << c.text;
            const json::Node& root = doc->root();
            ASSERT_EQ(root.kind, json::Kind::Array) << c.text;
            ASSERT_GE(root.array->size, 1u) << c.text;
            const json::Node& first = root.array->items[0];
            ASSERT_EQ(first.kind, json::Kind::Text) << c.text;
            EXPECT_EQ(std::string(first.text, first.length), c.value) << c.text;
        }
    });
}

// An empty array as a member value is an array of no elements, read to its
// bracket whatever follows it, and no deeper than the nesting limit allows.
TEST(JsonParser, EmptyArrayValuesAreReadAsArrays) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"{'a':[],'b':[ ],'c':[],'d':1}", "{\"a\":[],\"b\":[],\"c\":[],\"d\":1}"},
        {"{'a': [],'b':[/*x*/]}", "{\"a\":[],\"b\":[]}"},
        {"{'a':{'b':[]},'c':[[]]}", "{\"a\":{\"b\":[]},\"c\":[[]]}"},
        {"{'a':[]", "{\"a\":[],\"\":}"},
        {"{'a':[", "{\"a\":[],\"\":}"},
        {"{'a':[]]}", "{\"a\":[],\"]}\":,\"\":}"},
        {"{'a':[][],'b':2}", "{\"a\":[],\"[],b\":2}"},
        {"{'a':[]x,'b':3}", "{\"a\":[],\"x,b\":3}"},
    };
    onEverySimdPath([&] {
        for (const auto& c : cases) {
            const json::DocumentPtr doc = json::parseDocument(c.text);
            ASSERT_TRUE(doc) << c.text;
            EXPECT_EQ(json::writeDocument(doc->root(), 0), c.written) << c.text;
        }
        // Objects nested to the limit: the empty array inside the deepest one
        // would go one level beyond it, and is not read.
        for (const int depth : {json::kMaxDepth - 1, json::kMaxDepth}) {
            std::string text;
            for (int i = 0; i < depth; ++i) text += "{'a':";
            text += "[]" + std::string(static_cast<std::size_t>(depth), '}');
            const json::DocumentPtr doc = json::parseDocument(text);
            ASSERT_TRUE(doc) << depth;
            const std::string written = json::writeDocument(doc->root(), 0);
            // Below the limit the array is the deepest value; at it the
            // brackets are left to be read as the text after a failed value.
            EXPECT_EQ(written.find(":[]") != std::string::npos, depth < json::kMaxDepth) << depth;
        }
    });
}

// Texts whose strings, names, blank runs and numbers end at every offset
// around a block edge; the tests cut each of them off at every length.
std::vector<std::string> blockEdgeTexts() {
    std::vector<std::string> texts;
    for (int n = 0; n < 40; ++n) {
        const std::string run(static_cast<std::size_t>(n), 'x'), blanks(static_cast<std::size_t>(n), ' ');
        const std::string digits = std::string("1234567890123456789012345678901234567890").substr(0, n + 1);
        texts.push_back("{'" + run + "':\"" + run + "\"," + blanks + "\"a\tb" + run + "\" :" + blanks + "'" + run +
                        "\\u4E2D\\'x'}");
        texts.push_back("[" + blanks + "\r\n\t\"" + run + "\\\"\"," + blanks + "{\"k " + run + "\":[1," + blanks +
                        "2.5]}," + blanks + "'\xE4\xB8\xAD" + run + "']");
        texts.push_back("[" + digits + ",-0." + digits + "," + digits + ".5e-" + std::to_string(n) + ",'\\u00" +
                        blanks + "]");
        // Indentation: line ends and spaces, then values, other blanks and comments.
        texts.push_back("{\n" + blanks + "'a':[1,\n" + blanks + "2],\n" + blanks + "\t'b':\n" + blanks + "/*\n" +
                        blanks + "*/3,\n" + blanks + "\n" + blanks + "'c': 4\n" + blanks + "}");
    }
    return texts;
}

// The scanners may read whole blocks of text at once: every path reads the
// same tree as the portable one.
TEST(JsonParser, EveryScanningPathReadsTheSameTree) {
    std::size_t compared = 0;
    const std::vector<std::string> texts = blockEdgeTexts();
    for (const std::string& whole : texts) {
        for (std::size_t length = 1; length <= whole.size(); ++length) {
            const std::string text = whole.substr(0, length);
            std::string expected;
            {
                const json::ScopedSimdPath portable(json::SimdPath::Portable);
                expected = loadJson(text)->mtdToString();
            }
            for (const json::SimdPath path : json::availableSimdPaths()) {
                const json::ScopedSimdPath scoped(path);
                ASSERT_EQ(loadJson(text)->mtdToString(), expected) << json::simdPathName(path) << ": " << text;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, texts.size());
}

// The parser reads the caller's text where it lies, in storage of exactly its
// size (the address sanitizer reports any byte read beyond it), and the
// document keeps nothing of it: the text overwritten and freed after the
// parse, the document writes what the same text in a string gives.
TEST(JsonParser, TheDocumentOwnsItsTextAndNoByteBeyondTheTextIsRead) {
    for (const std::string& whole : blockEdgeTexts()) {
        for (std::size_t length = 1; length <= whole.size(); ++length) {
            const std::string text = whole.substr(0, length);
            const std::string expected = loadJson(text)->mtdToString();
            for (const json::SimdPath path : json::availableSimdPaths()) {
                const json::ScopedSimdPath scoped(path);
                auto exact = std::make_unique<char[]>(length);
                std::memcpy(exact.get(), text.data(), length);
                const json::DocumentPtr doc = json::parseDocument(std::string_view(exact.get(), length));
                std::memset(exact.get(), '#', length);
                exact.reset();
                ASSERT_EQ(doc ? json::writeDocument(doc->root(), 0) : std::string(), expected)
                    << json::simdPathName(path) << ": " << text;
            }
        }
    }
}

// Strings are copied out of the text, and escapes decoded, into one buffer
// the size of the text: texts that are almost all string, ending in plain
// runs, escapes and a surrogate pair at every offset around a block edge.
// Texts this long get a buffer of their own, which the address sanitizer
// watches; every path must give the portable path's tree.
TEST(JsonParser, StringsFillTheirBufferAndNoMore) {
    for (int n = 1024; n < 1064; ++n) {
        const std::string run(static_cast<std::size_t>(n), 'x');
        for (const std::string& tail :
             {std::string("\\u00e9\\n"), std::string("\\uD83D\\uDE00"), std::string("\\u4E2D"), std::string("yz")}) {
            const std::string whole = "['" + run + tail + std::string(static_cast<std::size_t>(n % 17), 'y') + "']";
            for (std::size_t length = whole.size() - 40; length <= whole.size(); ++length) {
                const std::string text = whole.substr(0, length);
                std::string expected;
                {
                    const json::ScopedSimdPath portable(json::SimdPath::Portable);
                    expected = loadJson(text)->mtdToString();
                }
                ASSERT_EQ(expected.substr(0, 100), "[\"" + run.substr(0, 98)) << text;
                for (const json::SimdPath path : json::availableSimdPaths()) {
                    const json::ScopedSimdPath scoped(path);
                    ASSERT_EQ(loadJson(text)->mtdToString(), expected) << json::simdPathName(path) << ": " << text;
                }
            }
        }
    }
}

TEST(JsonParser, KindsOfScalarValuesAreKept) {
    auto json = loadJson("{'i':1,'d':1.0,'t':'1','b':true,'n':null}");
    const json::Node& root = json->document()->root();
    ASSERT_EQ(root.kind, json::Kind::Object);
    ASSERT_EQ(root.object->size, 5u);
    const json::Kind expected[] = {json::Kind::Integer, json::Kind::Double, json::Kind::Text, json::Kind::Boolean,
                                   json::Kind::Null};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(root.object->items[i].value.kind, expected[i]) << i;
}

TEST(JsonParser, TextThatIsNeitherObjectNorArrayIsReportedAndKeepsTheDocument) {
    auto json = loadJson("{'a':1}");
    for (const std::string bad : {"abc", "", "   ", "/* only a comment */", "1", "'x'"}) {
        std::vector<Variant> args{Variant(bad), Variant(), Variant(), Variant()};
        EXPECT_EQ(json->invoke("mtdStringToJSON", args), Variant(true));
        EXPECT_EQ(args[0], Variant(bad)) << "the text is left unchanged";
        EXPECT_EQ(args[1], Variant(std::int32_t{2070102})) << bad;
        EXPECT_EQ(args[2], Variant("Invalid JSON String"));
        EXPECT_EQ(args[3], Variant("basGlobalJSONFunc.mfStringToJSON"));
        EXPECT_EQ(json->mtdToString(), "{\"a\":1}");
    }
    // A later good load clears the outputs and replaces the document.
    std::vector<Variant> args{Variant("[true]"), Variant(1), Variant(2), Variant(3)};
    json->invoke("mtdStringToJSON", args);
    EXPECT_EQ(args[1], Variant(""));
    EXPECT_EQ(args[2], Variant(""));
    EXPECT_EQ(args[3], Variant(""));
    EXPECT_EQ(json->mtdToString(), "[true]");
}

TEST(JsonParser, DeepNestingEndsAtTheLimitWithAPartialTree) {
    for (const int depth : {json::kMaxDepth, json::kMaxDepth + 1, 100000}) {
        const std::string text = std::string(depth, '[') + "1" + std::string(depth, ']');
        auto json = loadJson(text);
        const std::string written = json->mtdToString();
        // Never deeper than the limit, and the text is read to its end.
        std::size_t open = 0, deepest = 0;
        for (const char c : written) {
            if (c == '[') deepest = std::max(deepest, ++open);
            if (c == ']') --open;
        }
        EXPECT_LE(deepest, static_cast<std::size_t>(json::kMaxDepth)) << depth;
        if (depth <= json::kMaxDepth) {
            EXPECT_EQ(written, text);
        }
    }
}

TEST(JsonParser, LargeObjectsFindRepeatedNamesAnywhere) {
    // Past the small-object scan the names go through an index: a repeat of
    // the first name after many others must still end the object.
    std::string text = "{";
    for (int i = 0; i < 500; ++i) text += "'k" + std::to_string(i) + "':" + std::to_string(i) + ",";
    text += "'k0':9,'after':1}";
    onEverySimdPath([&] {
        auto json = loadJson(text);
        EXPECT_EQ(json->mtdCount(""), 500);
        EXPECT_EQ(json->mtdIsExist("after"), "False");
        EXPECT_EQ(json->mtdGetItem("k499"), "499");
    });
}

TEST(JsonParser, RecordListTextLoadsBack) {
    onEverySimdPath([] {
    auto json = loadJson("( {\"Records\": [\r\n{\"Name\":\"A\\'s \\u007Bx\\u007D\",\"Unit\":\"1\"},\r\n"
                         "{\"Name\":\"B\",\"Unit\":\"2\"}\r\n], \"RecordCount\":\"2\" } )");
    EXPECT_EQ(json->mtdCount("Records"), 2);
    EXPECT_EQ(json->mtdGetChild(1, "Name", true, "Records"), "A's {x}");
    EXPECT_EQ(json->mtdGetChild(2, "Unit", true, "Records"), "2");
    EXPECT_EQ(json->mtdGetItem("RecordCount"), "2");
    });
}

// A record list of `records` records, and the text it writes back as.
std::pair<std::string, std::string> recordListOf(int records) {
    std::string text = "[", written = "[";
    for (int i = 0; i < records; ++i) {
        const std::string sep = i ? "," : "";
        const std::string n = std::to_string(i);
        text += sep + "{ 'id': " + n + ", 'name': 'Resident \\'" + n + "\\'', 'balance': " + n + ".25 }";
        written += sep + "{\"id\":" + n + ",\"name\":\"Resident '" + n + "'\",\"balance\":" + n + ".25}";
    }
    return {text + "]", written + "]"};
}

// Memory of documents gone is used again for the next ones, on the thread
// that lets go of it: a document kept alive must not share any of it, and
// documents parsed and dropped on other threads meanwhile read correctly.
TEST(JsonParser, DocumentsKeepTheirContentWhileOthersComeAndGo) {
    const auto kept = recordListOf(3000);
    auto keptJson = loadJson(kept.first);
    const auto churn = [](int seed) {
        for (int round = 0; round < 12; ++round) {
            const int records = (round * 7 + seed) % 5 == 0 ? 6000 : 40 + 700 * ((round + seed) % 4);
            const auto list = recordListOf(records);
            std::shared_ptr<clsJSON> json = loadJson(list.first);
            EXPECT_EQ(json->mtdToString(), list.second) << records << " records";
        }
    };
    churn(0);
    std::thread other(churn, 3);
    churn(1);
    other.join();
    EXPECT_EQ(keptJson->mtdToString(), kept.second);
    // A document dropped on another thread than the one that read it.
    std::thread dropper([moved = std::move(keptJson)]() mutable { moved.reset(); });
    dropper.join();
    churn(2);
}

TEST(JsonParser, WriteThenReadGivesTheSameDocument) {
    const std::string text =
        "{'s':'line\\nfeed \\u00E9\\u4E2D \\uD83D\\uDE00 \\uDC00 tab\\t \\\\ / \\\"q\\\"','n':[0,-1,3.25,1E+20,1E-7],"
        "'o':{'deep':[[{}]]},'b':[true,false,null]}";
    const std::string written =
        "{\"s\":\"line\\nfeed \\u00E9\\u4E2D \\uD83D\\uDE00 \\uDC00 tab\\t \\\\ \\/ \\\"q\\\"\","
        "\"n\":[0,-1,3.25,1E+20,1E-07],\"o\":{\"deep\":[[{}]]},\"b\":[true,false,null]}";
    EXPECT_EQ(loadJson(text)->mtdToString(), written);
    EXPECT_EQ(loadJson(written)->mtdToString(), written);
}

// Doubles whose 15-digit text would overflow (the largest ones) are written
// in a form that reads back, so a reload keeps them and their neighbours.
TEST(JsonParser, TheLargestDoublesLoadBack) {
    const double largest = std::numeric_limits<double>::max();
    const double belowLargest = std::nextafter(largest, 0.0);
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"{'a':1.7976931348623157e308,'b':2}", largest},
        {"{'a':-1.7976931348623157e308,'b':2}", -largest},
        {"{'a':1.7976931348623155e308,'b':2}", belowLargest},
        {"{'a':1.79769313486231e308,'b':2}", 1.79769313486231e308},  // its 15 digits read back as they are
    };
    for (const auto& c : cases) {
        const std::string written = loadJson(c.text)->mtdToString();
        auto reloaded = loadJson(written);
        EXPECT_EQ(reloaded->mtdGetItem("b"), "2") << written;
        EXPECT_EQ(std::strtod(reloaded->mtdGetItem("a").c_str(), nullptr), c.value) << written;
    }
    EXPECT_EQ(loadJson("{'a':1.79769313486231e308}")->mtdToString(), "{\"a\":1.79769313486231E+308}");
}

}  // namespace
}  // namespace zan_pos
