#pragma once

// zanpos against the simulated reader on a drive C of its own: the working
// folders, a scenario "card.ini" on that drive and an access token.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_zanpos.h"
#include "support/temp_drive.h"

namespace zan_pos::test {

class ZanposDay : public ::testing::Test {
protected:
    // The scenario the reader starts the day with.
    virtual std::string scenario() const = 0;

    void SetUp() override {
        drive_.makeWorkingFolders();
        drive_.writeFile("card.ini", scenario());
        env_ = {"ZAN_POS_DRIVE_C=" + drive_.root().string(),
                "ZAN_POS_SIM_SCENARIO=" + drive_.path("card.ini").string()};
        ASSERT_EQ(runZanpos({"token", "init"}, env_).exitCode, 0);
        const auto access = runZanpos({"token", "access"}, env_);
        ASSERT_EQ(access.exitCode, 0) << access.err;
        token_ = access.out.substr(0, access.out.find('\n'));
    }

    TempDrive drive_;
    std::vector<std::string> env_;
    std::string token_;
};

}  // namespace zan_pos::test
