// Restrictions: the policy values of both hives, the chains of the restriction table, and the quiet
// check with its history-log message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/environment_scope.h"
#include "config/restriction_table.h"
#include "config/restrictions.h"
#include "os/message_numbers.h"
#include "os/message_seam.h"
#include "os/policy_library.h"
#include "os/registry.h"
#include "os/trace_seam.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

// Ends with a backslash, so a category name can be appended directly.
const std::u16string kRoot = u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\";

// The sinks set in SetUp capture nothing and so record into these two lists. The lists grow over a
// whole test; a test that counts entries after several calls has to clear them in between.
std::vector<FailureMessage> gMessages;
std::vector<std::string> gTraces;

class Restrictions : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        gMessages.clear();
        gTraces.clear();
        // The sink that was active before is kept and put back in TearDown, so that no later test
        // reports into these lists.
        previousMessages_ = setMessageSink([](const FailureMessage& m) { gMessages.push_back(m); });
        previousTraces_ = setTraceSink([](std::string_view component, std::string_view record) {
            gTraces.push_back(std::string(component) + ": " + std::string(record));
        });
    }
    void TearDown() override {
        setMessageSink(previousMessages_);
        setTraceSink(previousTraces_);
        TestRoot::TearDown();
    }

    // The configuration keys that the checks build take a fixed active environment, so that their
    // traces are the checks' own.
    hlx::test::EnvironmentScope environment_;

    // Stores a policy value: HKCU or HKLM, category below the Restrictions tree, value name, type, bytes.
    static void setPolicy(HKEY root, const std::u16string& category, const char16_t* name, uint32_t type,
                          const std::vector<uint8_t>& data) {
        HKEY key = 0;
        ASSERT_EQ(regCreateKeyExW(root, (kRoot + category).c_str(), u"PexilRegTree_Key", 0, reg::kAllAccess, nullptr,
                                  &key, nullptr),
                  0u);
        ASSERT_EQ(regSetValueExW(key, name, type, data.data(), static_cast<uint32_t>(data.size())), 0u);
        regCloseKey(key);
    }
    // Stores the value as four bytes, lowest first, so 2 becomes 02 00 00 00.
    static void setPolicyWord(HKEY root, const std::u16string& category, const char16_t* name, uint32_t value) {
        setPolicy(root, category, name, reg::kDword,
                  {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                   static_cast<uint8_t>(value >> 24)});
    }

    // The key and the value both have to exist, since a failed open or delete is an assertion
    // failure here.
    static void deletePolicy(HKEY root, const std::u16string& category, const char16_t* name) {
        HKEY key = 0;
        ASSERT_EQ(regOpenKeyExW(root, (kRoot + category).c_str(), 0, reg::kAllAccess, &key), 0u);
        ASSERT_EQ(regDeleteValueW(key, name), 0u);
        regCloseKey(key);
    }

private:
    MessageSink previousMessages_ = nullptr;
    TraceSink previousTraces_ = nullptr;
};

constexpr const char16_t* kEmulator = u"Prevent usage of emulator";

TEST_F(Restrictions, PerUserAndMachineValuesOfOnePair) {
    // -1: no value in that hive.
    struct Row {
        // Wider than the stored 32-bit value, so that -1 can mean "no value" without taking away a
        // storable number.
        int64_t user;
        int64_t machine;
        uint32_t allowed;
    };
    // The user's value decides first: 0 restricts and 2 allows, even against a machine value of 1.
    // Any other user value, or none, leaves it to the machine, where only 1 restricts. So {2, 1}
    // is allowed, {3, 1} is restricted and {1, -1} is allowed.
    const Row rows[] = {
        {-1, -1, 1}, {0, -1, 0}, {2, 1, 1}, {1, 1, 0}, {1, -1, 1}, {-1, 1, 0},
        {-1, 2, 1},  {-1, 0, 1}, {3, 1, 0}, {0, 0, 0}, {2, -1, 1},
    };
    for (const Row& row : rows) {
        // Both keys go before each row, so that a row with -1 does not see the value of the row
        // before. The results are not checked, because there may be no key to delete.
        regDeleteKeyW(kHkeyCurrentUser, (kRoot + u"Emulator").c_str());
        regDeleteKeyW(kHkeyLocalMachine, (kRoot + u"Emulator").c_str());
        if (row.user >= 0) setPolicyWord(kHkeyCurrentUser, u"Emulator", kEmulator, static_cast<uint32_t>(row.user));
        if (row.machine >= 0) {
            setPolicyWord(kHkeyLocalMachine, u"Emulator", kEmulator, static_cast<uint32_t>(row.machine));
        }
        EXPECT_EQ(isPolicyAllowed(3801), row.allowed) << "user " << row.user << ", machine " << row.machine;
    }
}

