/*
 * Gives each test a clsReceiptPrinter whose print jobs land in a RecordingSpooler, plus helpers
 * that turn the recorded documents into rows and read the printer's result properties. Members are
 * initialised in declaration order, so the ScopedServices holding the spooler is in place before
 * createObject builds the printer, and IfInitPrinter then runs before every test body.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "platform/print/recording_spooler.h"
#include "platform/os/services.h"
#include "printing/receipt_examples.h"
#include "support/test_environment.h"

namespace zan_pos::test {

// Only the spooler is set; every other service keeps its default from platform::Services.
inline platform::Services recordingServices(std::shared_ptr<platform::RecordingSpooler> spooler) {
    platform::Services s;
    s.spooler = std::move(spooler);
    return s;
}

// A receipt printer (after IfInitPrinter) and a cash drawer whose jobs are
// recorded instead of printed.
class RecordedPrinting : public ::testing::Test {
protected:
    TestEnvironment env;
    std::shared_ptr<platform::RecordingSpooler> spooler = std::make_shared<platform::RecordingSpooler>();
    platform::ScopedServices scope{recordingServices(spooler)};
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");

    void SetUp() override { printer->invoke("IfInitPrinter"); }

    // Each printed document as rows, cells joined by TAB.
    std::vector<std::vector<std::string>> printed() const {
        std::vector<std::vector<std::string>> docs;
        // documentRows reduces each recorded document to rows, in the order the documents were
        // spooled.
        for (const auto& d : spooler->documents) docs.push_back(platform::documentRows(d.document));
        return docs;
    }
    bool call(const std::string& member, std::vector<Variant> args) {
        // The member's result is read through toBool, so callers only see whether it answered
        // true.
        return printer->invoke(member, args).toBool();
    }
    bool printSuccess() { return printer->getProperty("PrintSuccess").toBool(); }
    std::string printErrDesc() { return printer->getProperty("PrintErrDesc").toText(); }
};

}  // namespace zan_pos::test
