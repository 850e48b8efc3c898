/*
 * Binds DynamicReaderLibrary to a shared library. Reset fails with err::kErrorLoadingLibrary for a
 * missing file and with err::kEntryPointNotFound for a library without the reader's entry points.
 * A default-constructed binding takes its path from ZAN_POS_READER_LIB.
 */
#include <gtest/gtest.h>

#include "frame/automation_error.h"
#include "platform/reader_library.h"

namespace zan_pos::platform {
namespace {

// Returns 0 when Reset succeeds, so a zero result means no error was raised.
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

TEST(ReaderLibraryBinding, PathComesFromTheEnvironmentFirst) {
    DynamicReaderLibrary library;
    // The variable must already be set by whatever runs the suite; the test does not set it.
    ASSERT_NE(std::getenv("ZAN_POS_READER_LIB"), nullptr);
    EXPECT_EQ(library.libraryPath(), std::filesystem::path(std::getenv("ZAN_POS_READER_LIB")));
}

}  // namespace
}  // namespace zan_pos::platform
