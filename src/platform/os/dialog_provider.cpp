/*
 * Installs a dialog provider into the process-wide services; a null one restores the default that
 * makeDefaultDialogs picks.
 */
#include <zan_pos/zan_pos.hpp>

#include "platform/os/services.h"

namespace zan_pos {

void installDialogProvider(std::shared_ptr<platform::Dialogs> provider) {
    platform::services().dialogs = provider ? std::move(provider) : platform::makeDefaultDialogs();
}

}  // namespace zan_pos
