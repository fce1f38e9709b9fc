// The stand-in of the sibling policy library, reached by ordinal as the library's code reaches it.
#include "os/policy_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/code_pages.h"
#include "os/module.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
namespace policy = hlx::os::policy;
namespace err = hlx::os::err;

// Casts the address found for an ordinal to the given function type. Nothing checks that the two
// belong together, so the caller has to pair them correctly, and an ordinal without an entry gives
// null.
template <typename Call>
Call proc(uint32_t ordinal) {
    return reinterpret_cast<Call>(const_cast<void*>(getProcAddressByOrdinal("HLXUNPLS.DLL", ordinal)));
}

// Gives each test one environment, E1, whose Mandates key holds two subkeys, a string value and a
// number value. The tests read them back through the ordinals.
class PolicyLibrary : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        // The base fixture is set up before the first registry write and, in TearDown(), taken
        // down last.
        TestRoot::SetUp();
        // The machine's owner writes the environment-level trees.
        for (const char16_t* path : {u"Mandates\\Environments\\E1\\Mandates\\Beta", u"Mandates\\Environments\\E1\\Mandates\\alpha"}) {
            HKEY key = 0;
            ASSERT_EQ(regCreateKeyExW(kHkeyEnvironmentPolicies, path, u"PexilRegTree_Key", 0, reg::kAllAccess, nullptr,
                                      &key, nullptr),
                      0u);
            regCloseKey(key);
        }
        HKEY key = 0;
        ASSERT_EQ(regOpenKeyExW(kHkeyEnvironmentPolicies, u"Mandates\\Environments\\E1\\Mandates", 0, reg::kSetValue,
                                &key),
                  0u);
        const char16_t text[] = u"caf\u00E9";
        // The size is in bytes and includes the terminator: five 16-bit units, 10 bytes. The wide
        // query reports the same number later.
        ASSERT_EQ(regSetValueExW(key, u"Text", reg::kSz, reinterpret_cast<const uint8_t*>(text), sizeof text), 0u);
        // A DWORD of 1, written out in little-endian order.
        const uint8_t one[4] = {1, 0, 0, 0};
        ASSERT_EQ(regSetValueExW(key, u"Number", reg::kDword, one, 4), 0u);
        regCloseKey(key);
    }
    void TearDown() override {
        // Faults outlast the test that sets them, so they are cleared here to keep them from
        // reaching the next one.
        policy::clearFaultsForTesting();
        TestRoot::TearDown();
    }
};

TEST_F(PolicyLibrary, EveryOrdinalIsThere) {
    for (uint32_t ordinal : {1u, 2u, 3u, 4u, 5u, 52u, 53u, 55u}) {
        EXPECT_NE(getProcAddressByOrdinal(policy::kModuleName, ordinal), nullptr) << ordinal;
    }
    EXPECT_EQ(getProcAddressByOrdinal(policy::kModuleName, 6), nullptr);
}

