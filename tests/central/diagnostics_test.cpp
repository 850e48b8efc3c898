// A failure a member traps is recorded: member, error number, description
// with the values of secret arguments masked, in the day's diagnostics log
// beside (and never mistaken for) the activity logs.

#include <gtest/gtest.h>

#include <stdexcept>

#include "frame/automation_error.h"
#include "frame/class_builder.h"
#include "central/diagnostics_log.h"
#include "frame/trap.h"
#include "support/test_environment.h"

namespace zan_pos {
namespace {

// Both methods run their body through trapFailures, which returns the given fallback when the body
// fails. mtdLogin raises an AutomationError whose text holds the password. mtdPlain throws a plain
// std::runtime_error whose text holds a CR LF.
class clsTrapProbe : public Object {
public:
    static const ClassInfo& describe() {
        static const ClassInfo info = ClassBuilder<clsTrapProbe>("clsTrapProbe", ids::ClassIds{"{T}", "{TI}"})
                                          .method("mtdLogin", &clsTrapProbe::mtdLogin, {"strServer", "strPassword"})
                                          .method("mtdPlain", &clsTrapProbe::mtdPlain, {"strText"})
                                          .build();
        return info;
    }
    const ClassInfo& classInfo() const override { return describe(); }

    bool mtdLogin(const std::string& server, const std::string& password) {
        return trapFailures(false, [&]() -> bool {
            err::raise(err::kPermissionDenied, "login to " + server + " refused for password " + password);
        });
    }
    std::string mtdPlain(const std::string& text) {
        // The CR LF in the message shows up in the log as two spaces ("cannot use  x"), so each
        // failure stays on one line.
        return trapFailures(std::string(), [&]() -> std::string { throw std::runtime_error("cannot use\r\n" + text); });
    }
};

// Members called by name are logged as Class.member; a direct call is logged under the compiler's
// qualified function name. An AutomationError is logged as "error" with its number and the
// password masked, while a std exception is logged as "failure" with no number. The file name
// takes its date from the test clock, and the observer sees all three failures.
TEST(Diagnostics, TrappedFailuresGoToTheDaysLogWithSecretsMasked) {
    test::TestEnvironment env;
    env.clock->set(Date::fromSeconds(1772630055));  // 04/03/2026 13:14:15 UTC
    std::vector<diagnostics::TrappedFailure> seen;
    diagnostics::setObserver([&](const diagnostics::TrappedFailure& f) { seen.push_back(f); });

    auto probe = std::make_shared<clsTrapProbe>();
    EXPECT_EQ(probe->invoke("mtdLogin", {Variant("db.local"), Variant("s3cret-Pw")}), Variant(false));
    EXPECT_EQ(probe->invoke("mtdPlain", {Variant("x")}), Variant(""));
    // Called directly, not by name: the function's own name stands in.
    probe->mtdPlain("y");
    // Removing the observer keeps it from referring to seen after this test returns.
    diagnostics::setObserver({});

    const std::string log = env.drive.readFile("DOV/Log/zanpos-diagnostics-2026-03-04.log");
    EXPECT_EQ(log,
              "04/03/2026 13:14:15\tclsTrapProbe.mtdLogin\terror 70\tPermission denied: login to db.local refused "
              "for password ***\n"
              "04/03/2026 13:14:15\tclsTrapProbe.mtdPlain\tfailure\tcannot use  x\n"
              "04/03/2026 13:14:15\tzan_pos::{anonymous}::clsTrapProbe::mtdPlain\tfailure\tcannot use  y\n");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].member, "clsTrapProbe.mtdLogin");
    EXPECT_EQ(seen[0].number, err::kPermissionDenied);
    EXPECT_FALSE(seen[1].number.has_value());
    // Not an API_ or NET_ log, and none of those was written.
    EXPECT_TRUE(env.drive.logLines("API_").empty());
    EXPECT_TRUE(env.drive.logLines("NET_").empty());
}

// With no log folder the write is skipped without recreating the folder. The observer is still
// told, and the trapped call still returns its fallback.
TEST(Diagnostics, AMissingLogFolderStillReachesTheObserver) {
    test::TestEnvironment env;
    std::filesystem::remove_all(env.drive.path("DOV/Log"));
    int seen = 0;
    diagnostics::setObserver([&](const diagnostics::TrappedFailure&) { ++seen; });
    auto probe = std::make_shared<clsTrapProbe>();
    EXPECT_EQ(probe->invoke("mtdPlain", {Variant("x")}), Variant(""));
    diagnostics::setObserver({});
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(env.drive.exists("DOV/Log"));
}

}  // namespace
}  // namespace zan_pos
