// The registry primitives over the registry stand-in, in both forms where they differ by width.
#include "config/registry_primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/pi_reg_tree.h"
#include "os/registry_mounts.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
namespace err = hlx::os::err;

// The tests of volatile keys build below this path. They make its Volatile branch with persistence
// 0 and write everything else under it with persistence 1.
const PiString kBase = "Software\\VYR\\Velmora Quenda\\CurrentVersion";

// Text helpers of each form, so that one test body serves both.
template <typename Text>
struct Form;

// Narrow form: each helper passes its arguments unchanged and in the same order to the primitive
// without the W suffix, so a test body sees that primitive's own return code.
template <>
struct Form<PiString> {
    static PiString text(const char* ascii) { return PiString(ascii); }
    static PiString repeat(size_t n, char c) { return PiString(std::string(n, c)); }
    static constexpr uint32_t kUnit = 1;
    static uint32_t getString(int32_t s, const PiString& p, const PiString& n, PiString& o) { return regGetString(s, p, n, o); }
    static uint32_t setString(int32_t s, const PiString& p, const PiString& n, const PiString& t, int32_t k) {
        return regSetString(s, p, n, t, k);
    }
    static uint32_t addNames(std::vector<PiString>& l, int32_t s, const PiString& p) { return regAddSubKeyNames(l, s, p); }
    static uint32_t getNames(std::vector<PiString>& l, int32_t s, const PiString& p) { return regGetSubKeyNames(l, s, p); }
    static uint32_t copy(int32_t a, const PiString& p, int32_t b, const PiString& q, int32_t k) {
        return copyKeyAndSubKeys(a, p, b, q, k);
    }
    static uint32_t remove(int32_t s, const PiString& p) { return removeKeyAndSubKeys(s, p); }
    static uint32_t force(int32_t s, const PiString& p, int32_t k) { return forceKeyExistence(s, p, k); }
    static uint32_t exists(int32_t s, const PiString& p) { return regKeyExists(s, p); }
};

// Wide form: the same helper names lead to the W primitives. A typed test that passes for one form
// and fails for the other therefore points at a difference between the two sets of primitives, not
// at the test body.
template <>
struct Form<PiWString> {
    // The iterator pair turns each char into one UTF-16 unit, which is right for ASCII only. A
    // byte above 0x7F would need a real code page conversion and could even be sign-extended here.
    static PiWString text(const char* ascii) { return PiWString(std::u16string(ascii, ascii + std::char_traits<char>::length(ascii))); }
    static PiWString repeat(size_t n, char c) { return PiWString(std::u16string(n, static_cast<char16_t>(c))); }
    static constexpr uint32_t kUnit = 2;
    static uint32_t getString(int32_t s, const PiWString& p, const PiWString& n, PiWString& o) {
        return regGetStringW(s, p, n, o);
    }
    static uint32_t setString(int32_t s, const PiWString& p, const PiWString& n, const PiWString& t, int32_t k) {
        return regSetStringW(s, p, n, t, k);
    }
    static uint32_t addNames(std::vector<PiWString>& l, int32_t s, const PiWString& p) {
        return regAddSubKeyNamesW(l, s, p);
    }
    static uint32_t getNames(std::vector<PiWString>& l, int32_t s, const PiWString& p) {
        return regGetSubKeyNamesW(l, s, p);
    }
    static uint32_t copy(int32_t a, const PiWString& p, int32_t b, const PiWString& q, int32_t k) {
        return copyKeyAndSubKeysW(a, p, b, q, k);
    }
    static uint32_t remove(int32_t s, const PiWString& p) { return removeKeyAndSubKeysW(s, p); }
    static uint32_t force(int32_t s, const PiWString& p, int32_t k) { return forceKeyExistenceW(s, p, k); }
    static uint32_t exists(int32_t s, const PiWString& p) { return regKeyExistsW(s, p); }
};