TEST_F(Restrictions, PolicyValueTypeIsNotCheckedButItsSizeIs) {
    // Four bytes 01 00 00 00 of any type restrict at the machine level.
    setPolicy(kHkeyLocalMachine, u"Emulator", kEmulator, reg::kBinary, {1, 0, 0, 0});
    EXPECT_EQ(isPolicyAllowed(3801), 0u);
    // A value longer than four bytes cannot be read: the machine read fails with 234, which counts as
    // no policy.
    setPolicy(kHkeyLocalMachine, u"Emulator", kEmulator, reg::kBinary, {1, 0, 0, 0, 0});
    // Starts as neither 0 nor 1, so the check below proves that the verdict is written even when
    // the call returns an error.
    uint32_t verdict = 7;
    EXPECT_EQ(hlx::admin::restrictionTable(&verdict, 3801, 0), 234u);
    EXPECT_EQ(verdict, 1u);
    EXPECT_EQ(isPolicyAllowed(3801), 1u);
}

TEST_F(Restrictions, ChainsStopAtTheFirstRestrictionOrFailure) {
    const std::u16string dt = u"Data Transfer";
    const char16_t* all = u"Prevent all Data Transfer uploads";
    const char16_t* creation = u"Prevent host file creation";
    const char16_t* wizard = u"Prevent host file creation using the wizard";

    EXPECT_EQ(isPolicyAllowed(3121), 1u);
    // Id 3121 is judged by three pairs, from broad to narrow: all uploads, host file creation,
    // creation with the wizard. This sets only the narrowest, which 3111 and 3131 do not have in
    // their chains.
    setPolicyWord(kHkeyLocalMachine, dt, wizard, 1);
    EXPECT_EQ(isPolicyAllowed(3121), 0u) << "the last pair restricts";
    EXPECT_EQ(isPolicyAllowed(3131), 1u) << "another last pair";
    EXPECT_EQ(isPolicyAllowed(3111), 1u) << "a shorter chain without that pair";

    // The middle pair belongs to 3111, 3121 and 3131 alike, and the user value 0 restricts without
    // any machine value.
    setPolicyWord(kHkeyCurrentUser, dt, creation, 0);
    EXPECT_EQ(isPolicyAllowed(3111), 0u) << "the middle pair, per user";
    EXPECT_EQ(isPolicyAllowed(3131), 0u);

    // The broadest pair allowed outright per user still leaves the narrower pairs to decide.
    setPolicyWord(kHkeyCurrentUser, dt, all, 2);
    EXPECT_EQ(isPolicyAllowed(3111), 0u);

    // A failing read of the broadest pair ends the chain as allowed, whatever the pairs behind it say.
    setPolicy(kHkeyLocalMachine, dt, all, reg::kBinary, {1, 0, 0, 0, 0, 0});
    // The user's 2 is removed so that the machine value decides this pair. Its six bytes do not
    // fit a four-byte read, and the chain ends there, although the two narrower pairs of 3121
    // would both restrict.
    deletePolicy(kHkeyCurrentUser, dt, all);
    // Starts at 0, the opposite of the expected verdict, so a value left unwritten would show.
    uint32_t verdict = 0;
    EXPECT_EQ(hlx::admin::restrictionTable(&verdict, 3121, 0), 234u);
    EXPECT_EQ(verdict, 1u);
    EXPECT_EQ(isPolicyAllowed(3121), 1u);

    // Machine value 1 on the broadest pair restricts every upload id.
    setPolicyWord(kHkeyLocalMachine, dt, all, 1);
    // These ids have the broadest pair in their chains. The ids in the next loop do not, so the
    // same machine value leaves them allowed.
    for (uint32_t id : {3101u, 3111u, 3121u, 3131u, 3211u, 3251u, 4201u}) EXPECT_EQ(isPolicyAllowed(id), 0u) << id;
    for (uint32_t id : {3001u, 3011u, 4202u, 3801u}) EXPECT_EQ(isPolicyAllowed(id), 1u) << id;
}

