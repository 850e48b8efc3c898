// The bridge's API over real HTTP: objects, calls with by-reference results,
// properties, automation errors, release.

#include <algorithm>

#include "bridge/bridge_fixture.h"
#include "bridge/bridge_probe.h"
#include "reader/octopus_fixture.h"

namespace zan_pos::test {
namespace {

// Each test gets a fresh bridge with the fixture's default options, one session and one probe
// object.
class BridgeApi : public BridgeTest {
protected:
    void SetUp() override {
        start();
        session = openSession();
        probe = create(session, kProbeProgId);
    }
    std::string session, probe;
};

TEST_F(BridgeApi, CallAnswersTheResultAndEveryArgumentAfterTheCall) {
    // mtdAddInto adds into its first argument by reference. 40 + 2 gives result 42, the first
    // argument comes back as 42, and the second comes back unchanged.
    const Reply r = call(probe, "mtdAddInto", {40, 2});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, json::parse(R"({"result": 42, "args": [42, 2]})"));
    // Text arguments become the declared types, as on the command line.
    EXPECT_EQ(call(probe, "MTDADDINTO", {"7", "-10"}).body, json::parse(R"({"result": -3, "args": [-3, -10]})"));
}

TEST_F(BridgeApi, PropertiesAreWrittenAndReadBack) {
    // The probe's Label starts as "new". Writing "label" and reading "Label" shows that property
    // names match regardless of case.
    EXPECT_EQ(post("/api/get", {{"object", probe}, {"property", "Label"}}).body["result"], "new");
    const Reply put = post("/api/set", {{"object", probe}, {"property", "label"}, {"value", "counter 2"}});
    ASSERT_EQ(put.status, 200);
    // A property write answers with a null result.
    EXPECT_TRUE(put.body["result"].is_null());
    EXPECT_EQ(post("/api/get", {{"object", probe}, {"property", "Label"}}).body["result"], "counter 2");
    // A call by name without arguments reads it, as on the command line.
    EXPECT_EQ(call(probe, "Label").body["result"], "counter 2");
}

TEST_F(BridgeApi, AutomationErrorsAnswerNumberDescriptionAndSource) {
    struct Case {
        const char* what;
        std::function<Reply()> request;
        int number;
    };
    // Automation errors arrive as HTTP 200 with an error object holding the number, a non-empty
    // description and the source "ZAN_POS". The status line stays for bridge-level refusals such
    // as the 404s below.
    const std::vector<Case> cases = {
        {"unknown class", [&] { return post("/api/create", {{"session", session}, {"progId", "ZAN_POS.clsNothing"}}); },
         429},
        {"unknown member", [&] { return call(probe, "mtdNothing"); }, 438},
        {"missing argument", [&] { return call(probe, "mtdAddInto", {1}); }, 449},
        {"too many arguments", [&] { return call(probe, "mtdAddInto", {1, 2, 3}); }, 450},
        {"not a number", [&] { return call(probe, "mtdAddInto", {"one", 2}); }, 13},
        {"read of an unknown property", [&] { return post("/api/get", {{"object", probe}, {"property", "Nope"}}); },
         438},
    };
    for (const auto& c : cases) {
        const Reply r = c.request();
        EXPECT_EQ(r.status, 200) << c.what;
        ASSERT_TRUE(r.body.contains("error")) << c.what << ": " << r.body.dump();
        EXPECT_EQ(r.body["error"]["number"], c.number) << c.what;
        EXPECT_EQ(r.body["error"]["source"], "ZAN_POS") << c.what;
        EXPECT_FALSE(r.body["error"]["description"].get<std::string>().empty()) << c.what;
    }
    // The object is still usable after its errors.
    EXPECT_EQ(call(probe, "mtdAddInto", {1, 1}).body["result"], 2);
}

TEST_F(BridgeApi, ReleasedObjectsAndClosedSessionsAreGone) {
    // A second object in the same session shows that releasing one object leaves the others alone,
    // while closing the session removes them all.
    const std::string second = create(session, kProbeProgId);
    EXPECT_EQ(post("/api/release", {{"object", probe}}).body["released"], true);
    EXPECT_EQ(call(probe, "mtdAddInto", {1, 1}).status, 404);
    // Releasing an object that is already released answers 404.
    EXPECT_EQ(post("/api/release", {{"object", probe}}).status, 404);
    EXPECT_EQ(call(second, "mtdAddInto", {1, 1}).status, 200);

    // Once the session is closed, it can no longer create objects either.
    EXPECT_EQ(post("/api/session/close", {{"session", session}}).status, 200);
    EXPECT_EQ(call(second, "mtdAddInto", {1, 1}).status, 404);
    EXPECT_EQ(post("/api/create", {{"session", session}, {"progId", kProbeProgId}}).status, 404);
}

TEST_F(BridgeApi, ClassListShowsMembersAndEvents) {
    HttpClient client(bridge->port());
    auto res = client.Get("/api/classes", auth());
    ASSERT_TRUE(res);
    const json classes = json::parse(res->text)["classes"];
    // Finds the probe class by its progId rather than by its position in the list.
    const auto it = std::find_if(classes.begin(), classes.end(),
                                 [](const json& c) { return c["progId"] == kProbeProgId; });
    ASSERT_NE(it, classes.end());
    EXPECT_EQ((*it)["events"], json::array({"FileTransferProgress"}));
    // The first member is mtdAddInto, whose first parameter is by reference and whose second is by
    // value. This matches the write-back seen in the call test.
    const json& add = (*it)["members"][0];
    EXPECT_EQ(add["name"], "mtdAddInto");
    EXPECT_EQ(add["params"][0]["byRef"], true);
    EXPECT_EQ(add["params"][1]["byRef"], false);
}

// The real card terminal through the bridge: authorise with the pass phrase,
// a poll that clamps its arguments and writes them back, the card fields.
TEST_F(BridgeApi, CardTerminalPollWritesItsClampedArgumentsBack) {
    // Sets up the access authorisation on the test drive and puts a card with remaining value 4200
    // on the simulated reader.
    configureAccess(env.drive);
    env.reader->setCard(4200, "51234567,0-0-1-1-2");
    const std::string octopus = create(session, "ZAN_POS.clsOctopus");
    // The pass phrase is not echoed back.
    EXPECT_EQ(call(octopus, "mtdAuthorise", {kPassPhrase}).body, json::parse(R"({"result": true, "args": ["***"]})"));
    EXPECT_EQ(call(octopus, "mtdInitComm").body["result"], true);
    // The poll clamps 5 to 0 and 45 to 30 and writes both back into its arguments.
    EXPECT_EQ(call(octopus, "mtdPollTxn", {5, 45}).body, json::parse(R"({"result": true, "args": [0, 30]})"));
    EXPECT_EQ(post("/api/get", {{"object", octopus}, {"property", "RemainingValue"}}).body["result"], 4200);
    EXPECT_EQ(post("/api/get", {{"object", octopus}, {"property", "CardNo"}}).body["result"], "51234567");
    // A property written through /api/set can then be read by calling its name with no arguments.
    EXPECT_EQ(post("/api/set", {{"object", octopus}, {"property", "LangCode"}, {"value", "CHI"}}).status, 200);
    EXPECT_EQ(call(octopus, "LangCode").body["result"], "CHI");

    // The log names members and argument counts, never argument values.
    std::lock_guard lock(logMutex);
    // Checked while holding logMutex, the same lock the fixture's log callback takes to append, so
    // each line is read whole.
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const std::string& l) {
        return l.find("mtdAuthorise (1 argument)") != std::string::npos;
    }));
    for (const auto& line : logLines) EXPECT_EQ(line.find(kPassPhrase), std::string::npos) << line;
}

}  // namespace
}  // namespace zan_pos::test
