// The C interface where the classes of a counter day do not reach: an
// event handler writing a by-reference argument back, a dialog handler
// answering what the box does not offer, the JSON arguments a caller may
// send, and the strings and errors handed out.

#include <gtest/gtest.h>
#include <zan_pos/zan_pos.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/automation_error.h"
#include "frame/class_builder.h"
#include "frame/registry.h"
#include "frame/version.h"
#include "host/json_arguments.h"
#include "platform/os/services.h"

namespace zan_pos {
namespace {

// Builds one entry of an event's parameter list; byRef decides whether a handler may write that
// argument back, so here lValue can be written and strNote cannot.
ParamInfo param(const char* name, VarType type, bool byRef) {
    ParamInfo p;
    p.name = name;
    p.type = type;
    p.byRef = byRef;
    return p;
}

// Raises Adjust(ByRef lValue, ByVal strNote) and answers lValue as the
// handlers left it; asks the operator a Retry/Cancel question.
class clsCapiProbe : public Object {
public:
    // The ClassInfo is built once, in a function-local static, so the fixture's registration and
    // every classInfo() call share one object; the progId is set on it after build().
    static const ClassInfo& describe() {
        static const ClassInfo info = [] {
            ClassInfo i = ClassBuilder<clsCapiProbe>("clsCapiProbe", ids::ClassIds{"{capi-probe}", "{capi-probe-i}"})
                              .method("mtdAdjust", &clsCapiProbe::mtdAdjust, {"lStart"})
                              .method("mtdAsk", &clsCapiProbe::mtdAsk)
                              .event("Adjust", {param("lValue", VarType::I4, true),
                                                param("strNote", VarType::String, false)})
                              .build();
            // SetUp creates the class as "zan_pos_test.CLSCAPIPROBE", which differs from this
            // progId only in case, so that creation succeeds only if the lookup ignores case.
            i.progId = "ZAN_POS_TEST.clsCapiProbe";
            return i;
        }();
        return info;
    }
    const ClassInfo& classInfo() const override { return describe(); }

    // The result is read from args[0] after the event has been raised, so it is whatever the
    // handlers left in lValue: with a start of 7 and a handler writing "41" it is 41, and with no
    // accepted write it stays 7.
    std::int32_t mtdAdjust(std::int32_t lStart) {
        std::vector<Variant> args{Variant(lStart), Variant("note")};
        raiseEvent("Adjust", args);
        return args[0].toI4();
    }
    // Shows a Retry/Cancel box through whatever dialog service is installed and returns the answer
    // number unchanged, so the test sees exactly what the service made of the operator's reply.
    std::int32_t mtdAsk() {
        platform::MessageBox box;
        box.title = "Probe";
        box.text = "Go on?";
        box.buttons = platform::Buttons::RetryCancel;
        return platform::services().dialogs->show(box);
    }
};

// What one event handler call is told to do, and what it saw.
struct Adjuster {
    // index is the event argument to write, value the JSON text to write there, status what
    // zan_pos_event_set_arg returned (-1 until the handler runs), and seen the event name and its
    // JSON arguments as received.
    int index = 0;
    std::string value;
    std::int32_t status = -1;
    std::string seen;
};

// The callback for zan_pos_connect_events: context is the Adjuster, and each raise makes exactly
// one write attempt and records its status.
void adjust(void* context, const char* event, const char* argsJson, zan_pos_event_args* args) {
    auto* a = static_cast<Adjuster*>(context);
    a->seen = std::string(event) + " " + argsJson;
    zan_pos_error error{};
    a->status = zan_pos_event_set_arg(args, a->index, a->value.c_str(), &error);
    zan_pos_error_clear(&error);
}

class CInterface : public ::testing::Test {
protected:
    // The fixture members are constructed before SetUp runs, so the class is already registered
    // and unattended dialogs are in place when the probe is created.
    void SetUp() override {
        zan_pos_error error{};
        ASSERT_EQ(zan_pos_create("zan_pos_test.CLSCAPIPROBE", &probe_, &error), 0) << error.description;
    }
    // probe_ is null here when a test has already released it itself; the dialog handler is
    // removed so no test's context outlives it.
    void TearDown() override {
        zan_pos_release(probe_);
        zan_pos_set_dialog_handler(nullptr, nullptr);
    }
    // Gives the library's JSON answer on success or "error N" on failure; the answer is freed and
    // the error cleared on every call, so nothing from one call carries into the next.
    std::string call(const char* member, const char* args) {
        char* answer = nullptr;
        zan_pos_error error{};
        const std::int32_t status = zan_pos_call(probe_, member, args, &answer, &error);
        std::string text = status == 0 ? std::string(answer) : "error " + std::to_string(status);
        zan_pos_free(answer);
        zan_pos_error_clear(&error);
        return text;
    }

