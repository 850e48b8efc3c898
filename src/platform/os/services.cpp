/*
 * Keeps the one process-wide Services set in a function-local static, built on first use with the
 * system clock, the default dialogs, the dynamic reader library and the system spooler.
 * ScopedServices saves a copy, overrides the non-null members and restores the whole saved set
 * when it ends, so nested scopes must end in reverse order.
 */
#include "platform/os/services.h"

#include "platform/print/system_spooler.h"

namespace zan_pos::platform {

Services& services() {
    static Services current{std::make_shared<SystemClock>(), makeDefaultDialogs(),
                            std::make_shared<DynamicReaderLibrary>(), std::make_shared<SystemSpooler>()};
    return current;
}

// The saved copy shares the previous objects, keeping them alive while they are replaced.
ScopedServices::ScopedServices(Services replacement) : saved_(services()) {
    Services& s = services();
    if (replacement.clock) s.clock = std::move(replacement.clock);
    if (replacement.dialogs) s.dialogs = std::move(replacement.dialogs);
    if (replacement.reader) s.reader = std::move(replacement.reader);
    if (replacement.spooler) s.spooler = std::move(replacement.spooler);
}

ScopedServices::~ScopedServices() { services() = saved_; }

}  // namespace zan_pos::platform
