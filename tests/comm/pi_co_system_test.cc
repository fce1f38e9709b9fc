// System objects: the rules of the setters (validated, range, mandated), the time-out clamp, the
// description in both forms, the IP address override, and handles that are ids of live objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

// The mandates tree of the system values of SYS in the active environment.
std::u16string mandatePath(const char16_t* system) {
    // The product's own key class builds the path, so no test has to spell out the registry layout
    // by hand.
    PiConfigKey key(u"", u"Communication", 0, 0, 1);
    return key.buildKeyPathW(0, kPathEnvironmentSystemKey, nullptr, nullptr, system,
                             key.resolveEnvironmentNameW(nullptr).c_str(), kLocationMandates, 1);
}

// The fixture keeps no list of what make hands out, so each test destroys its own objects before
// it ends.
class SystemObjectTest : public TestRoot {
  protected:
    // The null third argument names no environment. EXPECT is used because an ASSERT cannot return
    // from a function with a result, so a failed creation is recorded but the test runs on; check
    // the pointer before using it.
    PiCoSystem* make(const char* name = "SYS") {
        PiCoSystem* object = nullptr;
        EXPECT_EQ(PiCoSystem::create(&object, name, nullptr), 0u);
        return object;
    }
};

// One row for each mode property. The std::function members hold pointers to member functions and
// take the object as their first argument, which lets one loop drive setters that have nothing
// else in common.
struct SetterCase {
    const char* name;
    const char16_t* mandated;  // the value name whose mandate makes the property unmodifiable
    uint32_t mandateValue;
    std::function<uint32_t(PiCoSystem&, uint32_t)> set;
    std::function<uint32_t(const PiCoSystem&)> get;
    std::function<uint32_t(const PiCoSystem&)> canModify;
    uint32_t other;       // a valid value other than the mandated one
    uint32_t outOfRange;  // 0: the setter has no range
};

// In the two rows with a range, the valid value and the refused one are neighbours, 5 and 6 for
// the IP address lookup mode and 2 and 3 for the port lookup mode, so the loops pin the upper
// bound exactly.
const SetterCase kSetters[] = {
    {"ipAddrLkupMode", u"IP address lookup mode", 2, &PiCoSystem::setIPAddrLkupMode,
     &PiCoSystem::getIPAddrLkupMode, &PiCoSystem::canModifyIPAddrLkupMode, 5, 6},
    {"portLkupMode", u"Port lookup mode", 1, &PiCoSystem::setPortLkupMode, &PiCoSystem::getPortLkupMode,
     &PiCoSystem::canModifyPortLkupMode, 2, 3},
    {"useSecSoc", u"Secure Sockets Layer", 1, &PiCoSystem::setUseSecSoc, &PiCoSystem::getUseSecSoc,
     &PiCoSystem::canModifyUseSecSoc, 0, 0},
    {"persistenceMode", u"Persistence Mode", 1, &PiCoSystem::setPersistenceMode,
     &PiCoSystem::getPersistenceMode, &PiCoSystem::canModifyPersistenceMode, 0, 0},
    {"defaultUserMode", u"Signon Mode", 3, &PiCoSystem::setDefaultUserMode, &PiCoSystem::getDefaultUserMode,
     &PiCoSystem::canModifyDefaultUserMode, 1, 0},
};

TEST_F(SystemObjectTest, SettersStoreFreelyRefuseOutOfRangeAndFreezeOnceValidated) {
    for (const SetterCase& c : kSetters) {
        SCOPED_TRACE(c.name);
        PiCoSystem* object = make();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(c.canModify(*object), 1u);
        EXPECT_EQ(c.set(*object, c.other), 0u);
        EXPECT_EQ(c.get(*object), c.other);
        if (c.outOfRange != 0) {
            EXPECT_EQ(c.set(*object, c.outOfRange), 87u);
            // A refused value must leave the earlier one in place, not reset it.
            EXPECT_EQ(c.get(*object), c.other);
        }
        // The state is set directly on the security object, so no sign-on is needed to reach the
        // frozen condition.
        object->security().setValidateState(1);
        // The value passed is the one already stored: once validated, even a set that would change
        // nothing is refused.
        EXPECT_EQ(c.set(*object, c.other), 8400u);
        if (c.outOfRange != 0) {
            EXPECT_EQ(c.set(*object, c.outOfRange), 8400u);  // validated before range
        }
        PiCoSystem::destroy(object);
    }
}