    // Keeps clsCapiProbe registered for the fixture's lifetime, which is what lets zan_pos_create
    // find it by progId.
    ScopedRegistration registration_{clsCapiProbe::describe()};
    // Replaces the platform services for the fixture's lifetime with a set whose dialogs come from
    // UnattendedDialogs; the other two services are null.
    platform::ScopedServices services_{platform::Services{nullptr, std::make_shared<platform::UnattendedDialogs>(),
                                                          nullptr}};
    zan_pos_object* probe_ = nullptr;
};

TEST_F(CInterface, AnEventHandlerWritesOnlyByReferenceArgumentsBack) {
    struct Case {
        int index;
        const char* value;
        std::int32_t status;
        const char* answer;
    };
    // Traces: index 0 with "41" is converted to I4 and becomes the result 41; "forty" cannot
    // convert, so the result stays 7; index 1 is strNote, which is by value; 2 and -1 lie outside
    // the two arguments; an array is refused outright. The caller's echoed args stay [7] in every
    // case.
    const Case cases[] = {
        {0, "\"41\"", 0, "{\"result\": 41, \"args\": [7]}"},  // converted to the parameter's type
        {0, "\"forty\"", err::kTypeMismatch, "{\"result\": 7, \"args\": [7]}"},
        {1, "\"other\"", err::kInvalidProcedureCall, "{\"result\": 7, \"args\": [7]}"},  // by value
        {2, "1", err::kSubscriptOutOfRange, "{\"result\": 7, \"args\": [7]}"},
        {-1, "1", err::kSubscriptOutOfRange, "{\"result\": 7, \"args\": [7]}"},
        {0, "[1]", err::kInvalidProcedureCall, "{\"result\": 7, \"args\": [7]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.value);
        // Each case connects its own handler and disconnects it afterwards, so every raise reaches
        // exactly one Adjuster.
        Adjuster adjuster{c.index, c.value, -1, ""};
        std::int32_t cookie = 0;
        zan_pos_error error{};
        ASSERT_EQ(zan_pos_connect_events(probe_, adjust, &adjuster, &cookie, &error), 0);
        EXPECT_EQ(call("mtdAdjust", "[7]"), c.answer);
        EXPECT_EQ(adjuster.status, c.status);
        // seen is recorded before the write, so it always shows the arguments as raised: lValue 7
        // and strNote "note".
        EXPECT_EQ(adjuster.seen, "Adjust [7, \"note\"]");
        ASSERT_EQ(zan_pos_disconnect_events(probe_, cookie, &error), 0);
    }
    // Released with a handler still connected: the object no longer calls it.
    Adjuster left{0, "\"1\"", -1, ""};
    std::int32_t cookie = 0;
    ASSERT_EQ(zan_pos_connect_events(probe_, adjust, &left, &cookie, nullptr), 0);
    // Releasing the object with a handler still connected must not raise anything into it, so
    // left.seen stays empty; probe_ is nulled so TearDown's release does not touch the freed
    // object.
    zan_pos_release(probe_);
    probe_ = nullptr;
    EXPECT_EQ(left.seen, "");
}

TEST_F(CInterface, AnAnswerTheBoxDoesNotOfferIsTheCautiousOne) {
    struct Operator {
        std::int32_t answer;
        std::string box;
    };
    // Retry is offered by the box and comes back as 4; Cancel comes back as 2; Yes is not offered
    // and 99 is no known answer, and both are turned into 2, the Cancel answer.
    for (const auto& [answer, expected] : std::vector<std::pair<std::int32_t, const char*>>{
             {ZAN_POS_ANSWER_RETRY, "4"}, {ZAN_POS_ANSWER_CANCEL, "2"}, {ZAN_POS_ANSWER_YES, "2"}, {99, "2"}}) {
        Operator op{answer, ""};
        zan_pos_set_dialog_handler(
            [](void* context, const char* box) {
                auto* o = static_cast<Operator*>(context);
                o->box = box;
                return o->answer;
            },
            &op);
        EXPECT_EQ(call("mtdAsk", nullptr), std::string("{\"result\": ") + expected + ", \"args\": []}") << answer;
        // The box JSON lists only the buttons the box offers, each with the answer number it would
        // return.
        EXPECT_EQ(op.box,
                  "{\"title\": \"Probe\", \"text\": \"Go on?\", \"buttons\": [{\"answer\": 4, \"label\": \"Retry\"}, "
                  "{\"answer\": 2, \"label\": \"Cancel\"}], \"icon\": \"none\", \"systemModal\": false}");
    }
    // op is destroyed at the end of each iteration, so the handler is cleared here rather than
    // left pointing at it until TearDown.
    zan_pos_set_dialog_handler(nullptr, nullptr);
}

TEST(CInterfaceArguments, JsonArraysBecomeTheValuesOfACall) {
    // 2147483647 still fits in I4; 2147483648 and -2147483649 lie just outside the 32-bit range
    // and become doubles; -0 becomes the integer 0; null becomes an empty Variant.
    const std::vector<Variant> values = host::argumentsOfJson(
        R"([2147483647, 2147483648, -2147483649, 1.5, "陳", true, null, -0])");
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[0], Variant(std::int32_t{2147483647}));
    EXPECT_EQ(values[1], Variant(2147483648.0)) << "past 32 bits: a double";
    EXPECT_EQ(values[2], Variant(-2147483649.0));
    EXPECT_EQ(values[3], Variant(1.5));
    EXPECT_EQ(values[4], Variant("陳"));
    EXPECT_EQ(values[5], Variant(true));
    EXPECT_EQ(values[6], Variant());
    EXPECT_EQ(values[7], Variant(std::int32_t{0}));
    // Empty or whitespace-only text means a call with no arguments rather than an error.
    EXPECT_TRUE(host::argumentsOfJson("").empty());
    EXPECT_TRUE(host::argumentsOfJson(" \n").empty());

    // An array nested 100000 levels deep must be rejected with the same AutomationError as the
    // short inputs.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Refused inputs: an unclosed array, an object, a nested array, an object element, a bare
    // number, a trailing comma and a lone high-surrogate escape; each must throw
    // kInvalidProcedureCall.
    for (const std::string bad : {"[", "{}", "[[1]]", "[{\"a\": 1}]", "1", "[1,]", "[\"\\ud800\"]", deep.c_str()}) {
        SCOPED_TRACE(bad.substr(0, 20));
        try {
            host::argumentsOfJson(bad);
            ADD_FAILURE() << "accepted";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), err::kInvalidProcedureCall);
        }
    }
}

