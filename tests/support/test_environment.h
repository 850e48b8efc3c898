#pragma once

#include <memory>

#include "platform/os/services.h"
#include "support/fake_clock.h"
#include "support/scripted_reader.h"
#include "support/temp_drive.h"

namespace zan_pos::test {

// Everything a class test needs: a temporary drive C with the working
// folders, a scripted reader, a scripted operator and a fake clock, installed
// as the process's services for the lifetime of the object.
struct TestEnvironment {
    TestEnvironment();

    TempDrive drive;
    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
    std::shared_ptr<platform::ScriptedDialogs> dialogs = std::make_shared<platform::ScriptedDialogs>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

private:
    platform::ScopedServices scope_;
};

}  // namespace zan_pos::test