TEST_F(SystemObjectTest, AMandatedPropertyTakesOnlyItsValueAndRangeComesFirst) {
    for (const SetterCase& c : kSetters) {
        SCOPED_TRACE(c.name);
        // The mandate is written before the object exists. Mandates of earlier rows stay in the
        // tree during the loop, but each lies under its own value name, so a later row is not
        // disturbed by them.
        putDword(kCurrentUser, mandatePath(u"SYS"), c.mandated, c.mandateValue);
        PiCoSystem* object = make();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(c.canModify(*object), 0u);
        // No setter has run yet, so this value can come only from the mandate.
        EXPECT_EQ(c.get(*object), c.mandateValue);
        // Writing back the mandated value succeeds, so a caller may store what it has just read
        // without an error.
        EXPECT_EQ(c.set(*object, c.mandateValue), 0u);
        EXPECT_EQ(c.set(*object, c.other), 8500u);
        EXPECT_EQ(c.get(*object), c.mandateValue);
        if (c.outOfRange != 0) {
            // This value also differs from the mandate, so 87 instead of 8500 shows which check
            // runs first. Together with the previous test the order is validated (8400), range
            // (87), mandate (8500).
            EXPECT_EQ(c.set(*object, c.outOfRange), 87u);
        }
        PiCoSystem::destroy(object);
    }
}

TEST_F(SystemObjectTest, AMandatedDefaultUserIdTakesItsValueInAnyCase) {
    putString(kCurrentUser, mandatePath(u"SYS"), u"User ID", u"Admin");
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->canModifyDefaultUserID(), 0u);
    EXPECT_EQ(object->setDefaultUserIDW(u"ADMIN"), 0u);
    EXPECT_EQ(object->setDefaultUserIDW(u"Other"), 8500u);
    char buffer[11];
    EXPECT_EQ(object->getDefaultUserID(buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "ADMIN");  // the same value in another case is stored as given
    object->security().setValidateState(1);
    // This value matches the mandate exactly, yet 8400 comes back: the validated check does not
    // look at the value.
    EXPECT_EQ(object->setDefaultUserIDW(u"Admin"), 8400u);
    EXPECT_EQ(object->setPromptMode(1), 8400u);
    EXPECT_EQ(object->setConnectTimeout(10), 0u);  // the time-out stays changeable
    PiCoSystem::destroy(object);
}

TEST_F(SystemObjectTest, ConnectTimeoutIsClampedAndDescriptionKeptInBothForms) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // Values above 3600 are not refused; the setter returns 0 and stores 3600. Zero is kept as it
    // is, and 0xFFFFFFFF must be compared as unsigned, since as a signed number it would be -1 and
    // slip under the limit.
    for (auto [given, stored] : {std::pair<uint32_t, uint32_t>{0, 0},
                                 {1, 1},
                                 {3600, 3600},
                                 {3601, 3600},
                                 {5000, 3600},
                                 {0xFFFFFFFFu, 3600}}) {
        EXPECT_EQ(object->setConnectTimeout(given), 0u);
        EXPECT_EQ(object->getConnectTimeout(), stored) << given;
    }
    // 300 characters are more than the 256 that are kept. The rest is cut without an error, and
    // the wide setter must refresh the narrow form too.
    std::u16string longText(300, u'd');
    EXPECT_EQ(object->setDescriptionW(longText.c_str()), 0u);
    EXPECT_EQ(std::u16string(object->getDescriptionW()), longText.substr(0, 256));
    EXPECT_EQ(std::string(object->getDescription()), std::string(256, 'd'));
    EXPECT_EQ(object->setDescription("short"), 0u);
    // The other direction: the narrow setter refreshes the wide form, and nothing of the longer
    // text before it may remain.
    EXPECT_EQ(std::u16string(object->getDescriptionW()), u"short");
    EXPECT_EQ(object->setDescription(nullptr), 4014u);
    PiCoSystem::destroy(object);
}

TEST_F(SystemObjectTest, AnIpAddressSetsTheOverrideAndLookupModeFour) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // None of these is taken as an address, and a host name is not looked up. Each refusal must
    // leave both the lookup mode and the override untouched.
    for (const char* refused : {"host.example", "0.0.0.0", "255.255.255.255", ""}) {
        EXPECT_EQ(object->setIPAddr(refused), 87u) << refused;
        EXPECT_EQ(object->getIPAddrLkupMode(), 0u);
        EXPECT_STREQ(object->getIPAddrOverride(), "");
    }
    EXPECT_EQ(object->setIPAddr("10.1.2.3"), 0u);
    // Nothing here calls setIPAddrLkupMode: storing the override switches the mode by itself.
    EXPECT_EQ(object->getIPAddrLkupMode(), 4u);
    EXPECT_STREQ(object->getIPAddrOverride(), "10.1.2.3");
    // Having an override does not lock the address; validation does, as the next lines show.
    EXPECT_EQ(object->canModifyIPAddress(), 1u);
    object->security().setValidateState(1);
    EXPECT_EQ(object->canModifyIPAddress(), 0u);
    EXPECT_EQ(object->setIPAddr("10.1.2.4"), 8400u);
    PiCoSystem::destroy(object);
}

