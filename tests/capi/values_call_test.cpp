// Calls by member id with the values in structs: every kind of value both
// ways, by-reference write-backs, masked secrets, failures in the answer,
// and answers that stay put across threads and nested calls.

#include <gtest/gtest.h>
#include <zan_pos/zan_pos.h>

#include <cmath>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frame/automation_error.h"
#include "frame/class_builder.h"
#include "frame/registry.h"

namespace zan_pos {
namespace {

// Probe class whose members each drive one path of the C call interface: a by-reference echo, a
// by-reference write-back next to a by-value text, a date, the object itself, a password argument,
// a property and an event whose handler may rewrite its argument.
class clsValuesProbe : public Object {
public:
    // The ClassInfo is built once, inside a function-local static, and every later call returns
    // that same instance. The tests expect mtdWhen to report quick and mtdEcho and mtdAdjust not
    // to, so .quick() marks the method added just before it. quickProperties() makes both Note
    // accessors quick.
    static const ClassInfo& describe() {
        static const ClassInfo info = [] {
            // The Adjust event's only parameter is declared by-reference, so a handler's change to
            // it reaches the args vector in mtdAdjust.
            ParamInfo adjusted;
            adjusted.name = "lValue";
            adjusted.type = VarType::I4;
            adjusted.byRef = true;
            ClassInfo i =
                ClassBuilder<clsValuesProbe>("clsValuesProbe", ids::ClassIds{"{values-probe}", "{values-probe-i}"})
                    .method("mtdEcho", &clsValuesProbe::mtdEcho, {"vValue"})
                    .method("mtdTwice", &clsValuesProbe::mtdTwice, {"lValue", "strNote"})
                    .method("mtdWhen", &clsValuesProbe::mtdWhen)
                    .quick()
                    .method("mtdSelf", &clsValuesProbe::mtdSelf)
                    .method("mtdLogin", &clsValuesProbe::mtdLogin, {"strUser", "strPassword"})
                    .method("mtdAdjust", &clsValuesProbe::mtdAdjust, {"lStart"})
                    .get("Note", &clsValuesProbe::note)
                    .put("Note", &clsValuesProbe::setNote, {"strNote"})
                    .event("Adjust", {adjusted})
                    .quickProperties()
                    .build();
            // The ProgID is set after build(). zan_pos_create in the fixture and in the thread
            // tests finds the class by this name.
            i.progId = "ZAN_POS_TEST.clsValuesProbe";
            return i;
        }();
        return info;
    }
    const ClassInfo& classInfo() const override { return describe(); }

    // The parameter is a reference, so the answer reports it in args as well as in the result. The
    // first test compares both.
    Variant mtdEcho(Variant& value) { return value; }
    // Doubles the by-reference number in place and returns the note's length. Example: "21" and
    // 12345 leave 42 in the first argument and return 5, because 12345 arrives as the text
    // "12345".
    std::int32_t mtdTwice(std::int32_t& value, std::string note) {
        value *= 2;
        return static_cast<std::int32_t>(note.size());
    }
    // A fixed instant, which the first test expects back as the text "17/10/2011 23:59:59".
    Date mtdWhen() { return Date::fromSeconds(1318895999); }
    // shared_from_this needs the object to be owned by a shared_ptr. A probe built on the stack
    // would fail here.
    ObjectPtr mtdSelf() { return shared_from_this(); }
    // Returns true only for the exact text "right"; the user name is ignored. The tests check that
    // the strPassword argument comes back masked in the answer.
    bool mtdLogin(std::string, std::string password) { return password == "right"; }
    // Raises Adjust with start as its one argument and returns that argument as the handlers left
    // it. start itself is by value, so the caller's written-back argument stays unchanged.
    // Example: 7 in, a handler sets "99", and the method returns 99 while the answer's args[0]
    // stays 7.
    std::int32_t mtdAdjust(std::int32_t start) {
        std::vector<Variant> args{Variant(start)};
        raiseEvent("Adjust", args);
        return args[0].toI4();
    }
    std::string note() const { return note_; }
    void setNote(std::string note) { note_ = std::move(note); }

private:
    // Backing store for the Note property. It stays empty until a put.
    std::string note_;
};

// Builds an integer value. The field order used throughout is type, integer, number, text, length.
zan_pos_value integer(std::int64_t v) { return {ZAN_POS_INTEGER, v, 0, nullptr, 0}; }
// `s` must outlive the value: a literal or a string of the test.
zan_pos_value text(std::string_view s) { return {ZAN_POS_TEXT, 0, 0, s.data(), s.size()}; }
// Gives "?" for any non-text value, so a type mismatch shows up as a failed string comparison
// instead of a read through a null text pointer.
std::string textOf(const zan_pos_value& v) { return v.type == ZAN_POS_TEXT ? std::string(v.text, v.length) : "?"; }

// Fixture: registration_ registers the probe class when the fixture is constructed, before SetUp.
// SetUp creates one object by ProgID and TearDown releases it, so each test starts from a fresh
// object.
class ValuesCall : public ::testing::Test {
protected:
    void SetUp() override {
        zan_pos_error error{};
        // If creation fails, the ASSERT stops the test before any call runs on a null object, and
        // the error description is shown.
        ASSERT_EQ(zan_pos_create("ZAN_POS_TEST.clsValuesProbe", &probe_, &error), 0) << error.description;
    }
    void TearDown() override { zan_pos_release(probe_); }