TEST_F(PolicyLibrary, OpensEnumeratesQueriesAndCloses) {
    auto open = proc<policy::OpenCall>(policy::kOpenOrdinal);
    auto enumerate = proc<policy::EnumerateCall>(policy::kEnumerateOrdinal);
    auto query = proc<policy::QueryCall>(policy::kQueryOrdinal);
    auto close = proc<policy::CloseCall>(policy::kCloseOrdinal);
    uint32_t handle = 0;
    // 0x80000002 is the local machine root of the registry, a valid root elsewhere but not for
    // this call.
    EXPECT_EQ(open(0x80000002u, "Mandates", &handle), err::kInvalidHandle);  // only the policy root
    EXPECT_EQ(open(policy::kEnvironmentRoot, "Mandates\\Environments\\Nope", &handle), err::kFileNotFound);
    ASSERT_EQ(open(policy::kEnvironmentRoot, "Mandates\\Environments\\E1\\Mandates", &handle), 0u);
    std::vector<std::string> names;
    uint32_t rc = 0;
    for (uint32_t i = 0;; ++i) {
        char name[1025];
        // On input this is the room in the buffer, on return the length of the name without its
        // terminator, so it must be set again for each call.
        uint32_t capacity = 1025;
        rc = enumerate(handle, i, name, &capacity);
        if (rc != 0) break;
        names.emplace_back(name, capacity);
    }
    // The loop stops at the first code other than 0, so this tells a proper end of the list from a
    // failure halfway.
    EXPECT_EQ(rc, err::kNoMoreItems);
    // The order ignores case and does not follow creation: Beta was created first, and by byte
    // value 'B' would come before 'a'.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta"}));
    char small[3];
    uint32_t capacity = 3;
    // "alpha" needs 6 bytes with its terminator, so 3 are too few.
    EXPECT_EQ(enumerate(handle, 0, small, &capacity), err::kMoreData);
    uint32_t type = 0;
    uint32_t size = 0;
    // A null buffer asks for the type and the size alone. The size is that of the converted text,
    // and the next call passes it back as the room available.
    ASSERT_EQ(query(handle, "Text", &type, nullptr, &size), 0u);
    EXPECT_EQ(type, reg::kSz);
    EXPECT_EQ(size, 5u);  // "café" and its terminator in 1252
    char text[16];
    ASSERT_EQ(query(handle, "Text", &type, reinterpret_cast<uint8_t*>(text), &size), 0u);
    EXPECT_EQ(std::string(text, size), std::string("caf\xE9", 4) + '\0');
    EXPECT_EQ(query(handle, "Missing", &type, nullptr, &size), err::kFileNotFound);
    // The tree is read-only through the library's handles.
    const uint8_t one[4] = {1, 0, 0, 0};
    // The handle also works as an ordinary registry key, and the refusal shows that it was opened
    // without the right to write.
    EXPECT_EQ(regSetValueExW(handle, u"Number", reg::kDword, one, 4), err::kAccessDenied);
    EXPECT_EQ(close(handle), 0u);
}

TEST_F(PolicyLibrary, WideFormsReadTheSameTree) {
    auto open = proc<policy::OpenWideCall>(policy::kOpenWideOrdinal);
    auto enumerate = proc<policy::EnumerateWideCall>(policy::kEnumerateWideOrdinal);
    auto query = proc<policy::QueryWideCall>(policy::kQueryWideOrdinal);
    uint32_t handle = 0;
    // The path is written in a different case from the one used at creation and must still be
    // found.
    ASSERT_EQ(open(policy::kEnvironmentRoot, u"mandates\\environments\\e1\\MANDATES", &handle), 0u);
    char16_t name[1025];
    uint32_t capacity = 1025;
    ASSERT_EQ(enumerate(handle, 1, name, &capacity), 0u);
    EXPECT_EQ(std::u16string(name, capacity), u"Beta");
    uint32_t type = 0;
    uint8_t data[4] = {};
    uint32_t size = 4;
    ASSERT_EQ(query(handle, u"Number", &type, data, &size), 0u);
    EXPECT_EQ(type, reg::kDword);
    EXPECT_EQ(data[0], 1);
    size = 2;
    // Two bytes are too few for the text, and the call reports the 10 bytes that it needs.
    EXPECT_EQ(query(handle, u"Text", &type, data, &size), err::kMoreData);
    EXPECT_EQ(size, 10u);
    regCloseKey(handle);
}