// Writes raw bytes through the stand-in (for values the primitives would not write).
uint32_t putRaw(HKEY root, const std::u16string& path, const char16_t* name, uint32_t type, const std::string& bytes) {
    // The key is created when it is absent, and the bytes are stored exactly as given. No
    // terminator is added, so a caller that wants a terminated string has to include the two zero
    // bytes itself.
    HKEY key = 0;
    uint32_t rc = regCreateKeyExW(root, path.c_str(), u"PexilRegTree_Key", 0, reg::kSetValue, nullptr, &key, nullptr);
    if (rc != 0) return rc;
    rc = regSetValueExW(key, name, type, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    // The close result is dropped on purpose of the return value: rc still holds the write's own
    // code, which is what callers assert on.
    regCloseKey(key);
    return rc;
}

// One unit per byte, so this suits ASCII text only, such as the scope numbers it is used for.
std::u16string wide(const PiString& text) { return std::u16string(text.begin(), text.end()); }

// The body never uses Text. The parameter only gives each instantiation its TypeParam, from which
// the tests choose their Form.
template <typename Text>
class RegistryPrimitivesBothForms : public hlx::test::TestRoot {};

using Forms = ::testing::Types<PiString, PiWString>;
// Each TYPED_TEST below runs once for PiString and once for PiWString.
TYPED_TEST_SUITE(RegistryPrimitivesBothForms, Forms);

// The limit is on the text without its terminator: 2,048 characters make 2,049 stored units and
// are read, while 2,049 characters make 2,050 and are refused. The limit belongs to the read; the
// write of the longer text succeeds.
TYPED_TEST(RegistryPrimitivesBothForms, StringReadsTakeUpTo2048UnitsAndTheirTerminator) {
    using F = Form<TypeParam>;
    TypeParam path = F::text("Software\\Limits");
    ASSERT_EQ(F::setString(0, path, F::text("fits"), F::repeat(2048, 'x'), 1), 0u);
    ASSERT_EQ(F::setString(0, path, F::text("long"), F::repeat(2049, 'x'), 1), 0u);
    TypeParam out = F::text("before");
    EXPECT_EQ(F::getString(0, path, F::text("fits"), out), 0u);
    EXPECT_EQ(out, F::repeat(2048, 'x'));
    // The first read has replaced the text, so the marker is set again. It must survive the next
    // call, because a read that fails with kMoreData leaves the output alone.
    out = F::text("before");
    EXPECT_EQ(F::getString(0, path, F::text("long"), out), err::kMoreData);
    EXPECT_EQ(out, F::text("before"));
    // The write puts the terminator: (length + 1) units.
    uint32_t type = 0, size = 0;
    // Both queries run whichever form wrote the value, and both must agree with it. The wide query
    // counts UTF-16 bytes, 2,049 * 2 = 4,098, and the narrow one counts the converted text, 2,049
    // bytes.
    ASSERT_EQ(regQueryValueInfoW(0, PiWString(u"Software\\Limits"), PiWString(u"fits"), &type, &size), 0u);
    EXPECT_EQ(size, 2049u * 2);
    ASSERT_EQ(regQueryValueInfo(0, "Software\\Limits", "fits", &type, &size), 0u);
    EXPECT_EQ(size, 2049u);
}

TYPED_TEST(RegistryPrimitivesBothForms, StringReadsRefuseOtherTypesAndEmptyValues) {
    using F = Form<TypeParam>;
    std::u16string path = u"Software\\Types";
    ASSERT_EQ(putRaw(kHkeyCurrentUser, path, u"empty", reg::kSz, ""), 0u);
    // The explicit length 4 matters here: built from the literal alone, the string would end at
    // the first zero byte and the value would be one byte long.
    ASSERT_EQ(putRaw(kHkeyCurrentUser, path, u"number", reg::kDword, std::string("\x05\0\0\0", 4)), 0u);
    ASSERT_EQ(putRaw(kHkeyCurrentUser, path, u"expand", reg::kExpandSz, std::string("a\0\0\0", 4)), 0u);
    ASSERT_EQ(putRaw(kHkeyCurrentUser, path, u"terminator", reg::kSz, std::string(2, '\0')), 0u);
    // Wrong type and zero size share the code 8999, and an expandable string counts as a wrong
    // type too. Only a missing value passes on the registry's own code. In every one of these
    // cases the output keeps its old text.
    struct Case {
        const char* name;
        uint32_t rc;
    } cases[] = {{"empty", 8999}, {"number", 8999}, {"expand", 8999}, {"missing", err::kFileNotFound}};
    for (const Case& c : cases) {
        TypeParam out = F::text("kept");
        EXPECT_EQ(F::getString(0, F::text("Software\\Types"), F::text(c.name), out), c.rc) << c.name;
        EXPECT_EQ(out, F::text("kept")) << c.name;
    }
    // Two zero bytes are one UTF-16 terminator, so this is a valid string of length 0: the read
    // succeeds and clears the output. The value named "empty" holds no bytes at all and is
    // refused.
    TypeParam out = F::text("kept");
    EXPECT_EQ(F::getString(0, F::text("Software\\Types"), F::text("terminator"), out), 0u);  // a text that is empty
    EXPECT_TRUE(out.empty());
}

TYPED_TEST(RegistryPrimitivesBothForms, SubKeyNamesAreMergedWithoutRegardToCase) {
    using F = Form<TypeParam>;
    ASSERT_EQ(F::force(0, F::text("Software\\List\\ALPHA"), 1), 0u);
    ASSERT_EQ(F::force(0, F::text("Software\\List\\Beta"), 1), 0u);
    // The list already holds "Alpha" and the registry has "ALPHA". The merge treats them as the
    // same name, keeps the spelling that was in the list and appends only "Beta".
    std::vector<TypeParam> list{F::text("Alpha")};
    EXPECT_EQ(F::addNames(list, 0, F::text("Software\\List")), 0u);
    EXPECT_EQ(list, (std::vector<TypeParam>{F::text("Alpha"), F::text("Beta")}));
    // The two functions differ when the key is missing: adding leaves the caller's list as it was,
    // while getting empties it although the call fails.
    std::vector<TypeParam> kept{F::text("x")};
    EXPECT_EQ(F::addNames(kept, 0, F::text("Software\\Nope")), err::kFileNotFound);
    EXPECT_EQ(kept, std::vector<TypeParam>{F::text("x")});
    EXPECT_EQ(F::getNames(kept, 0, F::text("Software\\Nope")), err::kFileNotFound);
    EXPECT_TRUE(kept.empty());
    // Getting replaces the list instead of merging into it, so the registry's spelling "ALPHA"
    // takes the place of the caller's "Alpha".
    EXPECT_EQ(F::getNames(list, 0, F::text("Software\\List")), 0u);
    EXPECT_EQ(list, (std::vector<TypeParam>{F::text("ALPHA"), F::text("Beta")}));
}

TYPED_TEST(RegistryPrimitivesBothForms, TheTreeIsCopiedToEveryLevelWithTheClass) {
    using F = Form<TypeParam>;
    // Forcing the deepest path also makes the levels above it, so these three calls produce Src,
    // A, B, C, B2 and D.
    for (const char* path : {"Software\\Src\\A\\B\\C", "Software\\Src\\A\\B2", "Software\\Src\\D"}) {
        ASSERT_EQ(F::force(0, F::text(path), 1), 0u);
    }
    ASSERT_EQ(F::setString(0, F::text("Software\\Src\\A\\B\\C"), F::text("deep"), F::text("value"), 1), 0u);
    ASSERT_EQ(regSetDword(0, "Software\\Src", "top", 7, 1), 0u);
    // The target key has to exist before the copy. Without it the call returns kFileNotFound, and
    // the check after it shows that the target was not created on the way.
    EXPECT_EQ(F::copy(0, F::text("Software\\Src"), 0, F::text("Software\\Missing"), 1), err::kFileNotFound);
    EXPECT_EQ(F::exists(0, F::text("Software\\Missing")), 0u);
    ASSERT_EQ(F::force(0, F::text("Software\\Dst"), 1), 0u);
    ASSERT_EQ(F::copy(0, F::text("Software\\Src"), 0, F::text("Software\\Dst"), 1), 0u);
    TypeParam out;
    EXPECT_EQ(F::getString(0, F::text("Software\\Dst\\A\\B\\C"), F::text("deep"), out), 0u);
    EXPECT_EQ(out, F::text("value"));
    uint32_t top = 0;
    EXPECT_EQ(regGetDword(0, "Software\\Dst", "top", &top), 0u);
    EXPECT_EQ(top, 7u);
    // The class is read at each copied level, because a copy could carry it to the first level
    // only. Dst itself is left out: it was made by the force call above, not by the copy.
    for (const char16_t* path : {u"Software\\Dst\\A", u"Software\\Dst\\A\\B", u"Software\\Dst\\A\\B\\C", u"Software\\Dst\\D"}) {
        HKEY key = 0;
        ASSERT_EQ(regOpenKeyExW(kHkeyCurrentUser, path, 0, reg::kRead, &key), 0u);
        char16_t cls[32];
        // This goes in as the capacity of cls and comes out as the number of characters without
        // the terminator, here 16, which is why it can serve as the string's length below.
        uint32_t length = 32;
        EXPECT_EQ(regQueryInfoKeyW(key, cls, &length, nullptr), 0u);
        EXPECT_EQ(std::u16string(cls, length), u"PexilRegTree_Key");
        regCloseKey(key);
    }
}

TYPED_TEST(RegistryPrimitivesBothForms, TheTreeDeletionTakesEveryLevel) {
    using F = Form<TypeParam>;
    ASSERT_EQ(F::force(0, F::text("Software\\Gone\\A\\B\\C"), 1), 0u);
    ASSERT_EQ(F::force(0, F::text("Software\\Gone\\D"), 1), 0u);
    // An empty path names no key below the scope's root, so the removal refuses it with 1010. The
    // deep key is checked afterwards to show that nothing was deleted before the refusal.
    EXPECT_EQ(F::remove(0, F::text("")), 1010u);
    EXPECT_EQ(F::exists(0, F::text("Software\\Gone\\A\\B\\C")), 1u);
    EXPECT_EQ(F::remove(0, F::text("Software\\Gone")), 0u);
    EXPECT_EQ(F::exists(0, F::text("Software\\Gone")), 0u);
    // Only the named key and what lies below it go; the parent stays. A second removal then finds
    // nothing and reports that instead of success.
    EXPECT_EQ(F::exists(0, F::text("Software")), 1u);
    EXPECT_EQ(F::remove(0, F::text("Software\\Gone")), err::kFileNotFound);
}

// Serves the tests that do not depend on the text width. They run once and mostly use the narrow
// functions.
class RegistryPrimitives : public hlx::test::TestRoot {};

// Scopes 1 and 2 both lead to the machine root, and a number outside the known ones, here 7, falls
// back to the current user.
TEST_F(RegistryPrimitives, ScopesPickTheirRoots) {
    std::string self = hlx::os::registry::Mounts::currentUserName();
    struct Case {
        int32_t scope;
        HKEY root;
        std::u16string prefix;
    } cases[] = {
        {0, kHkeyCurrentUser, u""},
        {1, kHkeyLocalMachine, u""},
        {2, kHkeyLocalMachine, u""},
        {7, kHkeyCurrentUser, u""},
        {3, kHkeyUsers, std::u16string(self.begin(), self.end()) + u"\\"},
    };
    for (const Case& c : cases) {
        // The scope number is part of the key name. Several scopes share a root, so with one
        // common name a case could find the key that an earlier case had written.
        std::string path = "Software\\Scope" + std::to_string(c.scope);
        // For scope 3 the caller supplies the user name as the first path component; the primitive
        // does not add it. The key is then looked up under kHkeyUsers with the same prefix.
        if (c.scope == 3) path = self + "\\" + path;
        ASSERT_EQ(regSetDword(c.scope, path, "v", 1, 1), 0u) << c.scope;
        HKEY key = 0;
        std::u16string where = c.prefix + u"Software\\Scope" + wide(std::to_string(c.scope));
        EXPECT_EQ(regOpenKeyExW(c.root, where.c_str(), 0, reg::kRead, &key), 0u) << c.scope;
        regCloseKey(key);
    }
}

TEST_F(RegistryPrimitives, TheAllUsersTreeIsMadeInItsOwnMount) {
    PiString path = "Software\\VYR\\Velmora\\CurrentVersion\\Common\\Environments";
    EXPECT_EQ(forceKeyExistence(2, path, 1), 0u);
    EXPECT_EQ(forceKeyExistence(2, path, 1), 0u);  // an existing key is opened, its access unchanged
    EXPECT_EQ(regSetString(2, path, "Name", "shared", 1), 0u);
    PiString out;
    EXPECT_EQ(regGetString(1, path, "Name", out), 0u);  // the same key, read through scope 1
    EXPECT_EQ(out, "shared");
    EXPECT_EQ(forceKeyExistence(2, path + "\\Volatile", 0), err::kAccessDenied);  // no volatile keys there
}

TEST_F(RegistryPrimitives, VolatileKeysAreGoneAfterARestartAndTheMainTreeStays) {
    // The levels above Volatile do not exist yet, so this one call has to make them persistent and
    // the rest volatile. If they came out volatile, the ordinary write to Environments below would
    // be refused with 1021.
    PiString vol = kBase + "\\Volatile\\Communication";
    ASSERT_EQ(forceKeyExistence(0, vol, 0), 0u);  // the first write of a fresh tree is a volatile one
    ASSERT_EQ(regSetDword(0, vol, "Flag", 1, 0), 0u);
    ASSERT_EQ(regSetDword(0, kBase + "\\Environments", "Count", 2, 1), 0u);  // not refused with 1021
    registrySimulateRestart();
    EXPECT_EQ(regKeyExists(0, kBase + "\\Volatile"), 0u);
    EXPECT_EQ(regKeyExists(0, kBase), 1u);
    uint32_t count = 0;
    EXPECT_EQ(regGetDword(0, kBase + "\\Environments", "Count", &count), 0u);
    EXPECT_EQ(count, 2u);
}

TEST_F(RegistryPrimitives, DwordsAndValueDeletion) {
    // The top bit is set, so the comparison would catch a value that lost bits or was changed on
    // its way through the byte form.
    ASSERT_EQ(regSetDword(0, "Software\\D", "n", 0xDEADBEEF, 1), 0u);
    uint32_t n = 0;
    EXPECT_EQ(regGetDword(0, "Software\\D", "n", &n), 0u);
    EXPECT_EQ(n, 0xDEADBEEFu);
    ASSERT_EQ(putRaw(kHkeyCurrentUser, u"Software\\D", u"long", reg::kDword, std::string(8, '\1')), 0u);
    ASSERT_EQ(putRaw(kHkeyCurrentUser, u"Software\\D", u"text", reg::kSz, std::string("a\0\0\0", 4)), 0u);
    // One value has the right type but eight bytes, the other has four bytes but the wrong type.
    // They fail with different codes, and neither changes n.
    n = 5;
    EXPECT_EQ(regGetDword(0, "Software\\D", "long", &n), err::kMoreData);
    EXPECT_EQ(regGetDword(0, "Software\\D", "text", &n), 8999u);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(regDeleteValue(0, "Software\\D", "n"), 0u);
    // Deleting reports 8999 both for a missing value and for a missing key, so unlike the string
    // read it does not pass on kFileNotFound.
    EXPECT_EQ(regDeleteValue(0, "Software\\D", "n"), 8999u);
    EXPECT_EQ(regDeleteValue(0, "Software\\Nope", "n"), 8999u);
}

// regGetBinary: the caller's capacity bounds the copy; the read itself takes any size up to 1 MiB.
TEST_F(RegistryPrimitives, BinaryReadsHonourTheCallersCapacity) {
    std::string mailbox(2240, '\0');
    // Neighbouring bytes differ, so a shifted or truncated copy would not compare equal. The first
    // byte is 0, which also differs from the 0xAA filler used below.
    for (size_t i = 0; i < mailbox.size(); ++i) mailbox[i] = static_cast<char>(i * 7);
    ASSERT_EQ(regSetBinary(0, "Software\\B", "Mailbox", reinterpret_cast<const uint8_t*>(mailbox.data()),
                           static_cast<uint32_t>(mailbox.size()), 1),
              0u);
    ASSERT_EQ(putRaw(kHkeyCurrentUser, u"Software\\B", u"text", reg::kSz, std::string(4, 'a')), 0u);
    struct Case {
        const char* name;
        uint32_t capacity;
        uint32_t rc;
        uint32_t length;  // after the call
    } cases[] = {
        {"Mailbox", 2240, 0, 2240},      // larger than the old fixed 2,049 bytes: read whole
        {"Mailbox", 4096, 0, 2240},
        {"Mailbox", 2239, err::kMoreData, 2239},  // too small: nothing written, length untouched
        {"text", 100, 8999, 100},
        {"missing", 100, err::kFileNotFound, 100},
    };
    for (const Case& c : cases) {
        // The 16 bytes past the capacity keep their 0xAA unless the copy overruns. For the exact
        // capacity of 2,240, buffer[length] is the first of them.
        std::vector<uint8_t> buffer(c.capacity + 16, 0xAA);
        uint32_t length = c.capacity;
        EXPECT_EQ(regGetBinary(0, "Software\\B", c.name, buffer.data(), &length), c.rc) << c.name << c.capacity;
        EXPECT_EQ(length, c.length);
        if (c.rc == 0) {
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), mailbox);
            EXPECT_EQ(buffer[length], 0xAA);
        } else {
            EXPECT_EQ(buffer[0], 0xAA);
        }
    }
    uint32_t length = 10;
    EXPECT_EQ(regGetBinary(0, "Software\\B", "Mailbox", nullptr, &length), err::kInvalidParameter);
    EXPECT_EQ(regGetBinary(0, "Software\\B", "Mailbox", nullptr, nullptr), err::kInvalidParameter);
}

