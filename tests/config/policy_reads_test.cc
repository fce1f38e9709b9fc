// The policy reads through the sibling policy library (its stand-in, with its fault injection).
#include "config/policy_reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/registry_primitives.h"
#include "os/policy_library.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
namespace policy = hlx::os::policy;
namespace err = hlx::os::err;

const char16_t kTree[] = u"Mandates\\Environments\\Home\\Mandates";
const PiString kPath = "Mandates\\Environments\\Home\\Mandates";

// Stores type and bytes exactly as given, so the tests can plant an empty text or a value of the
// wrong type. The key is closed even when the write fails, because the last test expects no handle
// to be left open.
uint32_t putRaw(const std::u16string& path, const char16_t* name, uint32_t type, const std::string& bytes) {
    HKEY key = 0;
    uint32_t rc = regCreateKeyExW(kHkeyEnvironmentPolicies, path.c_str(), u"PexilRegTree_Key", 0, reg::kAllAccess,
                                  nullptr, &key, nullptr);
    if (rc != 0) return rc;
    rc = regSetValueExW(key, name, type, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    regCloseKey(key);
    return rc;
}

class PolicyReads : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        // The explicit length 6 is needed because the literal contains zero bytes: o, k and a
        // terminator, each as a two-byte unit.
        ASSERT_EQ(putRaw(kTree, u"Text", reg::kSz, std::string("o\0k\0\0\0", 6)), 0u);
        ASSERT_EQ(putRaw(kTree, u"Empty", reg::kSz, ""), 0u);
        ASSERT_EQ(putRaw(kTree, u"Number", reg::kDword, std::string("\x2A\0\0\0", 4)), 0u);
        ASSERT_EQ(putRaw(kTree, u"Blob", reg::kBinary, std::string(3000, 'b')), 0u);
        // Writing a value creates the child key. The listings below expect the names in this order
        // and with this spelling.
        for (const char16_t* child : {u"\\Communication", u"\\SYS1", u"\\sys2"}) {
            ASSERT_EQ(putRaw(std::u16string(kTree) + child, u"x", reg::kDword, std::string(4, '\0')), 0u);
        }
    }
    // Clears the faults even when a test stops at a failed assertion, so that they cannot reach
    // the next one.
    void TearDown() override {
        policy::clearFaultsForTesting();
        TestRoot::TearDown();
    }
};

TEST_F(PolicyReads, StringsAreEmptiedFirstAndAnEmptyValueIsAnEmptyText) {
    struct Case {
        const char* name;
        uint32_t rc;
        const char* text;
    } cases[] = {
        {"Text", 0, "ok"},
        {"Empty", 0, ""},          // the registry twin gives 8999 here
        {"Number", 8999, ""},
        {"Missing", err::kFileNotFound, ""},
    };
    for (const Case& c : cases) {
        // Starts filled, so an empty result after a failure proves that the read cleared it.
        PiString out = "previous";
        EXPECT_EQ(policyGetString(kPath, c.name, out), c.rc) << c.name;
        EXPECT_EQ(out, c.text) << c.name;
        PiWString wide = u"previous";
        PiWString name(std::u16string(c.name, c.name + std::char_traits<char>::length(c.name)));
        EXPECT_EQ(policyGetStringW(PiWString(kTree), name, wide), c.rc) << c.name;
        EXPECT_EQ(wide, PiString(c.text).toWide()) << c.name;
    }
    PiString out = "previous";
    EXPECT_EQ(policyGetString("Mandates\\Environments\\Nope", "Text", out), err::kFileNotFound);
    EXPECT_TRUE(out.empty());
}