    // Looks up a member id by name and kind on probe_. It returns -1 when the lookup fails; the
    // failed expectation names the member. The error struct is cleared after every lookup.
    std::int32_t id(const char* name, std::int32_t kind = ZAN_POS_METHOD) {
        std::int32_t found = -1;
        zan_pos_error error{};
        EXPECT_EQ(zan_pos_member_id(probe_, name, kind, &found, &error), 0) << name;
        zan_pos_error_clear(&error);
        return found;
    }
    // Returns a reference to the answer zan_pos_invoke hands back. That answer is rewritten by the
    // next call on the same thread, so read it before invoking again.
    const zan_pos_answer& invoke(const char* name, std::vector<zan_pos_value> args = {},
                                 std::int32_t kind = ZAN_POS_METHOD) {
        const zan_pos_invocation call{probe_, id(name, kind), static_cast<std::int32_t>(args.size()), args.data()};
        return *zan_pos_invoke(&call);
    }

    // Declared before probe_, so it is constructed before SetUp creates the object. As a member it
    // is destroyed only after TearDown has released probe_.
    ScopedRegistration registration_{clsValuesProbe::describe()};
    zan_pos_object* probe_ = nullptr;
};

// Each case goes through mtdEcho and comes back as c.out. A Boolean 7 returns as 1. -2147483648
// stays an integer. 2147483648 does not fit in 32 bits and returns as a number, 2147483648.0. A
// text with a null pointer and zero length returns as empty text.
TEST_F(ValuesCall, EveryKindOfValueComesBackAsItWent) {
    // Built with an explicit length of 3 so the embedded NUL is kept; built from the literal
    // alone, the string would stop after "a".
    const std::string withNul("a\0b", 3);
    struct Case {
        const char* name;
        zan_pos_value in;
        zan_pos_value out;
    };
    const Case cases[] = {
        {"empty", {ZAN_POS_EMPTY, 0, 0, nullptr, 0}, {ZAN_POS_EMPTY, 0, 0, nullptr, 0}},
        {"null", {ZAN_POS_NULL, 0, 0, nullptr, 0}, {ZAN_POS_NULL, 0, 0, nullptr, 0}},
        {"true", {ZAN_POS_BOOLEAN, 7, 0, nullptr, 0}, {ZAN_POS_BOOLEAN, 1, 0, nullptr, 0}},
        {"false", {ZAN_POS_BOOLEAN, 0, 0, nullptr, 0}, {ZAN_POS_BOOLEAN, 0, 0, nullptr, 0}},
        {"32 bits", integer(-2147483648), integer(-2147483648)},
        {"past 32 bits: a number", integer(2147483648), {ZAN_POS_NUMBER, 0, 2147483648.0, nullptr, 0}},
        {"number", {ZAN_POS_NUMBER, 0, -0.125, nullptr, 0}, {ZAN_POS_NUMBER, 0, -0.125, nullptr, 0}},
        {"infinity", {ZAN_POS_NUMBER, 0, HUGE_VAL, nullptr, 0}, {ZAN_POS_NUMBER, 0, HUGE_VAL, nullptr, 0}},
        {"text", text("陳大文"), text("陳大文")},
        {"text with a NUL", text(withNul), text(withNul)},
        {"no text", {ZAN_POS_TEXT, 0, 0, nullptr, 0}, text("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zan_pos_answer& a = invoke("mtdEcho", {c.in});
        ASSERT_EQ(a.number, 0) << a.description;
        ASSERT_EQ(a.count, 1);
        // The result and the written-back argument must both match, because mtdEcho takes its
        // parameter by reference.
        for (const zan_pos_value* v : {&a.result, &a.args[0]}) {
            EXPECT_EQ(v->type, c.out.type);
            EXPECT_EQ(v->integer, c.out.integer);
            // Exact floating-point comparison works here because no case is NaN; infinity compares
            // equal to itself.
            EXPECT_EQ(v->number, c.out.number);
            if (c.out.type == ZAN_POS_TEXT) {
                EXPECT_EQ(textOf(*v), std::string(c.out.text, c.out.length));
                // Each text must be NUL-terminated after its length so C callers can use it as a C
                // string. For "a\0b" the terminator is text[3].
                EXPECT_EQ(v->text[v->length], '\0') << "followed by a NUL";
            } else {
                // Values that are not text must carry a null text pointer.
                EXPECT_EQ(v->text, nullptr);
            }
        }
    }
    // Dates and objects come back as the text a call by name shows.
    EXPECT_EQ(textOf(invoke("mtdWhen").result), "17/10/2011 23:59:59");
    // The object returned by shared_from_this is shown as its class name in brackets.
    EXPECT_EQ(textOf(invoke("mtdSelf").result), "[object clsValuesProbe]");
}

// "21" becomes the 32-bit lValue and is doubled to 42 and written back. The integer 12345 becomes
// the string strNote, so the result is its length, 5, and the argument comes back as text.
TEST_F(ValuesCall, ArgumentsAreConvertedAndWrittenBackAndCanBePassedAgain) {
    const zan_pos_answer& first = invoke("mtdTwice", {text("21"), integer(12345)});
    ASSERT_EQ(first.number, 0) << first.description;
    EXPECT_EQ(first.result.type, ZAN_POS_INTEGER);
    EXPECT_EQ(first.result.integer, 5) << "the number arrived as its text";
    ASSERT_EQ(first.count, 2);
    EXPECT_EQ(first.args[0].type, ZAN_POS_INTEGER);
    EXPECT_EQ(first.args[0].integer, 42) << "written back";
    EXPECT_EQ(textOf(first.args[1]), "12345") << "shown as the parameter's type";

    // The answer's own arguments as the next call's: read before the answer
    // is written again.
    const zan_pos_invocation again{probe_, id("mtdTwice"), first.count, first.args};
    const zan_pos_answer& second = *zan_pos_invoke(&again);
    ASSERT_EQ(second.number, 0) << second.description;
    // The 42 written back by the first call is doubled again to 84.
    EXPECT_EQ(second.args[0].integer, 84);
    EXPECT_EQ(textOf(second.args[1]), "12345");
}

// The method sees the real password and returns false, shown as integer 0. The answer still shows
// strPassword as "***", while the user name comes back unchanged.
TEST_F(ValuesCall, SecretArgumentsComeBackMasked) {
    const zan_pos_answer& a = invoke("mtdLogin", {text("op1"), text("wrong-pass-text")});
    ASSERT_EQ(a.number, 0) << a.description;
    EXPECT_EQ(a.result.integer, 0);
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(textOf(a.args[0]), "op1");
    EXPECT_EQ(textOf(a.args[1]), "***");
}

TEST_F(ValuesCall, PropertiesAreReadAndWrittenByTheirIds) {
    // The getter and the setter of one property have separate ids.
    EXPECT_NE(id("Note", ZAN_POS_PROPERTY_GET), id("Note", ZAN_POS_PROPERTY_PUT));
    // Name lookup ignores case: both "note" and "NOTE" find Note.
    EXPECT_EQ(invoke("note", {text("at the counter")}, ZAN_POS_PROPERTY_PUT).number, 0);
    EXPECT_EQ(textOf(invoke("NOTE", {}, ZAN_POS_PROPERTY_GET).result), "at the counter");
}

// Only members registered as quick report 1. Unknown ids and a null object report 0 instead of
// failing.
TEST_F(ValuesCall, MembersThatNeverWaitAreTold) {
    EXPECT_EQ(zan_pos_member_is_quick(probe_, id("mtdWhen")), 1);
    EXPECT_EQ(zan_pos_member_is_quick(probe_, id("Note", ZAN_POS_PROPERTY_GET)), 1);
    EXPECT_EQ(zan_pos_member_is_quick(probe_, id("Note", ZAN_POS_PROPERTY_PUT)), 1);
    EXPECT_EQ(zan_pos_member_is_quick(probe_, id("mtdEcho")), 0);
    EXPECT_EQ(zan_pos_member_is_quick(probe_, id("mtdAdjust")), 0);
    for (const std::int32_t unknown : {-1, 9999}) EXPECT_EQ(zan_pos_member_is_quick(probe_, unknown), 0) << unknown;
    EXPECT_EQ(zan_pos_member_is_quick(nullptr, id("mtdWhen")), 0);
}

// Every failure must come back in the answer: the error number, a non-empty description, source
// "ZAN_POS", an empty result and no arguments. The cases cover a null object, ids out of range,
// argument counts that are too low, too high or negative, a count with no array, an unknown value
// type, and a text with no bytes.
TEST_F(ValuesCall, FailuresAreInTheAnswer) {
    const std::int32_t echo = id("mtdEcho");
    const zan_pos_value bad{99, 0, 0, nullptr, 0};
    const zan_pos_value twoTexts[] = {text("x"), text("y")};
    // A null text with length 4 is rejected, while a null text with length 0 is accepted as empty
    // text in the first test.
    const zan_pos_value missingText{ZAN_POS_TEXT, 0, 0, nullptr, 4};
    struct Case {
        const char* name;
        zan_pos_invocation call;
        std::int32_t number;
        const char* description;
    };
    const Case cases[] = {
        {"no object", {nullptr, echo, 0, nullptr}, err::kObjectVariableNotSet,
         "Object variable or With block variable not set"},
        {"id past the members", {probe_, 9999, 0, nullptr}, err::kMemberNotSupported, nullptr},
        {"negative id", {probe_, -1, 0, nullptr}, err::kMemberNotSupported, nullptr},
        {"a required argument missing", {probe_, echo, 0, nullptr}, err::kArgumentNotOptional, nullptr},
        {"too many", {probe_, echo, 2, twoTexts}, err::kWrongArgumentCount, nullptr},
        {"arguments missing", {probe_, echo, 1, nullptr}, err::kInvalidProcedureCall, nullptr},
        {"a negative count", {probe_, echo, -1, nullptr}, err::kInvalidProcedureCall, nullptr},
        {"not a value", {probe_, echo, 1, &bad}, err::kInvalidProcedureCall,
         "Invalid procedure call or argument: argument 1: arguments are texts, numbers, Booleans or null"},
        {"text without its bytes", {probe_, echo, 1, &missingText}, err::kInvalidProcedureCall, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zan_pos_answer& a = *zan_pos_invoke(&c.call);
        EXPECT_EQ(a.number, c.number);
        ASSERT_NE(a.description, nullptr);
        if (c.description) {
            EXPECT_STREQ(a.description, c.description);
        }
        EXPECT_STRNE(a.description, "");
        EXPECT_STREQ(a.source, "ZAN_POS");
        EXPECT_EQ(a.result.type, ZAN_POS_EMPTY);
        EXPECT_EQ(a.count, 0);
    }
    // Even a null invocation pointer yields an answer to read.
    EXPECT_EQ(zan_pos_invoke(nullptr)->number, err::kInvalidProcedureCall);
    // A success after a failure leaves nothing of it.
    const zan_pos_answer& ok = invoke("mtdEcho", {integer(1)});
    EXPECT_EQ(ok.number, 0);
    EXPECT_EQ(ok.description, nullptr);

    std::int32_t found = -1;
    zan_pos_error error{};
    // zan_pos_member_id returns the error number itself. found is checked once after all four
    // failures, so none of them may write to it.
    EXPECT_EQ(zan_pos_member_id(probe_, "mtdNoSuchMember", ZAN_POS_METHOD, &found, &error), err::kMemberNotSupported);
    EXPECT_EQ(zan_pos_member_id(probe_, "Note", ZAN_POS_METHOD, &found, &error), err::kMemberNotSupported)
        << "a property is no method";
    // 7 is not a member kind the lookup accepts, so it is rejected as an invalid call rather than
    // reported as an unknown member.
    EXPECT_EQ(zan_pos_member_id(probe_, "mtdEcho", 7, &found, &error), err::kInvalidProcedureCall);
    EXPECT_EQ(zan_pos_member_id(nullptr, "mtdEcho", ZAN_POS_METHOD, &found, &error), err::kObjectVariableNotSet);
    EXPECT_EQ(found, -1) << "nothing written on failure";
    zan_pos_error_clear(&error);
}

// Answers are kept per thread. The other thread's answer lives at a different address, and the
// main thread's text survives the other thread's call. The thread uses its own object but looks up
// the id on probe_, relying on both objects of one class sharing member ids.
TEST_F(ValuesCall, EachThreadKeepsItsOwnAnswer) {
    const zan_pos_answer& mine = invoke("mtdEcho", {text("main thread")});
    const zan_pos_answer* theirs = nullptr;
    std::string theirText;
    std::thread other([&] {
        zan_pos_object* second = nullptr;
        // A null error pointer is accepted. Inside the lambda, the ASSERT returns only from the
        // lambda.
        ASSERT_EQ(zan_pos_create("ZAN_POS_TEST.clsValuesProbe", &second, nullptr), 0);
        const zan_pos_value in = text("other thread");
        const zan_pos_invocation call{second, id("mtdEcho"), 1, &in};
        theirs = zan_pos_invoke(&call);
        // The text is copied while still on the thread that owns the answer.
        theirText = textOf(theirs->result);
        zan_pos_release(second);
    });
    other.join();
    EXPECT_NE(theirs, &mine);
    EXPECT_EQ(theirText, "other thread");
    EXPECT_EQ(textOf(mine.result), "main thread");
}

// During mtdAdjust the handler runs on the same thread, makes its own call on a second object, and
// then sets the event argument to "99". The outer answer must still show 99 and the argument 7, so
// the inner call must not overwrite the outer answer that is still being built.
TEST_F(ValuesCall, ACallInsideAnEventHandlerLeavesTheOuterAnswerWhole) {
    // The callback is a captureless lambda so it converts to a C function pointer. Its state
    // therefore travels through the void* context.
    struct Inner {
        zan_pos_object* object;
        std::int32_t member;
        std::string seen;
    };
    zan_pos_object* second = nullptr;
    ASSERT_EQ(zan_pos_create("ZAN_POS_TEST.clsValuesProbe", &second, nullptr), 0);
    Inner inner{second, id("mtdEcho"), ""};
    std::int32_t cookie = 0;
    ASSERT_EQ(zan_pos_connect_events(
                  probe_,
                  [](void* context, const char*, const char*, zan_pos_event_args* args) {
                      auto* in = static_cast<Inner*>(context);
                      const zan_pos_value value = text("inner");
                      const zan_pos_invocation call{in->object, in->member, 1, &value};
                      in->seen = textOf(zan_pos_invoke(&call)->result);
                      // The text "99" is converted to the parameter's 32-bit type, and it becomes
                      // mtdAdjust's return value.
                      zan_pos_event_set_arg(args, 0, "99", nullptr);
                  },
                  &inner, &cookie, nullptr),
              0);
    const zan_pos_answer& outer = invoke("mtdAdjust", {integer(7)});
    EXPECT_EQ(inner.seen, "inner");
    EXPECT_EQ(outer.number, 0);
    EXPECT_EQ(outer.result.type, ZAN_POS_INTEGER);
    EXPECT_EQ(outer.result.integer, 99);
    ASSERT_EQ(outer.count, 1);
    EXPECT_EQ(outer.args[0].integer, 7);
    // Only the second object is released here; TearDown releases probe_.
    zan_pos_release(second);
}

}  // namespace
}  // namespace zan_pos