// Null objects, members, prog ids, answer pointers and event args are reported as error numbers,
// while a null error pointer and releasing, freeing or clearing null are accepted without
// complaint.
TEST(CInterfaceStrings, ErrorsAndNullsAreReportedNotFollowed) {
    zan_pos_error error{};
    char* answer = nullptr;
    EXPECT_EQ(zan_pos_call(nullptr, "x", nullptr, &answer, &error), err::kObjectVariableNotSet);
    EXPECT_STREQ(error.source, "ZAN_POS");
    zan_pos_object* object = nullptr;
    EXPECT_EQ(zan_pos_create(nullptr, &object, &error), err::kInvalidProcedureCall);
    EXPECT_STREQ(error.description, "Invalid procedure call or argument: prog_id is null");
    ASSERT_EQ(zan_pos_create("ZAN_POS.clsJSON", &object, &error), 0);
    // The error struct still holds the null-prog-id failure here, and the successful create must
    // reset it: number 0 and no description.
    EXPECT_EQ(error.number, 0) << "a success clears the error";
    EXPECT_EQ(error.description, nullptr);
    EXPECT_EQ(zan_pos_call(object, nullptr, nullptr, &answer, &error), err::kInvalidProcedureCall);
    EXPECT_EQ(zan_pos_call(object, "mtdToString", nullptr, nullptr, &error), err::kInvalidProcedureCall);
    EXPECT_EQ(zan_pos_event_set_arg(nullptr, 0, "1", &error), err::kInvalidProcedureCall);
    // A null error pointer means the caller wants no error details, and the call still succeeds; a
    // fresh clsJSON turns into an empty string.
    EXPECT_EQ(zan_pos_call(object, "mtdToString", nullptr, &answer, nullptr), 0) << "no error wanted";
    EXPECT_STREQ(answer, "{\"result\": \"\", \"args\": []}");
    zan_pos_free(answer);
    zan_pos_error_clear(&error);
    zan_pos_release(object);
    zan_pos_release(nullptr);
    zan_pos_free(nullptr);
    zan_pos_error_clear(nullptr);
    // The version string is major.minor.revision, built from the same constants the library is
    // compiled with.
    EXPECT_STREQ(zan_pos_version(), (std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                                     std::to_string(kVersionRevision)).c_str());
}

}  // namespace
}  // namespace zan_pos