TEST_F(PolicyReads, NumbersAndBinaryData) {
    uint32_t n = 0;
    EXPECT_EQ(policyGetDword(kPath, "Number", &n), 0u);
    EXPECT_EQ(n, 42u);
    // Unlike a text, a number is left alone when the read fails, so 7 must survive.
    n = 7;
    EXPECT_EQ(policyGetDword(kPath, "Text", &n), 8999u);
    EXPECT_EQ(n, 7u);
    std::vector<uint8_t> buffer(3000);
    uint32_t length = 3000;
    EXPECT_EQ(policyGetBinary(kPath, "Blob", buffer.data(), &length), 0u);
    EXPECT_EQ(length, 3000u);
    EXPECT_EQ(buffer[2999], 'b');
    // The 0xAA filling shows that nothing is copied to the start of a buffer that is too small.
    // The length stays 100 and does not report the 3000 needed.
    std::vector<uint8_t> small(100, 0xAA);
    length = 100;
    EXPECT_EQ(policyGetBinary(kPath, "Blob", small.data(), &length), err::kMoreData);
    EXPECT_EQ(small[0], 0xAA);
    EXPECT_EQ(length, 100u);
    EXPECT_EQ(policyGetBinaryW(PiWString(kTree), PiWString(u"Number"), buffer.data(), &length), 8999u);
}

TEST_F(PolicyReads, KeyExistenceAndValueInfoIgnoreTheScope) {
    EXPECT_EQ(policyKeyExists(0, kPath), 1u);
    EXPECT_EQ(policyKeyExists(3, kPath + "\\SYS1"), 1u);
    EXPECT_EQ(policyKeyExistsW(1, PiWString(u"Suggestions")), 0u);
    uint32_t type = 0, size = 0;
    EXPECT_EQ(policyQueryValueInfo(2, kPath, "Blob", &type, &size), 0u);
    EXPECT_EQ(type, reg::kBinary);
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(policyQueryValueInfoW(0, PiWString(kTree), PiWString(u"Text"), &type, &size), 0u);
    // The size counts stored bytes, terminator included: three units of two bytes.
    EXPECT_EQ(size, 6u);
}

TEST_F(PolicyReads, SubKeyNamesMergeAndAFailedListingKeepsWhatItHad) {
    // The name already in the list wins: SYS1 in the tree matches sys1 without regard to case and
    // is not added again.
    std::vector<PiString> list{"sys1"};
    EXPECT_EQ(policyAddSubKeyNames(list, kPath), 0u);
    EXPECT_EQ(list, (std::vector<PiString>{"sys1", "Communication", "sys2"}));
    policy::Faults faults;
    // Counted from 0, so Communication and SYS1 are delivered before the third step fails.
    faults.enumerationFailsAt = 2;
    faults.enumerationCode = err::kAccessDenied;
    policy::setFaultsForTesting(faults);
    std::vector<PiWString> wide;
    EXPECT_EQ(policyGetSubKeyNamesW(wide, PiWString(kTree)), err::kAccessDenied);
    EXPECT_EQ(wide, (std::vector<PiWString>{u"Communication", u"SYS1"}));
    // The fault is still set, but the missing key is reported first. The Get form empties the list
    // it is given, whereas the Add form above kept sys1.
    EXPECT_EQ(policyGetSubKeyNames(list, "Mandates\\Environments\\Nope"), err::kFileNotFound);
    EXPECT_TRUE(list.empty());
}

TEST_F(PolicyReads, TheLibrarysQueryFailureIsTheResult) {
    policy::Faults faults;
    faults.queryCode = err::kMoreData;
    policy::setFaultsForTesting(faults);
    PiString out = "previous";
    EXPECT_EQ(policyGetString(kPath, "Text", out), err::kMoreData);
    EXPECT_TRUE(out.empty());
    uint32_t n = 9;
    EXPECT_EQ(policyGetDword(kPath, "Number", &n), err::kMoreData);
    EXPECT_EQ(n, 9u);
    faults.queryCode = err::kAccessDenied;  // another code: passed on as well, before any type test
    policy::setFaultsForTesting(faults);
    EXPECT_EQ(policyGetDword(kPath, "Text", &n), err::kAccessDenied);
    // Drops the query fault so that only the failing open is at work. The existence test does not
    // pass the code on and answers 0.
    faults = policy::Faults{};
    faults.openCode = err::kAccessDenied;
    policy::setFaultsForTesting(faults);
    EXPECT_EQ(policyKeyExists(0, kPath), 0u);
    EXPECT_EQ(registryOpenHandleCount(), 0u);  // every key the reads opened was closed
}

}  // namespace
