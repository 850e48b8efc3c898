#pragma once

#include <memory>

#include "platform/os/clock.h"
#include "platform/os/dialogs.h"
#include "platform/os/reader_library.h"
#include "platform/print/spooler.h"

namespace zan_pos::platform {

// The process-wide stand-ins for the operating system's services. Classes
// reach them only through services(); a test swaps in fakes with
// ScopedServices.
struct Services {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<ReaderLibrary> reader;
    std::shared_ptr<Spooler> spooler = nullptr;  // printers: receipts and raw jobs
};

Services& services();

// Replaces the services for its lifetime; members left null keep the current
// ones. Restores the previous set when it ends.
class ScopedServices {
public:
    explicit ScopedServices(Services replacement);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services saved_;
};

}  // namespace zan_pos::platform