TEST_F(Restrictions, SystemWideFlagReadsTheGlobalSystemInformationTree) {
    // With the flag 1 the category is looked up below "Global System Information". The ordinary
    // Emulator category stays empty, so the same id remains allowed when the flag is 0.
    setPolicyWord(kHkeyLocalMachine, u"Global System Information\\Emulator", kEmulator, 1);
    uint32_t verdict = 1;
    EXPECT_EQ(hlx::admin::restrictionTable(&verdict, 3801, 1), 0u);
    EXPECT_EQ(verdict, 0u);
    EXPECT_EQ(isPolicyAllowed(3801), 1u) << "the policy test passes the flag 0";
}

TEST_F(Restrictions, IdsWithoutAChainAreAllowedByPolicy) {
    // An unrelated restriction is in force, which shows that an id without a chain does not slip
    // into the chain of another row.
    setPolicyWord(kHkeyLocalMachine, u"Emulator", kEmulator, 1);
    for (uint32_t id : {0u, 1u, 2u, 3402u, 3701u, 4101u, 99999u}) {
        uint32_t verdict = 0;
        EXPECT_EQ(hlx::admin::restrictionTable(&verdict, id, 0), 0u) << id;
        EXPECT_EQ(verdict, 1u) << id;
        EXPECT_EQ(isPolicyAllowed(id), 1u) << id;
    }
}

TEST_F(Restrictions, QuietCheckLogsAPolicyDenialAndNothingWhenAllowed) {
    EXPECT_EQ(checkRestrictionQuiet(3801), 1u);
    EXPECT_TRUE(gMessages.empty());

    // The user value 0 restricts by itself. The denial is logged once, with message 1700 and the
    // number of the function's display name as its first insert.
    setPolicyWord(kHkeyCurrentUser, u"Emulator", kEmulator, 0);
    EXPECT_EQ(checkRestrictionQuiet(3801), 0u);
    ASSERT_EQ(gMessages.size(), 1u);
    const FailureMessage& m = gMessages[0];
    EXPECT_EQ(m.component, "Administration");
    EXPECT_EQ(m.library, "hlxcomsg.dll");
    EXPECT_EQ(m.number, 1700u);
    EXPECT_EQ(m.messageClass, 0u);
    EXPECT_TRUE(m.hasInsert[0]);
    EXPECT_EQ(m.insertNumbers[0], 1758u) << "the emulator's display name";
    EXPECT_EQ(m.errorObject, nullptr);
}

// The host's registration: a value named by the identifier under "Function Usage" of the
// environment-level policy tree, non-zero meaning denied.
void setFunctionUsage(const char16_t* identifier, uint32_t denied) {
    HKEY key = 0;
    ASSERT_EQ(regCreateKeyExW(kHkeyEnvironmentPolicies, policy::kFunctionUsageKey, u"", 0, reg::kAllAccess, nullptr,
                              &key, nullptr),
              0u);
    // Only the low byte of the argument is stored, so a value of 256 would be written as 0 and
    // would not deny.
    const uint8_t data[4] = {static_cast<uint8_t>(denied), 0, 0, 0};
    ASSERT_EQ(regSetValueExW(key, identifier, reg::kDword, data, 4), 0u);
    regCloseKey(key);
}

// An administrator's mandate at the environment level, or in the registry's Mandates tree.
void setMandate(HKEY root, const std::u16string& path, const char16_t* name, uint32_t value) {
    HKEY key = 0;
    ASSERT_EQ(regCreateKeyExW(root, path.c_str(), u"", 0, reg::kAllAccess, nullptr, &key, nullptr), 0u);
    // As above, only the low byte is kept; the tests pass 0 and 1.
    const uint8_t data[4] = {static_cast<uint8_t>(value), 0, 0, 0};
    ASSERT_EQ(regSetValueExW(key, name, reg::kDword, data, 4), 0u);
    regCloseKey(key);
}

