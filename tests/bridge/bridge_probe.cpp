/*
 * Registers a probe class with the frame. A builder describes its methods, the Label get/put pair
 * and a FileTransferProgress event whose two long parameters are by reference; the description is
 * built once and then shared. mtdAddInto writes its sum back through the reference, mtdProgress
 * raises one event per step before it returns, and mtdAsk shows an operator box through the
 * platform dialog service and returns the answer as text.
 */
#include "bridge/bridge_probe.h"

#include "frame/class_builder.h"
#include "frame/registry.h"
#include "platform/os/services.h"

namespace zan_pos::test {

namespace {

ParamInfo byRefLong(const char* name) {
    ParamInfo p;
    p.name = name;
    p.type = VarType::I4;
    p.byRef = true;
    return p;
}

ClassInfo probeInfo() {
    ClassInfo info = ClassBuilder<clsBridgeProbe>("clsBridgeProbe", {"{probe-class}", "{probe-interface}"})
                         .method("mtdAddInto", &clsBridgeProbe::mtdAddInto, {"intTotal", "intAdd"})
                         .get("Label", &clsBridgeProbe::Label)
                         .put("Label", &clsBridgeProbe::setLabel, "strLabel")
                         .method("mtdProgress", &clsBridgeProbe::mtdProgress, {"lSteps"})
                         .method("mtdAsk", &clsBridgeProbe::mtdAsk, {"strText"})
                         .event("FileTransferProgress", {byRefLong("lCurrentBytes"), byRefLong("lTotalBytes")})
                         .build();
    // The test progId is set on the built description, after the builder has run.
    info.progId = kProbeProgId;
    return info;
}

}  // namespace

const ClassInfo& clsBridgeProbe::describe() {
    // A function-local static is built on the first call, and C++ makes that first build happen
    // once even under concurrent calls.
    static const ClassInfo info = probeInfo();
    return info;
}

std::int32_t clsBridgeProbe::mtdAddInto(std::int32_t& intTotal, std::int32_t intAdd) {
    intTotal += intAdd;
    return intTotal;
}

bool clsBridgeProbe::mtdProgress(std::int32_t lSteps) {
    for (std::int32_t i = 1; i <= lSteps; ++i) {
        // For lSteps 3 this raises (1,3), (2,3), (3,3); zero or a negative count raises nothing
        // and still returns true.
        std::vector<Variant> args{Variant(i), Variant(lSteps)};
        raiseEvent("FileTransferProgress", args);
    }
    return true;
}

std::string clsBridgeProbe::mtdAsk(std::string strText) {
    platform::MessageBox box;
    box.title = "Probe";
    box.text = std::move(strText);
    box.buttons = platform::Buttons::RetryCancel;
    box.icon = platform::Icon::Exclamation;
    // The service's answer number becomes decimal text, so a Retry answer of 4 comes back as "4".
    return std::to_string(platform::services().dialogs->show(box));
}

ZAN_POS_REGISTER_CLASS(clsBridgeProbe)

}  // namespace zan_pos::test
