/*
 * Tests the automation dispatch layer. A probe class describes its methods and its property
 * through ClassBuilder. invoke, getProperty and setProperty then find members by name without
 * regard to case, convert each Variant argument to the parameter's type, fill omitted optional
 * parameters from their defaults and write by-reference parameters back into the caller's vector.
 * Failures arrive as an AutomationError carrying a number. The registry tests create objects by
 * ProgID and let a ScopedRegistration replace or add a class for the length of a scope.
 */
#include <gtest/gtest.h>

#include "frame/automation_error.h"
#include "frame/class_builder.h"
#include "frame/registry.h"

namespace zan_pos {
namespace {

// A small class exercising every binding shape.
class clsProbe : public Object {
public:
    // The info is built once, as a function-local static. The parameter names given here matter:
    // secrecy is judged from them. optional("intMax", 30) supplies 30 when the caller leaves the
    // second argument out, and optional("strB") without a default gives an empty text, as the Join
    // check shows.
    static const ClassInfo& describe() {
        static const ClassInfo info = ClassBuilder<clsProbe>("clsProbe", ids::ClassIds{"{P}", "{I}"})
                                          .method("Clamp", &clsProbe::Clamp, {"intValue", optional("intMax", 30)})
                                          .method("Join", &clsProbe::Join, {"strA", optional("strB")})
                                          .method("Fire", &clsProbe::Fire, {"lValue"})
                                          .get("Name", &clsProbe::Name)
                                          .put("Name", &clsProbe::setName, "strName")
                                          .build();
        return info;
    }
    const ClassInfo& classInfo() const override { return describe(); }

    // intValue is by reference, so dispatch writes the clamped value back into the caller's
    // argument. The result tells whether it clamped: 45 against the default 30 becomes 30 and
    // returns true.
    bool Clamp(std::int16_t& intValue, std::int16_t intMax) {
        if (intValue <= intMax) return false;
        intValue = intMax;
        return true;
    }
    std::string Join(const std::string& a, const std::string& b) { return a + "|" + b; }
    // The value goes out in a vector so a connected handler can change it. Reading args[0] back
    // carries that change into lValue, and from there to the invoker.
    void Fire(std::int32_t& lValue) {
        std::vector<Variant> args{Variant(lValue)};
        raiseEvent("Progress", args);
        lValue = args[0].toI4();
    }
    std::string Name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

private:
    std::string name_ = "probe";
};

TEST(Dispatch, ByReferenceArgumentsAreWrittenBackAndDefaultsFillOptionalOnes) {
    auto probe = std::make_shared<clsProbe>();
    // The text "45" is converted to int16 for intValue. The value written back is an Int16
    // Variant, not the text, and the vector stays at one element even though intMax was filled
    // from its default.
    std::vector<Variant> args{Variant("45")};
    EXPECT_EQ(probe->invoke("CLAMP", args), Variant(true));
    EXPECT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], Variant(std::int16_t{30}));

    std::vector<Variant> two{Variant(std::int16_t{12}), Variant(std::int16_t{10})};
    // The lower-case member name still resolves. Since 12 is above 10, the first argument becomes
    // 10.
    EXPECT_EQ(probe->invoke("clamp", two), Variant(true));
    EXPECT_EQ(two[0], Variant(std::int16_t{10}));
    // Only strA is passed, so the omitted strB joins as an empty text, giving "a|".
    EXPECT_EQ(probe->invoke("Join", {Variant("a")}), Variant("a|"));
}

TEST(Dispatch, ArgumentFailuresCarryTheirNumbers) {
    auto probe = std::make_shared<clsProbe>();
    struct Case {
        const char* member;
        std::vector<Variant> args;
        std::int32_t number;
    };
    // The cases in order: an unknown member; no argument for the required intValue; three
    // arguments for two parameters; text that is no number; and 70000, which is beyond int16's
    // 32767.
    const Case cases[] = {
        {"Nope", {}, err::kMemberNotSupported},
        {"Clamp", {}, err::kArgumentNotOptional},
        {"Clamp", {Variant(1), Variant(2), Variant(3)}, err::kWrongArgumentCount},
        {"Clamp", {Variant("abc")}, err::kTypeMismatch},
        {"Clamp", {Variant(70000)}, err::kOverflow},
    };
    for (const auto& c : cases) {
        std::vector<Variant> args = c.args;
        try {
            probe->invoke(c.member, args);
            ADD_FAILURE() << c.member << " did not fail";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), c.number) << c.member;
        }
    }
}