// copyKeyAndSubKeys: values longer than any fixed buffer are copied, and a failure anywhere in the
// tree is the result (a caller that deletes the source after a copy relies on it).
TEST_F(RegistryPrimitives, TheCopyTakesLargeValuesAndReportsTheFirstFailure) {
    const std::u16string src = u"Software\\Big";
    std::string data(5000, 'd');
    // The lengths differ on purpose: long data, then a long name, then a short value. "after"
    // arrives in the copy only if the enumeration goes on past the long ones.
    std::u16string longName(1200, u'n');
    ASSERT_EQ(putRaw(kHkeyCurrentUser, src, u"first", reg::kBinary, data), 0u);
    ASSERT_EQ(putRaw(kHkeyCurrentUser, src, longName.c_str(), reg::kBinary, "x"), 0u);
    ASSERT_EQ(putRaw(kHkeyCurrentUser, src, u"after", reg::kDword, std::string("\1\0\0\0", 4)), 0u);
    // There is no terminator here. Each pair of 'w' bytes forms the single unit 0x7777, so the
    // 3,000 bytes are 1,500 characters.
    ASSERT_EQ(putRaw(kHkeyCurrentUser, src + u"\\Child", u"wide", reg::kSz, std::string(3000, 'w')), 0u);
    ASSERT_EQ(forceKeyExistence(0, "Software\\Copy", 1), 0u);
    ASSERT_EQ(copyKeyAndSubKeys(0, "Software\\Big", 0, "Software\\Copy", 1), 0u);
    uint8_t buffer[8000];
    uint32_t length = sizeof buffer;
    EXPECT_EQ(regGetBinary(0, "Software\\Copy", "first", buffer, &length), 0u);
    EXPECT_EQ(length, 5000u);
    uint32_t n = 0;
    EXPECT_EQ(regGetDword(0, "Software\\Copy", "after", &n), 0u);  // behind the long ones
    uint32_t type = 0, size = 0;
    EXPECT_EQ(regQueryValueInfoW(0, PiWString(u"Software\\Copy"), PiWString(longName), &type, &size), 0u);
    EXPECT_EQ(regQueryValueInfo(0, "Software\\Copy\\Child", "wide", &type, &size), 0u);
    EXPECT_EQ(size, 1500u);  // 3,000 bytes of UTF-16, 1,500 of the ANSI code page
    // The narrow copy keeps string data exactly, also where the ANSI code page lacks its characters.
    HKEY child = 0;
    ASSERT_EQ(regOpenKeyExW(kHkeyCurrentUser, u"Software\\Copy\\Child", 0, reg::kRead, &child), 0u);
    std::string copied(4000, '\0');
    // The size is both input and output: 4,000 is the room available, and the call replaces it
    // with the 3,000 bytes stored, to which the buffer is then cut.
    size = 4000;
    EXPECT_EQ(regQueryValueExW(child, u"wide", &type, reinterpret_cast<uint8_t*>(copied.data()), &size), 0u);
    copied.resize(size);
    EXPECT_EQ(copied, std::string(3000, 'w'));
    regCloseKey(child);
    // A level that cannot be made in the target ends the copy with its code: here the target's
    // "Child" is volatile, so an ordinary "Grand" below it is refused (1021).
    ASSERT_EQ(forceKeyExistence(0, "Software\\Big\\Child\\Grand", 1), 0u);
    ASSERT_EQ(forceKeyExistence(0, "Software\\Copy2", 1), 0u);
    HKEY key = 0;
    // The key is created directly, so that the volatile option applies to Child alone while Copy2
    // above it stays persistent. The copy then opens the existing Child and fails only at Grand.
    ASSERT_EQ(regCreateKeyExW(kHkeyCurrentUser, u"Software\\Copy2\\Child", u"PexilRegTree_Key", reg::kOptionVolatile,
                              reg::kAllAccess, nullptr, &key, nullptr),
              0u);
    regCloseKey(key);
    EXPECT_EQ(copyKeyAndSubKeys(0, "Software\\Big", 0, "Software\\Copy2", 1), err::kChildMustBeVolatile);
}

