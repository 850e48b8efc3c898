#include <gtest/gtest.h>

#include "frame/automation_error.h"
#include "platform/os/reader_library.h"
#include "support/scoped_env.h"
#include "support/temp_drive.h"

namespace zan_pos::platform {
namespace {

std::int32_t failureOf(DynamicReaderLibrary& library) {
    try {
        library.Reset();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

TEST(ReaderLibraryBinding, AMissingLibraryOrEntryPointIsAnAutomationError) {
    DynamicReaderLibrary missing("/nonexistent/libdov.so");
    EXPECT_EQ(failureOf(missing), err::kErrorLoadingLibrary);

    // The component itself is a loadable library without the reader's entry points.
    DynamicReaderLibrary wrong(componentFolder() / "libzan_pos.so");
    EXPECT_EQ(failureOf(wrong), err::kEntryPointNotFound);
}

// The environment names the library first, then the component's settings
// ([OCTOPUS_FILE] READERLIB, a Windows-style or host path), and only then the
// simulated reader bundled beside the component.
TEST(ReaderLibraryBinding, PathComesFromTheEnvironmentThenTheSettingThenTheBundle) {
    test::TempDrive drive;
    struct Case {
        const char* environment;  // nullptr: not set
        const char* setting;      // nullptr: no setting file
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"/opt/reader/libenv.so", "C:\\Reader\\libset.so", "/opt/reader/libenv.so"},
        {"/opt/reader/libenv.so", nullptr, "/opt/reader/libenv.so"},
        {nullptr, "C:\\Reader\\libset.so", drive.path("Reader/libset.so")},
        {nullptr, "/opt/reader/libhost.so", "/opt/reader/libhost.so"},
        {"", "/opt/reader/libhost.so", "/opt/reader/libhost.so"},  // empty counts as not set
        {nullptr, nullptr, componentFolder() / "libdov_sim.so"},
        {nullptr, "", componentFolder() / "libdov_sim.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.environment ? c.environment : "(unset)") + " / " +
                     (c.setting ? c.setting : "(no file)"));
        test::ScopedEnv variable("ZAN_POS_READER_LIB");
        if (c.environment) variable.set(c.environment);
        else variable.clear();
        std::filesystem::remove(drive.path("DOV/ZAN_POS/setting.ini"));
        if (c.setting) drive.writeSettings(std::string("[OCTOPUS_FILE]\r\nREADERLIB=") + c.setting + "\r\n");
        EXPECT_EQ(DynamicReaderLibrary().libraryPath(), c.expected);
    }
}

}  // namespace
}  // namespace zan_pos::platform
