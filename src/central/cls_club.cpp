/*
 * Registers the workstation class and its single method, which reports the host's network name.
 */
#include "central/cls_club.h"

#include <unistd.h>

#include "frame/class_builder.h"
#include "central/mdl_central.h"
#include "frame/registry.h"

namespace zan_pos {

const ClassInfo& clsClub::describe() {
    static const ClassInfo info =
        ClassBuilder<clsClub>("clsClub", ids::kClub).method("mtdGetMachineName", &clsClub::mtdGetMachineName).build();
    return info;
}

std::string clsClub::mtdGetMachineName() {
    char buffer[128] = {};
    // The last byte is held back from gethostname, so the zeroed buffer always keeps a NUL to cut
    // at, even when the name is truncated.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return mtdCutAtNull(std::string_view(buffer, sizeof buffer));
}

ZAN_POS_REGISTER_CLASS(clsClub)

}  // namespace zan_pos