TEST_F(RegistryPrimitives, TheCopyAppliesTheTargetsPersistence) {
    ASSERT_EQ(forceKeyExistence(0, "Software\\S\\A\\B", 1), 0u);
    ASSERT_EQ(forceKeyExistence(0, kBase + "\\Volatile\\T", 0), 0u);
    // The last argument sets the persistence of the keys made in the target, whatever the source
    // has. With 1 the level A would be an ordinary key below a volatile one, which the registry
    // refuses.
    ASSERT_EQ(copyKeyAndSubKeys(0, "Software\\S", 0, kBase + "\\Volatile\\T", 0), 0u);
    EXPECT_EQ(regKeyExists(0, kBase + "\\Volatile\\T\\A\\B"), 1u);
    registrySimulateRestart();
    EXPECT_EQ(regKeyExists(0, kBase + "\\Volatile\\T"), 0u);
    EXPECT_EQ(regKeyExists(0, "Software\\S\\A\\B"), 1u);
}

TEST_F(RegistryPrimitives, RegOpenOrCreateKeyHandsTheKeyToTheCaller) {
    HKEY key = 0;
    // On success the caller owns the handle and has to close it. The handle count at the end of
    // the test would show one left open here or inside the primitives.
    ASSERT_EQ(regOpenOrCreateKey(0, kHkeyCurrentUser, "Software\\Open", reg::kSetValue, &key, 1), 0u);
    const uint8_t one[4] = {1, 0, 0, 0};
    EXPECT_EQ(regSetValueExW(key, u"v", reg::kDword, one, 4), 0u);
    EXPECT_EQ(regCloseKey(key), 0u);
    HKEY base = 0;
    ASSERT_EQ(regOpenKeyExW(kHkeyCurrentUser, u"Software", 0, reg::kAllAccess, &base), 0u);
    // The root may also be an opened key, and the path is then relative to it: "Open\\Below" under
    // Software becomes Software\\Open\\Below.
    ASSERT_EQ(regOpenOrCreateKeyW(0, base, PiWString(u"Open\\Below"), reg::kQueryValue, &key, 1), 0u);
    regCloseKey(key);
    regCloseKey(base);
    EXPECT_EQ(regKeyExists(0, "Software\\Open\\Below"), 1u);
    // A null subkey and an empty one are refused alike with 1010, so the hive root cannot be
    // deleted through either form.
    EXPECT_EQ(deleteKeyTree(kHkeyCurrentUser, nullptr), 1010u);
    EXPECT_EQ(deleteKeyTreeW(kHkeyCurrentUser, u""), 1010u);
    EXPECT_EQ(registryOpenHandleCount(), 0u);
}

TEST(PiRegTree, IsAnEmptyPolymorphicClass) {
    PiRegTree* tree = new PiRegTree();
    // The size equals one pointer, so the class has no data members of its own; adding one would
    // break this check.
    EXPECT_EQ(sizeof(PiRegTree), sizeof(void*));  // only the virtual table
    delete tree;
}

}  // namespace