TEST_F(SystemObjectTest, HandlesAreIdsOfLiveActiveObjectsAndAreNotReused) {
    PiCoSystem* first = make("ONE");
    PiCoSystem* second = make("TWO");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    uint32_t firstHandle = 0, secondHandle = 0;
    ASSERT_EQ(PiCoSystem::getHandle(first, &firstHandle), 0u);
    ASSERT_EQ(PiCoSystem::getHandle(second, &secondHandle), 0u);
    EXPECT_NE(firstHandle, 0u);
    EXPECT_NE(firstHandle, secondHandle);
    // The refused call gets firstHandle as its output, and the lookups below depend on it being
    // left unchanged.
    EXPECT_EQ(PiCoSystem::getHandle(nullptr, &firstHandle), 4014u);
    EXPECT_EQ(PiCoSystem::getHandle(first, nullptr), 4014u);

    PiCoSystem* found = nullptr;
    // A successful lookup adds a count, so first now has two: its creator's and this one.
    EXPECT_EQ(PiCoSystem::getObject(firstHandle, &found), 0u);
    EXPECT_EQ(found, first);
    EXPECT_EQ(PiCoSystem::getObject(firstHandle, nullptr), 4014u);
    EXPECT_EQ(PiCoSystem::getObject(0, &found), 4010u);
    // A failed lookup clears the output, so a caller is not left with the object of an earlier
    // call.
    EXPECT_EQ(found, nullptr);

    // The lookup's count keeps the object alive after its creator's count is given back.
    PiCoSystem::destroy(first);
    // The counts of first run 2 after the first lookup, 1 after destroy, 2 after this lookup and 1
    // again after the release, so the pointer is still valid below.
    EXPECT_EQ(PiCoSystem::getObject(firstHandle, &found), 0u);
    PiCoSystem::releaseObject(found);
    // Inactive is not the same as ended: the object still exists and is counted, but its handle no
    // longer finds it.
    first->setActive(0);
    EXPECT_EQ(PiCoSystem::getObject(firstHandle, &found), 4010u);  // inactive
    PiCoSystem::releaseObject(first);                              // the last count: deleted
    // The object is gone, so from here on only its handle may be used, not the pointer first.
    EXPECT_EQ(PiCoSystem::getObject(firstHandle, &found), 4010u);

    // A new object never takes the handle of an ended one.
    PiCoSystem* third = make("THREE");
    uint32_t thirdHandle = 0;
    ASSERT_EQ(PiCoSystem::getHandle(third, &thirdHandle), 0u);
    EXPECT_NE(thirdHandle, firstHandle);
    EXPECT_NE(thirdHandle, secondHandle);
    PiCoSystem::releaseObject(nullptr);  // changes nothing
    PiCoSystem::destroy(second);
    PiCoSystem::destroy(third);
    // A count taken and not given back anywhere above would show up here.
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
}

TEST_F(SystemObjectTest, CreateRefusesNullArgumentsAndEmptyNamesAndAddsNothing) {
    // The start value is deliberately not null, so the null found below proves that create cleared
    // the output on failure. It is never dereferenced.
    PiCoSystem* object = reinterpret_cast<PiCoSystem*>(1);
    EXPECT_EQ(PiCoSystem::create(nullptr, "SYS", nullptr), 4014u);
    EXPECT_EQ(PiCoSystem::create(&object, nullptr, nullptr), 4014u);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(PiCoSystem::createW(&object, u"", nullptr), 8014u);  // the security object's refusal
    // None of the three refused creations may leave an object behind in the live set.
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
    ASSERT_EQ(PiCoSystem::createW(&object, u"Wide", u"Elsewhere"), 0u);
    EXPECT_STREQ(object->getSystemName(), "WIDE");  // held upper-cased
    // Unlike the system name, the environment name keeps its case.
    EXPECT_EQ(object->getConfig()->key().getEnvironmentNameW(), u"Elsewhere");
    PiCoSystem::destroy(object);
}

}  // namespace
