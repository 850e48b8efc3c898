#include <gtest/gtest.h>

#include "platform/net/ftp_listing.h"

namespace zan_pos::platform {
namespace {

// What a server sends is not trusted: lines that would give an entry without
// a name, or one that names the folder itself or its parent, are skipped
// whatever else they claim.
TEST(FtpListing, SkipsLinesThatNameNoFileOrTheFolderItself) {
    struct Case {
        bool machine;
        const char* body;
    };
    const Case cases[] = {
        {true, "type=file;size=10; ..\r\n"},          // a parent entry that calls itself a file
        {true, "type=file;size=10; .\r\n"},
        {true, "type=cdir; .\r\ntype=pdir; ..\r\n"},
        {true, "type=file;size=10; \r\n"},            // no name after the facts
        {true, "type=file;size=10;name\r\n"},          // no blank before the name
        {false, "-rw-r--r-- 1 owner group 10 Dec 12 17:50 \r\n"},  // no name after the date
        {false, "drwxr-xr-x 2 owner group 4096 Dec 12 17:50 ..\r\n"},
        {false, "total 8\r\n"},
    };
    for (const Case& c : cases) EXPECT_TRUE(parseFtpListing(c.body, c.machine).empty()) << c.body;
}

TEST(FtpListing, ReadsNamesSizesAndTimesOfBothForms) {
    const auto machine = parseFtpListing(
        "modify=20261212175000;perm=radfwMT;size=6;type=file;unique=fe00ga72421; X.RWL-7\r\n"
        "modify=20261213100705;size=4096;type=dir; sub folder\r\n"
        "size=99999999999999999999;type=file; too big\r\n",
        true);
    ASSERT_EQ(machine.size(), 3u);
    EXPECT_EQ(machine[0].name, "X.RWL-7");
    EXPECT_EQ(machine[0].size, 6);
    EXPECT_EQ(machine[0].modified, 1797097800);  // 2026-12-12 17:50:00 UTC
    EXPECT_FALSE(machine[0].directory);
    EXPECT_EQ(machine[1].name, "sub folder");
    EXPECT_TRUE(machine[1].directory);
    EXPECT_EQ(machine[2].size, 0);  // a size past 64 bits is not guessed at

    const auto classic = parseFtpListing("-rw-r--r--   1 root     root         3000 Dec 13 10:07 file with spaces.txt\n"
                                      "drwxr-xr-x   2 root     root         4096 Dec 13 10:07 sub\n",
                                      false);
    ASSERT_EQ(classic.size(), 2u);
    EXPECT_EQ(classic[0].name, "file with spaces.txt");
    EXPECT_EQ(classic[0].size, 3000);
    EXPECT_TRUE(classic[1].directory);
}

}  // namespace
}  // namespace zan_pos::platform
