#pragma once

// A class the bridge tests register for themselves: by-reference arguments,
// a writable property, events, operator boxes and calls that wait.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "frame/object.h"

namespace zan_pos::test {

inline constexpr const char* kProbeProgId = "ZAN_POS_TEST.clsBridgeProbe";

class clsBridgeProbe : public Object {
public:
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    // intTotal += intAdd, written back; the new total is also the result.
    std::int32_t mtdAddInto(std::int32_t& intTotal, std::int32_t intAdd);
    std::string Label() const { return label_; }
    void setLabel(std::string strLabel) { label_ = std::move(strLabel); }
    // Raises FileTransferProgress(i, lSteps) for i = 1..lSteps.
    bool mtdProgress(std::int32_t lSteps);
    // A Retry/Cancel box; the answer as decimal text.
    std::string mtdAsk(std::string strText);
    // Appends strMark to the journal every probe shares.
    bool mtdMark(std::string strMark);

    // How many mtdAsk boxes have been put to the operator so far.
    static int boxesShown();
    static std::string journal();
    static void clearJournal();

private:
    std::string label_ = "new";
};

}  // namespace zan_pos::test