class FunctionUsage : public Restrictions {
protected:
    void TearDown() override {
        // The faults are set through a free function and do not belong to the fixture object, so
        // without this they would still apply in the next test.
        policy::clearFaultsForTesting();
        Restrictions::TearDown();
    }
};

TEST_F(FunctionUsage, HostRegistrationDeniesBeforeAnyPolicyIsRead) {
    EXPECT_EQ(checkRestrictionQuiet(3801), 1u);
    // The allowed check asks the host once and records that query with its result.
    ASSERT_EQ(gTraces.size(), 1u);
    EXPECT_EQ(gTraces[0], "Configuration: isAllowed f=QVYR_KR3_CTL_TERMIX_EMUL rc=0");

    gTraces.clear();
    setFunctionUsage(u"QVYR_KR3_CTL_TERMIX_EMUL", 1);
    EXPECT_EQ(checkRestrictionQuiet(3801), 0u);
    // Loading the denial's texts may trace (the language path); the check itself does not.
    for (const std::string& trace : gTraces) EXPECT_EQ(trace.rfind("Configuration:", 0), std::string::npos) << trace;
    ASSERT_EQ(gMessages.size(), 1u);
    // 1703 reports a denial by the host's registration, while 1700 reports one by policy. The
    // number tells the two apart, and isPolicyAllowed below ignores the registration.
    EXPECT_EQ(gMessages[0].number, 1703u);
    EXPECT_EQ(gMessages[0].insertNumbers[0], 1758u);
    EXPECT_EQ(gMessages[0].component, "Administration");
    EXPECT_EQ(isPolicyAllowed(3801), 1u) << "the policy alone allows it";
}

TEST_F(FunctionUsage, QueryStatusesInTheSecurityRangeDenyAndOthersDoNot) {
    struct Row {
        uint32_t status;
        uint32_t verdict;
    };
    // The denying range runs from 8000 to 8299 inclusive; the rows 7999 and 8300 lie just outside
    // it. Any other failure, such as 5, leaves the function allowed.
    for (const Row& row : {Row{8000, 0}, Row{8299, 0}, Row{8001, 0}, Row{7999, 1}, Row{8300, 1}, Row{5, 1}}) {
        policy::Faults faults;
        faults.functionUsageCode = row.status;
        policy::setFaultsForTesting(faults);
        gMessages.clear();
        gTraces.clear();
        EXPECT_EQ(hlx::admin::isAllowed(3101), row.verdict) << row.status;
        // Counted before checkRestrictionQuiet runs, because that call asks the host again and may
        // add to the list.
        ASSERT_EQ(gTraces.size(), 1u) << "a failed query is traced";
        EXPECT_EQ(gTraces[0], "Configuration: isAllowed f=QVYR_KR3_CTL_DUPLD rc=" + std::to_string(row.status));
        EXPECT_EQ(checkRestrictionQuiet(3101), row.verdict);
        // Two calls precede this line but a denial leaves one message, so isAllowed itself reports
        // nothing.
        EXPECT_EQ(gMessages.size(), row.verdict == 0 ? 1u : 0u);
        if (!gMessages.empty()) {
            EXPECT_EQ(gMessages[0].number, 1703u);
        }
    }
    // An allowing query leaves the decision to the policy, which is then reported with 1700.
    policy::Faults faults;
    // Status 5 does not deny, so the check goes on to the policy, and the message is 1700 this
    // time.
    faults.functionUsageCode = 5;
    policy::setFaultsForTesting(faults);
    setPolicyWord(kHkeyLocalMachine, u"Data Transfer", u"Prevent all Data Transfer uploads", 1);
    gMessages.clear();
    EXPECT_EQ(checkRestrictionQuiet(3101), 0u);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].number, 1700u);
    EXPECT_EQ(gMessages[0].insertNumbers[0], 1747u);
}

TEST_F(FunctionUsage, IdOutsideTheTableAsksWithTheEmptyIdentifierAndIsNamedByTheDefault) {
    // An id without a row is still put to the host, with an empty identifier in the trace, and is
    // allowed unless the host answers with a denial.
    EXPECT_EQ(checkRestrictionQuiet(12345), 1u);
    ASSERT_EQ(gTraces.size(), 1u);
    EXPECT_EQ(gTraces[0], "Configuration: isAllowed f= rc=0");
    setFunctionUsage(u"", 1);  // the key's default value answers the empty identifier
    EXPECT_EQ(checkRestrictionQuiet(12345), 0u);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].number, 1703u);
    EXPECT_EQ(gMessages[0].insertNumbers[0], 1740u);
}

