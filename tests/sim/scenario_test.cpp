// Scenario files that do not make sense never stop the reader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/sim_fixture.h"

namespace zan_pos::test {
namespace {

using ::testing::HasSubstr;

using ScenarioTest = SimTest;

// Nine bad lines across three sections, each added to the good Number line. Each bad value must
// give one warning line naming "] Key=" and fall back to its built-in value. Number 99887766 is
// kept.
TEST_F(ScenarioTest, EachBadValueFallsBackToItsBuiltInValueWithOneWarning) {
    std::string card = "[CARD]\nNumber=99887766\n", faults = "[FAULTS]\n", device = "[DEVICE]\n";  // good values stay
    const struct {
        std::string* section;
        const char* line;
        const char* key;
    } bad[] = {
        {&card, "Details=10-20-1-0", "Details"},
        {&card, "ManufactureID=A,B", "ManufactureID"},
        {&card, "Value=lots", "Value"},
        {&card, "Limit=-5", "Limit"},
        {&card, "History=1,2,3,4,5,6,7", "History"},
        {&card, "Present=maybe", "Present"},
        {&faults, "Poll=100032*,5", "Poll"},
        {&faults, "Deduct=100048,,1", "Deduct"},
        {&device, "OperID=1.5", "OperID"},
    };
    // The cases include a four-part Details, a negative Limit, seven History fields that are no
    // whole record, a '*' before the last item, an empty item and a fractional OperID.
    for (const auto& b : bad) *b.section += std::string(b.line) + "\n";
    useScenario(card + faults + device);

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    const PollResult p = poll(2);
    const std::string warnings = ::testing::internal::GetCapturedStderr();

    // One newline per warning, so the nine bad values give nine lines.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), std::ssize(bad)) << warnings;
    for (const auto& b : bad) EXPECT_THAT(warnings, HasSubstr("] " + std::string(b.key) + "=")) << b.key;

    EXPECT_EQ(p.result, 2500) << "the built-in value";
    // Apart from the kept number, the data is the built-in card: details, manufacture ID and two
    // history records.
    EXPECT_EQ(p.data,
              "99887766,0-0-1-1-2,5C3A9E71,17,-150,20260301091500,1715004,0042,17,500,20260228183000,1715004,0041");
    // The built-in value 2500 less 100, so neither bad [FAULTS] line queued anything.
    EXPECT_EQ(deduct(100), 2400) << "no fault was queued";
    std::array<std::int32_t, dov::kDeviceInfoCount> info{};
    ASSERT_EQ(reader_->TimeVer(info.data()), 0);
    EXPECT_EQ(info[1], 12) << "the built-in operator ID";

    ::testing::internal::CaptureStderr();
    // The second poll writes nothing, so warnings come only when the scenario is read.
    poll(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "warned once, when the scenario is read";
}

// No scenario named, a name with no file behind it, or an empty file: the
// reader carries its built-in card.
TEST_F(ScenarioTest, WithoutAUsableScenarioTheBuiltInCardIsOnTheReader) {
    enum class Form { Unset, Missing, Empty };
    const struct {
        Form form;
        const char* warning;  // what the reader says on standard error, "" for nothing
    } cases[] = {
        {Form::Unset, ""},
        {Form::Missing, "cannot be read"},
        {Form::Empty, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form));
        // Unset removes the variable naming the scenario. Missing names a file that does not exist
        // and expects a "cannot be read" warning. Empty writes an empty scenario and expects no
        // warning.
        if (c.form == Form::Unset) scenario_.clear();
        if (c.form == Form::Missing) scenario_.set(drive_.path("nowhere.ini").string());
        if (c.form == Form::Empty) useScenario("");
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(reader_->InitComm(0, 0), 0);
        const PollResult p = poll(2);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(p.result, 2500);
        // The built-in card: number 80012345, value 2500 and the same two records as in the
        // fallback test.
        EXPECT_EQ(p.data, "80012345,0-0-1-1-2,5C3A9E71,17,-150,20260301091500,1715004,0042,17,500,20260228183000,"
                          "1715004,0041");
        if (*c.warning) EXPECT_THAT(said, HasSubstr(c.warning));
        else EXPECT_EQ(said, "");
    }
}

// Section and key names match in any case, blanks around keys, values and commas are trimmed, and
// ';' starts a comment. The quotes around "300" are dropped.
TEST_F(ScenarioTest, ValuesMayCarryCommentsAndBlanks) {
    useScenario("; the demo card\n[card]\n  number = 55555555   ; printed on the back\n"
                "VALUE=\"300\"\n[faults]\npoll = 100032 , 100016 ; two misses\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(poll(0).result, 100032);
    EXPECT_EQ(poll(0).result, 100016);
    const PollResult p = poll(0);
    EXPECT_EQ(p.result, 300);
    // No Details line, so the built-in 0-0-1-1-2 is used.
    EXPECT_EQ(p.data, "55555555,0-0-1-1-2");
}

}  // namespace
}  // namespace zan_pos::test
