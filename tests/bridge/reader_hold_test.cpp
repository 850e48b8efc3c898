// Pages share one card reader: a payment in one page holds it from its first
// poll to its last reader call, so another page's reader call waits.

#include <future>

#include "bridge/bridge_fixture.h"
#include "bridge/locked_reader.h"
#include "reader/octopus_fixture.h"

namespace zan_pos::test {
namespace {

class ReaderHold : public BridgeTest {
protected:
    std::string authorisedTerminal(const std::string& session) {
        const std::string octopus = create(session, "ZAN_POS.clsOctopus");
        EXPECT_EQ(call(octopus, "mtdAuthorise", {kPassPhrase}).body["result"], true);
        return octopus;
    }
    std::future<Reply> callLater(const std::string& object, const std::string& member, json args) {
        return std::async(std::launch::async, [=, this] { return call(object, member, args); });
    }
    // Answers the box of `session` whose text is `text`.
    void answer(EventStream& stream, const std::string& session, const std::string& text, int answer) {
        const json box = stream.waitFor([&](const json& e) { return e["type"] == "dialog" && e["text"] == text; });
        ASSERT_FALSE(box.is_null()) << "no box \"" << text << "\"";
        EXPECT_EQ(post("/api/dialog", {{"session", session}, {"dialog", box["dialog"]}, {"answer", answer}})
                      .body["accepted"],
                  true);
    }
};

TEST_F(ReaderHold, AnotherPagesReaderCallWaitsUntilThePaymentIsDone) {
    configureAccess(env.drive);
    start();
    const std::string cashier = openSession(), other = openSession();
    const std::string till = authorisedTerminal(cashier), display = authorisedTerminal(other);
    EventStream boxes(bridge->port(), bridge->token(), cashier);
    auto* reader = dynamic_cast<bridge::LockedReader*>(platform::services().reader.get());
    ASSERT_NE(reader, nullptr) << "the bridge runs its reader calls through its lock";
    env.reader->queue("Deduct", 100016);
    env.reader->queue("Deduct", 3750);
    env.reader->clearCalls();

    // The payment stops at its first box, between its poll and its retry.
    auto payment = callLater(till, "mtdDeductTxn", {1250, "R0005678", "OP1", "CH1", "CH1-R0005678"});
    ASSERT_FALSE(boxes.waitFor([](const json& e) { return e["type"] == "dialog"; }).is_null());
    auto shown = callLater(display, "mtdDisplayAmount", {500});
    // Either the other page's call went through (the reader was not held) or
    // it is seen waiting for the reader.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (shown.wait_for(1ms) != std::future_status::ready && reader->waiting() == 0)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the other page's call neither ran nor waited";

    answer(boxes, cashier, "Read card error, retry please", platform::answer::kRetry);
    answer(boxes, cashier, "Please place Octopus card on the receiver", platform::answer::kOK);
    EXPECT_EQ(payment.get().body["result"], true);
    EXPECT_EQ(shown.get().body["result"], true);

    std::vector<std::string> entries;
    for (const auto& c : env.reader->calls()) entries.push_back(c.entry);
    EXPECT_EQ(entries, (std::vector<std::string>{"Poll", "Deduct", "Poll", "Deduct", "TxnAmt"}));
}

}  // namespace
}  // namespace zan_pos::test