TEST_F(FunctionUsage, ConfigurationValuesCountOnlyAsEnvironmentLevelMandates) {
    struct Row {
        uint32_t id;
        const char16_t* key;
        const char16_t* value;
    };
    const Row rows[] = {{3402, u"Security", u"PasswordCaching"},
                        {3602, u"Environments", u"Allow Add Env"},
                        {3603, u"Environments", u"Allow Add Con"}};
    for (const Row& row : rows) {
        // Narrows the ASCII value name, because the trace records it as the function identifier.
        const std::string valueName(row.value, row.value + std::char_traits<char16_t>::length(row.value));
        gTraces.clear();
        EXPECT_EQ(hlx::admin::isAllowed(row.id), 1u) << row.id << ": no mandate, the default 1";
        ASSERT_EQ(gTraces.size(), 1u);
        EXPECT_EQ(gTraces[0], "Configuration: isAllowed f=" + valueName + " rc=0");

        // A mandate in the registry's Mandates tree, or a configured value, does not count.
        setMandate(kHkeyCurrentUser, std::u16string(u"Software\\Policies\\VYR\\Velmora Quenda\\Mandates\\") + row.key,
                   row.value, 0);
        setMandate(kHkeyCurrentUser, std::u16string(u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\") + row.key,
                   row.value, 0);
        EXPECT_EQ(hlx::admin::isAllowed(row.id), 1u) << row.id;

        setMandate(kHkeyEnvironmentPolicies, std::u16string(u"Mandates\\") + row.key, row.value, 0);
        gMessages.clear();
        EXPECT_EQ(checkRestrictionQuiet(row.id), 0u) << row.id;
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_EQ(gMessages[0].number, 1703u);
        // Id 3402 is reported under the name number 1740, the one used for ids outside the table;
        // the other two share 1788.
        EXPECT_EQ(gMessages[0].insertNumbers[0], row.id == 3402 ? 1740u : 1788u);

        // Changing the mandate from 0 to 1 lifts the denial again, so its value counts and not
        // merely its presence.
        setMandate(kHkeyEnvironmentPolicies, std::u16string(u"Mandates\\") + row.key, row.value, 1);
        EXPECT_EQ(hlx::admin::isAllowed(row.id), 1u) << row.id;
    }
    // 3602 and 3603 have a policy chain besides; 3402 has none.
    setPolicyWord(kHkeyLocalMachine, u"Communications", u"Prevent changes to environment list", 1);
    EXPECT_EQ(checkRestrictionQuiet(3602), 0u);
    EXPECT_EQ(gMessages.back().number, 1700u);
    EXPECT_EQ(checkRestrictionQuiet(3402), 1u);
}

TEST(RestrictionTable, EveryDisplayNameAndDenialMessageHasItsText) {
    // The first entry with this library and number decides, and its insert count has to match too.
    // The denial messages take one insert, the display name; the names themselves take none.
    auto registered = [](uint32_t number, uint32_t inserts) {
        for (const MessageNumberUse& use : messageNumbersInUse()) {
            if (use.library == "hlxcomsg.dll" && use.number == number) return use.inserts == inserts;
        }
        return false;
    };
    EXPECT_TRUE(registered(1700, 1));
    EXPECT_TRUE(registered(1703, 1));
    EXPECT_TRUE(registered(hlx::admin::kDefaultNameMessage, 0));
    for (const hlx::admin::RestrictionRow& row : hlx::admin::restrictionRows()) {
        EXPECT_TRUE(registered(row.nameMessage, 0)) << row.id;
        // Three is the longest chain a row may have, as with the three upload pairs of 3121.
        EXPECT_LE(row.chainLength, 3u);
        // A row may name a configuration value or a function usage identifier, or neither, but not
        // both.
        EXPECT_TRUE(row.configKey == nullptr || row.functionUsage == nullptr) << row.id;
    }
}

}  // namespace
