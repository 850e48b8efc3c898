#pragma once

// A class the bridge tests register for themselves: by-reference arguments,
// a writable property, events and operator boxes.

#include <cstdint>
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
private:
    std::string label_ = "new";
};

}  // namespace zan_pos::test