TEST(Dispatch, PropertiesAndEvents) {
    auto probe = std::make_shared<clsProbe>();
    // Invoking a property's name with no arguments reads it through its getter.
    EXPECT_EQ(probe->invoke("name").toText(), "probe");
    probe->setProperty("NAME", "front");
    EXPECT_EQ(probe->getProperty("Name").toText(), "front");

    int seen = 0;
    // The handler records 21 and doubles it, so the caller's argument comes back as 42. After
    // disconnectEvents the handler no longer runs, and seen stays 21.
    const int cookie = probe->connectEvents([&](std::string_view event, std::vector<Variant>& args) {
        EXPECT_EQ(event, "Progress");
        seen = args[0].toI4();
        args[0] = Variant(seen * 2);
    });
    std::vector<Variant> args{Variant(21)};
    probe->invoke("Fire", args);
    EXPECT_EQ(seen, 21);
    EXPECT_EQ(args[0], Variant(42));
    probe->disconnectEvents(cookie);
    probe->invoke("Fire", args);
    EXPECT_EQ(seen, 21);
}

// Whether an argument may be shown is decided by its parameter's name, so a
// member added later with a password parameter is covered without a list.
TEST(Dispatch, ParametersNamedForASecretAreMarkedSecret) {
    struct Case {
        const char* name;
        bool secret;
    };
    const Case cases[] = {
        {"strEncrypted", true}, {"strPwd", true},     {"vstrPwd", true},       {"sPassword", true},
        {"strPassword", true},  {"strToken", true},   {"strPassPhrase", true}, {"strSecret", true},
        {"strUsrName", false},  {"strKey", false},    {"strErrorCode", false}, {"strPath", false},
        {"intValue", false},    {"strSection", false},
    };
    // In these cases, names holding Pwd, Password, Token, PassPhrase, Secret or Encrypted are
    // secret. strKey, strUsrName and the rest are not.
    for (const auto& c : cases) EXPECT_EQ(isSecretParameter(c.name), c.secret) << c.name;

    const ClassInfo& probe = clsProbe::describe();
    EXPECT_FALSE(probe.findMember("Join", MemberKind::Method)->params[0].secret);
    // A registered class gets the same marking: the first parameter of clsOctopus's mtdAuthorise
    // is secret.
    const ClassInfo& octopus = createObject("ZAN_POS.clsOctopus")->classInfo();
    EXPECT_TRUE(octopus.findMember("mtdAuthorise", MemberKind::Method)->params[0].secret);
}

TEST(Registry, CreatesByProgIdWithoutRegardToCase) {
    // The ProgID is matched in any case. The interface name is the class name with a leading
    // underscore. An unknown ProgID raises kCannotCreateObject; reaching FAIL() means it did not.
    auto club = createObject("zan_pos.CLSCLUB");
    ASSERT_TRUE(club);
    EXPECT_EQ(club->classInfo().name, "clsClub");
    EXPECT_EQ(club->classInfo().interfaceName(), "_clsClub");
    try {
        createObject("ZAN_POS.clsNothing");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), err::kCannotCreateObject);
    }
}

TEST(Registry, AScopedRegistrationStandsInForAClassAndThenGoesAway) {
    // A stand-in for a registered class, and a class of a ProgID of its own.
    static const ClassInfo standIn = ClassBuilder<clsProbe>("clsClub", ids::ClassIds{"{P}", "{I}"}).build();
    static const ClassInfo probe = clsProbe::describe();
    const ClassInfo* const club = Registry::instance().find("ZAN_POS.clsClub");
    ASSERT_NE(club, nullptr);
    const std::size_t classes = Registry::instance().classes().size();
    {
        const ScopedRegistration standing(standIn);
        const ScopedRegistration added(probe);
        EXPECT_EQ(createObject("zan_pos.clsclub")->classInfo().name, "clsProbe") << "the stand-in makes the object";
        EXPECT_EQ(createObject("ZAN_POS.clsProbe")->invoke("Join", {Variant("a"), Variant("b")}), Variant("a|b"));
        EXPECT_EQ(Registry::instance().classes().size(), classes + 1);
    }
    // Once the scope ends, the original clsClub entry is back as the same pointer, and the probe's
    // ProgID is gone.
    EXPECT_EQ(Registry::instance().find("ZAN_POS.clsClub"), club);
    EXPECT_EQ(Registry::instance().find("ZAN_POS.clsProbe"), nullptr);
    EXPECT_EQ(Registry::instance().classes().size(), classes);
}

}  // namespace
}  // namespace zan_pos
