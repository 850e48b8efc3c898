// A download on its way to its file: the mode it ends with, and nothing
// process-wide touched on the way.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "platform/files/pending_file.h"
#include "support/temp_drive.h"

namespace {

// Every change of the process's umask, whoever makes it. This program's own
// umask() stands in front of the C library's for the component's library.
std::atomic<int> umaskChanges{0};

}  // namespace

extern "C" mode_t umask(mode_t mask) {
    using Real = mode_t (*)(mode_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "umask"));
    const mode_t previous = real(mask);
    if (previous != mask) ++umaskChanges;
    return previous;
}

namespace zan_pos {
namespace {

namespace fs = std::filesystem;

TEST(PendingFile, TakesTheUsualModeWithoutChangingTheProcessUmask) {
    test::TempDrive drive;
    const mode_t before = ::umask(027);
    const int changesBefore = umaskChanges.load();
    {
        platform::PendingFile file(drive.path("CCH0001.DAT"));
        ASSERT_TRUE(file.write("data", 4));
        file.commit();
    }
    const int changes = umaskChanges.load() - changesBefore;
    ::umask(before);
    EXPECT_EQ(changes, 0) << "another thread would have created files with any mode meanwhile";
    EXPECT_EQ(fs::status(drive.path("CCH0001.DAT")).permissions(), fs::perms(0640)) << "0666 less the umask";
}

}  // namespace
}  // namespace zan_pos