TEST_F(PolicyLibrary, FaultsReplaceTheResults) {
    auto open = proc<policy::OpenCall>(policy::kOpenOrdinal);
    auto enumerate = proc<policy::EnumerateCall>(policy::kEnumerateOrdinal);
    auto query = proc<policy::QueryCall>(policy::kQueryOrdinal);
    policy::Faults faults;
    // The index counts from 0, so the first subkey is still delivered. Index 1 would be Beta,
    // which exists, so the failure below can come just from the fault.
    faults.enumerationFailsAt = 1;
    faults.enumerationCode = err::kAccessDenied;
    faults.queryCode = err::kMoreData;
    policy::setFaultsForTesting(faults);
    uint32_t handle = 0;
    ASSERT_EQ(open(policy::kEnvironmentRoot, "Mandates\\Environments\\E1\\Mandates", &handle), 0u);
    char name[1025];
    uint32_t capacity = 1025;
    EXPECT_EQ(enumerate(handle, 0, name, &capacity), 0u);
    capacity = 1025;
    EXPECT_EQ(enumerate(handle, 1, name, &capacity), err::kAccessDenied);
    // Arbitrary starting values, so that a write to either output would be noticed.
    uint32_t type = 77;
    uint32_t size = 9;
    EXPECT_EQ(query(handle, "Number", &type, nullptr, &size), err::kMoreData);
    EXPECT_EQ(type, 77u);  // outputs untouched
    EXPECT_EQ(size, 9u);
    regCloseKey(handle);
    // Starting from a fresh set drops the enumeration and query faults, which leaves the open
    // fault alone in force.
    faults = policy::Faults{};
    faults.openCode = err::kAccessDenied;
    policy::setFaultsForTesting(faults);
    EXPECT_EQ(open(policy::kEnvironmentRoot, "Mandates", &handle), err::kAccessDenied);
}

TEST_F(PolicyLibrary, FunctionUsageReadsTheRegistrations) {
    auto usage = proc<policy::FunctionUsageCall>(policy::kFunctionUsageOrdinal);
    uint32_t denied = 0;
    // The key with the registrations does not exist yet, and that counts as success with nothing
    // denied.
    EXPECT_EQ(usage("QVYR_KR3_CTL_DUPLD", &denied), 0u);  // no registrations at all
    EXPECT_EQ(denied, 0u);
    HKEY key = 0;
    ASSERT_EQ(regCreateKeyExW(kHkeyEnvironmentPolicies, policy::kFunctionUsageKey, u"PexilRegTree_Key", 0,
                              reg::kAllAccess, nullptr, &key, nullptr),
              0u);
    const uint8_t yes[4] = {1, 0, 0, 0};
    const uint8_t no[4] = {0, 0, 0, 0};
    ASSERT_EQ(regSetValueExW(key, u"QVYR_KR3_CTL_DUPLD", reg::kDword, yes, 4), 0u);
    ASSERT_EQ(regSetValueExW(key, u"QVYR_KR3_CTL_ODBC", reg::kDword, no, 4), 0u);
    // Neither the type nor the length fits a DWORD, so asking about this name gives an error
    // instead of an answer.
    ASSERT_EQ(regSetValueExW(key, u"QVYR_KR3_CTL_BAD", reg::kBinary, yes, 2), 0u);
    regCloseKey(key);
    EXPECT_EQ(usage("QVYR_KR3_CTL_DUPLD", &denied), 0u);
    EXPECT_EQ(denied, 1u);
    denied = 0;
    // The name is registered in upper case and found in lower case. Its value 0 means that it is
    // not denied.
    EXPECT_EQ(usage("qvyr_kr3_ctl_odbc", &denied), 0u);
    EXPECT_EQ(denied, 0u);
    EXPECT_EQ(usage("QVYR_KR3_CTL_OTHER", &denied), 0u);
    EXPECT_EQ(usage("QVYR_KR3_CTL_BAD", &denied), err::kInvalidData);
    EXPECT_EQ(usage(nullptr, &denied), err::kInvalidParameter);
    policy::Faults faults;
    faults.functionUsageCode = 8003;
    policy::setFaultsForTesting(faults);
    // The fault overrides a registration that was answered with success a moment ago, and its code
    // is returned unchanged.
    EXPECT_EQ(usage("QVYR_KR3_CTL_DUPLD", &denied), 8003u);
}

}  // namespace
