// The registry stand-in: one row per rule that the configuration store relies on, then the mounts.
#include "os/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/code_pages.h"
#include "os/registry_mounts.h"
#include "os/registry_names.h"
#include "os/win_errors.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
namespace err = hlx::os::err;

// The class is 16 UTF-16 units long. Rules below depend on that length: a short class buffer asks
// for 17 units, terminator included, while the longest-class figure of the info query is 16
// without it.
const char16_t kClass[] = u"PexilRegTree_Key";
const char16_t kBase[] = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";

// ---- Small helpers over the wide calls ----

HKEY create(HKEY root, const std::u16string& path, uint32_t options = 0, uint32_t* disposition = nullptr,
            const char16_t* cls = kClass) {
    HKEY key = 0;
    uint32_t rc = regCreateKeyExW(root, path.c_str(), cls, options, reg::kAllAccess, nullptr, &key, disposition);
    // EXPECT rather than ASSERT, because the fatal macros return without a value and so cannot be
    // used in a function that returns a key. A failed creation is recorded here and the caller
    // goes on with whatever handle it got.
    EXPECT_EQ(rc, 0u) << "creating a key";
    return key;
}

// Creates a key just for its code. The handle is closed on success, so a probe of this kind leaves
// nothing open for the handle count to find.
uint32_t createRc(HKEY root, const std::u16string& path, uint32_t options = 0) {
    HKEY key = 0;
    uint32_t rc = regCreateKeyExW(root, path.c_str(), kClass, options, reg::kAllAccess, nullptr, &key, nullptr);
    if (rc == 0) regCloseKey(key);
    return rc;
}

// Opens a key for its code and, when out is given, hands the open handle to the caller, who must
// close it. Without out the handle is closed here. On failure out is left as it was, so callers
// assert on the code before using it.
uint32_t openRc(HKEY root, const std::u16string& path, uint32_t access = reg::kRead, HKEY* out = nullptr) {
    HKEY key = 0;
    uint32_t rc = regOpenKeyExW(root, path.c_str(), 0, access, &key);
    if (rc == 0) {
        if (out != nullptr) {
            *out = key;
        } else {
            regCloseKey(key);
        }
    }
    return rc;
}

// The length passed is that of the string object, not of a C string, so embedded zeros go through
// and no terminator is added. A caller that wants one puts it into the bytes.
uint32_t setBytes(HKEY key, const char16_t* name, uint32_t type, const std::string& bytes) {
    return regSetValueExW(key, name, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()));
}

// Writes the four bytes lowest first whatever the host's byte order. The value 7 becomes 07 00 00
// 00, which is what the rules compare against.
uint32_t setDword(HKEY key, const char16_t* name, uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 24)};
    return regSetValueExW(key, name, reg::kDword, bytes, 4);
}

// Reads a value whole: its code, type and bytes.
struct Read {
    uint32_t rc = 0;
    uint32_t type = 0;
    std::string bytes;
};

// Asks for the size with a null buffer first, then reads into a string of just that size. If the
// first call fails its code is returned with empty bytes, so a caller can test rc alone for a
// missing value, a deleted key or a missing right.
Read get(HKEY key, const char16_t* name) {
    Read r;
    uint32_t size = 0;
    r.rc = regQueryValueExW(key, name, &r.type, nullptr, &size);
    if (r.rc != 0) return r;
    r.bytes.assign(size, '\0');
    r.rc = regQueryValueExW(key, name, &r.type, reinterpret_cast<uint8_t*>(r.bytes.data()), &size);
    // The second call writes the size again, so the string is cut to what that call reports and
    // not to the earlier answer.
    r.bytes.resize(size);
    return r;
}

// Puts the low byte of each unit first: 0x4E2D becomes 2D 4E. Surrogates are treated as ordinary
// units, so a pair gives four bytes. The terminator is two zero bytes and is added only on
// request, because stored strings need not have one.
std::string utf16le(const std::u16string& text, bool terminator) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    if (terminator) out.append(2, '\0');
    return out;
}

// Walks the index up from 0 until the call reports no more items. The key must stay unchanged
// meanwhile, since an index is a position and not a bookmark.
std::vector<std::u16string> subKeys(HKEY key) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0;; ++i) {
        char16_t name[256];
        // The length is capacity on the way in and name length on the way out, so it is set afresh
        // for each index. 256 units hold the longest key name allowed, 255, and its terminator.
        uint32_t length = 256;
        uint32_t rc = regEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr);
        if (rc == err::kNoMoreItems) break;
        EXPECT_EQ(rc, 0u);
        // Any other failure must leave the loop as well; the expectation above only records it,
        // and an error that came back for each index would keep the walk going.
        if (rc != 0) break;
        names.emplace_back(name, length);
    }
    return names;
}

// The same walk over values. Value names may be up to 16383 units long, far more than this buffer
// holds, so a key with a name above 255 units would fail the expectation with the short-buffer
// code. Use it on keys with short names.
std::vector<std::u16string> valueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0;; ++i) {
        char16_t name[256];
        uint32_t length = 256;
        uint32_t rc = regEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr);
        if (rc == err::kNoMoreItems) break;
        EXPECT_EQ(rc, 0u);
        if (rc != 0) break;
        names.emplace_back(name, length);
    }
    return names;
}

// The clock hook is a plain function without arguments, so a rule passes the time through this
// global: it sets the ticks, then makes the registry call that should be stamped with them.
uint64_t gTicks = 0;
hlx::os::WallTime testClock() { return hlx::os::wallTimeOfFileTime(gTicks); }

// Joins without looking at the leaf, so doubled or trailing backslashes in it reach the registry
// as written. The path rules depend on that.
std::u16string under(const std::u16string& leaf) { return std::u16string(kBase) + u"\\" + leaf; }

// ---- The conformance table ----

struct Rule {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest allows there: letters, digits and underscores.
    const char* name;
    void (*check)();
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rule.
// Without it a parameter would be printed as the raw bytes of two pointers.
void PrintTo(const Rule& rule, std::ostream* out) { *out << rule.name; }

void rootsKeepTheirWindowsValues() {
    EXPECT_EQ(kHkeyCurrentUser, 0x80000001u);
    EXPECT_EQ(kHkeyLocalMachine, 0x80000002u);
    EXPECT_EQ(kHkeyUsers, 0x80000003u);
    // Each root is its own tree: a key made under one is not seen under the other.
    regCloseKey(create(kHkeyCurrentUser, u"Software\\OnlyUser"));
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"Software\\OnlyUser"), 0u);
    EXPECT_EQ(openRc(kHkeyLocalMachine, u"Software\\OnlyUser"), err::kFileNotFound);
    // The values on either side of the three roots are refused as handles. The code is therefore
    // about the root itself and not about a missing Software key.
    EXPECT_EQ(openRc(0x80000000u, u"Software"), err::kInvalidHandle);
    EXPECT_EQ(openRc(0x80000004u, u"Software"), err::kInvalidHandle);
}

void backslashPathsNameNestedKeys() {
    regCloseKey(create(kHkeyCurrentUser, u"A\\B\\C"));
    HKEY a = 0;
    ASSERT_EQ(openRc(kHkeyCurrentUser, u"A", reg::kRead, &a), 0u);
    EXPECT_EQ(subKeys(a), std::vector<std::u16string>{u"B"});
    EXPECT_EQ(openRc(a, u"B\\C"), 0u);
    // A path is resolved from the handle it is given with, one level for each name. C lies below
    // A\B, so from A it is found as B\C but not as C.
    EXPECT_EQ(openRc(a, u"C"), err::kFileNotFound);
    regCloseKey(a);
}

// One backslash at the end is dropped by creation and by opening alike, so both spellings name the
// same key. With two at the end, one is left after the drop and the path still ends in an empty
// name, which makes it a bad path.
void oneTrailingBackslashIsIgnored() {
    regCloseKey(create(kHkeyCurrentUser, u"T\\Leaf\\"));
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"T\\Leaf"), 0u);
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"T\\Leaf\\"), 0u);
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"T\\Leaf\\\\"), err::kBadPathname);
}

void emptyInnerNamesGive161() {
    // The path builder makes such a path when an environment name is empty.
    EXPECT_EQ(createRc(kHkeyCurrentUser, under(u"Environments\\\\Suggestions")), err::kBadPathname);
    // The rule itself creates neither A nor B, yet the answer is 161 and not 2: the form of the
    // path has to be judged before any key is looked up. A leading backslash counts as an empty
    // first name.
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"A\\\\B"), err::kBadPathname);
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"\\A"), err::kBadPathname);
    EXPECT_EQ(openRc(kHkeyCurrentUser, under(u"Environments\\")), err::kFileNotFound);  // one trailing: fine
    HKEY key = 0;
    EXPECT_EQ(regOpenKeyExW(kHkeyCurrentUser, u"A\\\\B", 0, reg::kRead, &key), err::kBadPathname);
    EXPECT_EQ(regDeleteKeyW(kHkeyCurrentUser, u"A\\\\B"), err::kBadPathname);
}

// Lookups compare folded names, while enumeration returns the spelling given at creation. The key
// is reached here by three spellings, and its parent must go on listing the first one alone,
// without a second entry.
void namesAreCaseInsensitiveAndCasePreserving() {
    HKEY key = create(kHkeyCurrentUser, u"Case\\MixedName");
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"CASE\\mixedname"), 0u);
    HKEY parent = 0;
    ASSERT_EQ(openRc(kHkeyCurrentUser, u"case", reg::kRead, &parent), 0u);
    EXPECT_EQ(subKeys(parent), std::vector<std::u16string>{u"MixedName"});
    uint32_t disposition = 0;
    regCloseKey(create(kHkeyCurrentUser, u"CASE\\MIXEDNAME", 0, &disposition));
    EXPECT_EQ(disposition, reg::kOpenedExistingKey);
    EXPECT_EQ(subKeys(parent), std::vector<std::u16string>{u"MixedName"});
    ASSERT_EQ(setDword(key, u"Value", 1), 0u);
    ASSERT_EQ(setDword(key, u"VALUE", 2), 0u);  // the same value; it keeps its first name
    EXPECT_EQ(valueNames(key), std::vector<std::u16string>{u"Value"});
    // The expected string is built with its length, because the bytes 02 00 00 00 would otherwise
    // end at the first zero.
    EXPECT_EQ(get(key, u"vAlUe").bytes, std::string("\x02\0\0\0", 4));
    regCloseKey(parent);
    regCloseKey(key);
}

// Folding maps one UTF-16 unit to one unit, so it cannot change the length of a name. That is why
// sharp s stays itself, and why a key with it is not found under a spelling with SS.
void foldingIsPerUnitAndLocaleFree() {
    using registry::foldUnit;
    EXPECT_EQ(foldUnit(u'i'), u'I');        // the same in every locale (no Turkish dotted I)
    EXPECT_EQ(foldUnit(u'\u00E9'), u'\u00C9');  // é
    EXPECT_EQ(foldUnit(u'\u00DF'), u'\u00DF');  // ß has no one-unit upper case: itself
    EXPECT_EQ(foldUnit(u'\u0436'), u'\u0416');  // Cyrillic zhe
    EXPECT_EQ(foldUnit(u'\u0101'), u'\u0100');  // stride-2 range: a with macron
    // In this range capital and small letters alternate, so 0x0101 goes down by one while its
    // neighbour 0x0100 must stay. Shifting the whole range by one would break the capitals.
    EXPECT_EQ(foldUnit(u'\u0100'), u'\u0100');
    EXPECT_EQ(foldUnit(u'\xD800'), u'\xD800');  // surrogates stay
    regCloseKey(create(kHkeyCurrentUser, u"Fold\\\u00E9t\u00E9"));
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"FOLD\\\u00C9T\u00C9"), 0u);
    // Folding changes case and keeps accents: the accented letter matches its own capital above,
    // but not a plain E.
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"Fold\\ETE"), err::kFileNotFound);
    regCloseKey(create(kHkeyCurrentUser, u"Fold\\stra\u00DFe"));
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"Fold\\STRASSE"), err::kFileNotFound);
}

void missingParentsGetTheSameClassAndOptions() {
    regCloseKey(create(kHkeyCurrentUser, u"P\\Q\\R", reg::kOptionVolatile));
    // One call made all three levels, so each is opened by itself and its class read back. The
    // intermediate keys must carry the class given for the last one.
    for (const char16_t* path : {u"P", u"P\\Q", u"P\\Q\\R"}) {
        HKEY key = 0;
        ASSERT_EQ(openRc(kHkeyCurrentUser, path, reg::kRead, &key), 0u);
        char16_t cls[64];
        uint32_t length = 64;
        EXPECT_EQ(regQueryInfoKeyW(key, cls, &length, nullptr), 0u);
        EXPECT_EQ(std::u16string(cls, length), kClass);
        regCloseKey(key);
    }
    registrySimulateRestart();
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"P"), err::kFileNotFound);  // all three were volatile
}

// The first call decides the class and the volatile option for the life of the key. The second
// passes another class and no option; it must report an existing key and have no other effect.
void creatingAnExistingKeyOpensItUnchanged() {
    uint32_t disposition = 0;
    regCloseKey(create(kHkeyCurrentUser, u"Exist", reg::kOptionVolatile, &disposition, u"First"));
    EXPECT_EQ(disposition, reg::kCreatedNewKey);
    HKEY key = create(kHkeyCurrentUser, u"Exist", 0, &disposition, u"Second");
    EXPECT_EQ(disposition, reg::kOpenedExistingKey);
    char16_t cls[64];
    uint32_t length = 64;
    EXPECT_EQ(regQueryInfoKeyW(key, cls, &length, nullptr), 0u);
    EXPECT_EQ(std::u16string(cls, length), u"First");
    regCloseKey(key);
    // The restart is what makes the option visible. Had the second creation turned the key into a
    // lasting one, it would still be found afterwards.
    registrySimulateRestart();  // still volatile: the second call did not change it
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"Exist"), err::kFileNotFound);
}

void theClassIsSetOnceAndReported() {
    HKEY parent = create(kHkeyCurrentUser, u"Cls");
    regCloseKey(create(parent, u"Child"));
    char16_t name[16];
    uint32_t nameLength = 16;
    char16_t cls[32];
    uint32_t classLength = 32;
    uint64_t written = 0;
    ASSERT_EQ(regEnumKeyExW(parent, 0, name, &nameLength, cls, &classLength, &written), 0u);
    EXPECT_EQ(std::u16string(cls, classLength), kClass);
    classLength = 4;  // too small: 234 with the units needed
    // The first call replaced this by 5, the length of Child. Left at 5 it would be too small for
    // the name with its terminator, and the 234 could then come from the name instead of the
    // class.
    nameLength = 16;
    EXPECT_EQ(regEnumKeyExW(parent, 0, name, &nameLength, cls, &classLength, nullptr), err::kMoreData);
    EXPECT_EQ(classLength, 17u);
    RegKeyInfo info;
    EXPECT_EQ(regQueryInfoKeyW(parent, nullptr, nullptr, &info), 0u);
    // Maxima in the info query leave the terminator out: 16 here, against the 17 units that the
    // short class buffer asked for. A caller who sizes a buffer from the maximum has to add one.
    EXPECT_EQ(info.maxClassLength, 16u);
    regCloseKey(parent);
}

void volatileKeysAreGoneAfterARestart() {
    HKEY base = create(kHkeyCurrentUser, u"Stay");
    HKEY gone = create(base, u"Volatile", reg::kOptionVolatile);
    ASSERT_EQ(setDword(gone, u"x", 1), 0u);
    ASSERT_EQ(setDword(base, u"kept", 1), 0u);
    EXPECT_EQ(subKeys(base), std::vector<std::u16string>{u"Volatile"});
    // A restart drops volatile keys and leaves handles open. The handle to the lasting key must go
    // on working, while the one to the dropped key answers as for a deleted key.
    registrySimulateRestart();
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"Stay\\Volatile"), err::kFileNotFound);
    EXPECT_EQ(get(gone, u"x").rc, err::kKeyDeleted);  // the handle outlived its key
    EXPECT_EQ(get(base, u"kept").rc, 0u);
    EXPECT_TRUE(subKeys(base).empty());
    regCloseKey(gone);
    regCloseKey(base);
}

void nonVolatileBelowVolatileGives1021() {
    HKEY vol = create(kHkeyCurrentUser, u"V1", reg::kOptionVolatile);
    HKEY key = 0;
    EXPECT_EQ(regCreateKeyExW(vol, u"Child", kClass, 0, reg::kAllAccess, nullptr, &key, nullptr),
              err::kChildMustBeVolatile);
    // Two levels are missing here. The refusal has to come before the first of them is made, or
    // the failed call would leave A behind, which the next line looks for.
    EXPECT_EQ(createRc(kHkeyCurrentUser, u"V1\\A\\B"), err::kChildMustBeVolatile);
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"V1\\A"), err::kFileNotFound);  // nothing half made
    EXPECT_EQ(createRc(vol, u"Child", reg::kOptionVolatile), 0u);
    regCloseKey(vol);
}

void valueTypesAreStoredAsGiven() {
    HKEY key = create(kHkeyCurrentUser, u"Types");
    const uint32_t types[] = {1, 2, 3, 4, 7, 0, 11, 0x12345678, 0xFFFFFFFF};
    for (uint32_t type : types) {
        // The letter is the type modulo 26, so names may repeat: type 2 and 0x12345678 both give
        // tc. This does no harm, since each value is read back right after it is set, and it also
        // shows that setting a value again replaces its type.
        std::u16string name = u"t" + std::u16string(1, static_cast<char16_t>(u'a' + (type % 26)));
        // Three bytes are neither a whole DWORD nor a whole number of UTF-16 units, so this passes
        // only if the store does not check the data against the type.
        ASSERT_EQ(setBytes(key, name.c_str(), type, "abc"), 0u);
        Read r = get(key, name.c_str());
        EXPECT_EQ(r.type, type);
        EXPECT_EQ(r.bytes, "abc");
    }
    regCloseKey(key);
}

void dataLengthsAreExactlyAsWritten() {
    HKEY key = create(kHkeyCurrentUser, u"Len");
    // The rows cover what a store might be tempted to tidy up: a missing terminator, an odd byte
    // count, zeros inside the data and no data at all. The multi row is 10 bytes, 4 for each
    // one-letter string and 2 for the closing empty one.
    struct Case {
        const char16_t* name;
        uint32_t type;
        std::string bytes;
    } cases[] = {
        {u"empty", reg::kSz, ""},
        {u"noTerminator", reg::kSz, utf16le(u"abc", false)},
        {u"terminated", reg::kSz, utf16le(u"abc", true)},
        {u"odd", reg::kSz, std::string("\x61\0\x62", 3)},
        {u"multi", reg::kMultiSz, utf16le(u"a", true) + utf16le(u"b", true) + std::string(2, '\0')},
        {u"zeroBinary", reg::kBinary, ""},
        {u"embeddedNul", reg::kBinary, std::string("\0\0x\0", 4)},
    };
    for (const Case& c : cases) {
        // The message takes the first three units of the name without looking for its end, so a
        // new row needs a name of three or more units. The shortest now is odd.
        ASSERT_EQ(setBytes(key, c.name, c.type, c.bytes), 0u) << std::string(c.name, c.name + 3);
        Read r = get(key, c.name);
        EXPECT_EQ(r.rc, 0u);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.bytes, c.bytes);
    }
    regCloseKey(key);
}

// The default value is the one with an empty name, and null is another way to write that name. It
// is otherwise an ordinary value: it takes its place in creation order, is listed with an empty
// name, and can be deleted without touching the others.
void theDefaultValueIsDistinct() {
    HKEY key = create(kHkeyCurrentUser, u"Def");
    EXPECT_EQ(get(key, nullptr).rc, err::kFileNotFound);
    ASSERT_EQ(setBytes(key, nullptr, reg::kSz, utf16le(u"default", true)), 0u);
    ASSERT_EQ(setBytes(key, u"named", reg::kSz, utf16le(u"named", true)), 0u);
    EXPECT_EQ(get(key, u"").bytes, utf16le(u"default", true));  // null and "" are the same value
    EXPECT_EQ(get(key, u"named").bytes, utf16le(u"named", true));
    EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"", u"named"}));
    EXPECT_EQ(regDeleteValueW(key, nullptr), 0u);
    EXPECT_EQ(get(key, u"").rc, err::kFileNotFound);
    EXPECT_EQ(get(key, u"named").rc, 0u);
    regCloseKey(key);
}

void valuesOfATreesRootKeyAreReadBack() {
    // The root handles (predefined, or opened with an empty path) name the key that holds the value.
    std::string me = registry::Mounts::currentUserName();
    HKEY user = 0;
    // The user name is widened byte by byte, which is correct only for an ASCII name.
    ASSERT_EQ(openRc(kHkeyUsers, std::u16string(me.begin(), me.end()), reg::kAllAccess, &user), 0u);
    HKEY opened = 0;
    ASSERT_EQ(openRc(kHkeyCurrentUser, u"", reg::kAllAccess, &opened), 0u);
    // Three handles reach the same key: the predefined root, the root opened with an empty path,
    // and the user's key below HKU. Each writes in turn and all three read, so a route that led to
    // a different key would show.
    for (HKEY writer : {kHkeyCurrentUser, opened, user}) {
        ASSERT_EQ(setDword(writer, u"AtRoot", 7), 0u);
        ASSERT_EQ(setBytes(writer, nullptr, reg::kSz, utf16le(u"root default", true)), 0u);
        for (HKEY reader : {kHkeyCurrentUser, opened, user}) {
            EXPECT_EQ(get(reader, u"AtRoot").bytes, std::string("\x07\0\0\0", 4));
            EXPECT_EQ(get(reader, nullptr).bytes, utf16le(u"root default", true));
        }
        // The values are the same in each round, so they must be gone before the next handle
        // writes. Otherwise a write that got lost would be hidden by what the previous round left.
        EXPECT_EQ(regDeleteValueW(writer, u"AtRoot"), 0u);
        EXPECT_EQ(get(writer, u"AtRoot").rc, err::kFileNotFound);
        EXPECT_EQ(regDeleteValueW(writer, nullptr), 0u);
    }
    regCloseKey(user);
    regCloseKey(opened);
}

void wideDataIsStoredAsUtf16le() {
    HKEY key = create(kHkeyCurrentUser, u"Wide");
    std::u16string text = u"\u00E9\u4E2D\xD83D\xDE00";  // é, a CJK character, a surrogate pair
    ASSERT_EQ(setBytes(key, u"s", reg::kSz, utf16le(text, true)), 0u);
    Read r = get(key, u"s");
    // The bytes are spelled out rather than made with utf16le, so this also checks that helper,
    // which other rules use on both sides of a comparison. The pair D83D DE00 becomes 3D D8 00 DE,
    // and the terminator brings the total to 10 bytes.
    EXPECT_EQ(r.bytes, std::string("\xE9\x00\x2D\x4E\x3D\xD8\x00\xDE\x00\x00", 10));
    regCloseKey(key);
}

void narrowCallsConvertWithTheAnsiCodePageAndCountBytes() {
    struct Case {
        uint32_t codePage;
        std::string ansi;      // the narrow data, terminator included
        std::u16string wide;   // what is stored (terminator included)
    } cases[] = {
        {1252, std::string("caf\xE9", 4) + '\0', u"caf\u00E9" + std::u16string(1, 0)},
        {1252, std::string("\x80", 1) + '\0', u"\u20AC" + std::u16string(1, 0)},              // euro sign
        {65001, std::string("\xE4\xB8\xAD\xE4\xB8\xAD", 6) + '\0', u"\u4E2D\u4E2D" + std::u16string(1, 0)},
        {1252, std::string("a\0b\0", 4), u"a" + std::u16string(1, 0) + u"b" + std::u16string(1, 0)},  // multi-string
        {1252, std::string(), std::u16string()},                                               // empty
    };
    for (const Case& c : cases) {
        // The page is set before the key is made, because it governs the conversion of the narrow
        // path, class and value name as well as of the data.
        setProcessCodePagesForTest(c.codePage, 437);
        HKEY key = 0;
        ASSERT_EQ(regCreateKeyExA(kHkeyCurrentUser, "Narrow\\caf\xE9", "PexilRegTree_Key", 0, reg::kAllAccess,
                                  nullptr, &key, nullptr),
                  0u);
        ASSERT_EQ(regSetValueExA(key, "s", reg::kSz, reinterpret_cast<const uint8_t*>(c.ansi.data()),
                                 static_cast<uint32_t>(c.ansi.size())),
                  0u);
        EXPECT_EQ(get(key, u"s").bytes, utf16le(c.wide, false));  // stored as UTF-16LE
        uint32_t size = 0;
        uint32_t type = 0;
        ASSERT_EQ(regQueryValueExA(key, "s", &type, nullptr, &size), 0u);
        // The narrow size may be smaller or larger than the stored one. In code page 1252 the
        // first row is 5 bytes and is stored as 10; in UTF-8 the two CJK characters take 7 bytes
        // with the terminator and are stored as 6.
        EXPECT_EQ(size, c.ansi.size());  // bytes of the code page, not of UTF-16
        std::string back(size, '*');
        // The empty row has to skip this block, since size - 1 would wrap round to 0xFFFFFFFF and
        // no longer be a short buffer. The copy in shortSize keeps the true size for the read that
        // follows.
        if (size > 0) {
            uint32_t shortSize = size - 1;
            EXPECT_EQ(regQueryValueExA(key, "s", &type, reinterpret_cast<uint8_t*>(back.data()), &shortSize), err::kMoreData);
            EXPECT_EQ(shortSize, size);
        }
        ASSERT_EQ(regQueryValueExA(key, "s", &type, reinterpret_cast<uint8_t*>(back.data()), &size), 0u);
        EXPECT_EQ(back, c.ansi);
        RegKeyInfo info;
        ASSERT_EQ(regQueryInfoKeyA(key, nullptr, nullptr, &info), 0u);
        // The narrow info query also counts in code page bytes, and the maximum covers the present
        // data, not the largest ever held. The second row reuses the key and value of the first,
        // and the figure must fall from 5 to 2.
        EXPECT_EQ(info.maxValueLength, c.ansi.size());
        regCloseKey(key);
    }
    // Names come back in the code page, their capacity in bytes; binary data is never converted.
    setProcessCodePagesForTest(65001, 437);
    HKEY parent = 0;
    ASSERT_EQ(regOpenKeyExA(kHkeyCurrentUser, "Narrow", 0, reg::kAllAccess, &parent), 0u);
    char name[16];
    uint32_t length = 5;  // "café" is five bytes in UTF-8: no room for the terminator
    EXPECT_EQ(regEnumKeyExA(parent, 0, name, &length, nullptr, nullptr, nullptr), err::kMoreData);
    EXPECT_EQ(length, 6u);
    // The length is still the 6 that the failed call asked for, so this call has exactly the room
    // needed: five bytes of name and the terminator.
    ASSERT_EQ(regEnumKeyExA(parent, 0, name, &length, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::string(name, length), "caf\xC3\xA9");
    const uint8_t raw[3] = {0xE9, 0x00, 0xFF};
    ASSERT_EQ(regSetValueExA(parent, "bin", reg::kBinary, raw, 3), 0u);
    EXPECT_EQ(get(parent, u"bin").bytes, std::string("\xE9\x00\xFF", 3));
    regCloseKey(parent);
    setProcessCodePagesForTest(0, 0);
}

void changingAKeysRightsNeedsWriteDacAndTheMountsOwner() {
    AccessSpec spec{geteuid(), 0600, false};
    HKEY key = create(kHkeyCurrentUser, u"Rights");
    // Passes because the handle was opened with all rights. The later calls change one thing at a
    // time: a null spec, a handle opened for reading, a deleted key, and a number that is not a
    // handle.
    EXPECT_EQ(setRegistryKeyAccess(key, &spec), 0u);  // the owner of the mount: the rule stands
    EXPECT_EQ(setRegistryKeyAccess(key, nullptr), err::kInvalidParameter);
    HKEY reader = 0;
    ASSERT_EQ(openRc(kHkeyCurrentUser, u"Rights", reg::kRead, &reader), 0u);
    EXPECT_EQ(setRegistryKeyAccess(reader, &spec), err::kAccessDenied);  // no WRITE_DAC on the handle
    ASSERT_EQ(regDeleteKeyW(kHkeyCurrentUser, u"Rights"), 0u);
    EXPECT_EQ(setRegistryKeyAccess(key, &spec), err::kKeyDeleted);
    EXPECT_EQ(setRegistryKeyAccess(777777, &spec), err::kInvalidHandle);
    regCloseKey(reader);
    regCloseKey(key);
}

void sizeQueriesWithANullBuffer() {
    HKEY key = create(kHkeyCurrentUser, u"Size");
    ASSERT_EQ(setBytes(key, u"v", reg::kBinary, std::string(300, 'x')), 0u);
    uint32_t size = 0;
    uint32_t type = 0;
    EXPECT_EQ(regQueryValueExW(key, u"v", &type, nullptr, &size), 0u);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(type, reg::kBinary);
    // With neither buffer nor size there is nothing to fill, and the call still answers whether
    // the value exists. A buffer without a size, below, is refused, because its capacity is
    // unknown.
    EXPECT_EQ(regQueryValueExW(key, u"v", nullptr, nullptr, nullptr), 0u);  // existence only
    uint8_t data[4];
    EXPECT_EQ(regQueryValueExW(key, u"v", nullptr, data, nullptr), err::kInvalidParameter);
    char16_t name[8];
    uint32_t nameLength = 8;
    // Zero would be a short buffer if data were given. With null data the size is output only, so
    // the call succeeds and reports 300.
    size = 0;
    EXPECT_EQ(regEnumValueW(key, 0, name, &nameLength, &type, nullptr, &size), 0u);
    EXPECT_EQ(size, 300u);
    regCloseKey(key);
}

void aShortBufferGives234WithTheSizeNeeded() {
    HKEY key = create(kHkeyCurrentUser, u"Short");
    ASSERT_EQ(setBytes(key, u"v", reg::kBinary, "0123456789"), 0u);
    std::string buffer(9, '*');
    uint32_t size = 9;
    uint32_t type = 0;
    EXPECT_EQ(regQueryValueExW(key, u"v", &type, reinterpret_cast<uint8_t*>(buffer.data()), &size), err::kMoreData);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, reg::kBinary);
    EXPECT_EQ(buffer, std::string(9, '*'));  // nothing written
    buffer.assign(10, '*');
    // The size was set to 10 by the failed call and goes straight back in as the capacity. This is
    // the usual retry: ask, grow the buffer to the size reported, read again.
    EXPECT_EQ(regQueryValueExW(key, u"v", &type, reinterpret_cast<uint8_t*>(buffer.data()), &size), 0u);
    EXPECT_EQ(buffer, "0123456789");
    // Names: the capacity counts the terminator.
    regCloseKey(create(key, u"Child5"));
    // Child5 has six units, so an array of six lacks room for the terminator alone, and the call
    // asks for 7. The one-letter value name below needs 2 for the same reason.
    char16_t name[6];
    uint32_t length = 6;
    EXPECT_EQ(regEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr), err::kMoreData);
    EXPECT_EQ(length, 7u);
    length = 1;
    EXPECT_EQ(regEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr), err::kMoreData);
    EXPECT_EQ(length, 2u);
    regCloseKey(key);
}

void subKeysEnumerateInFoldedNameOrder() {
    HKEY key = create(kHkeyCurrentUser, u"Order");
    // The names are created out of order and in mixed case. The underscore tells which way folding
    // goes: 0x5F comes after the capitals but before the small letters, so folding to lower case
    // would put _under ahead of a1.
    for (const char16_t* name : {u"beta", u"Alpha", u"_under", u"GAMMA", u"\u00E9cole", u"Zulu", u"a1"}) {
        regCloseKey(create(key, name));
    }
    // Folded: A1 < ALPHA < BETA < GAMMA < ZULU < _UNDER (0x5F) < ÉCOLE (0xC9).
    EXPECT_EQ(subKeys(key), (std::vector<std::u16string>{u"a1", u"Alpha", u"beta", u"GAMMA", u"Zulu", u"_under",
                                                          u"\u00E9cole"}));
    regCloseKey(key);
}

// A value keeps the position of its first creation. Setting it again, even in another spelling,
// changes the data and not the place; deleting it gives the place up, so the same name made afresh
// goes to the end.
void valuesEnumerateInCreationOrder() {
    HKEY key = create(kHkeyCurrentUser, u"VOrder");
    for (const char16_t* name : {u"zeta", u"alpha", u"Mid"}) ASSERT_EQ(setDword(key, name, 1), 0u);
    ASSERT_EQ(setDword(key, u"ZETA", 2), 0u);  // set again: keeps its place
    EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"zeta", u"alpha", u"Mid"}));
    ASSERT_EQ(regDeleteValueW(key, u"zeta"), 0u);
    ASSERT_EQ(setDword(key, u"zeta", 3), 0u);  // made again: now last
    EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"alpha", u"Mid", u"zeta"}));
    regCloseKey(key);
}

void enumerationEndsWith259() {
    HKEY key = create(kHkeyCurrentUser, u"End");
    char16_t name[16];
    uint32_t length = 16;
    EXPECT_EQ(regEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr), err::kNoMoreItems);
    EXPECT_EQ(regEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr), err::kNoMoreItems);
    regCloseKey(create(key, u"One"));
    length = 16;
    EXPECT_EQ(regEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr), err::kNoMoreItems);
    // The largest index must end the enumeration too. If adding one to it wrapped to 0 inside the
    // store, the call could return One instead.
    EXPECT_EQ(regEnumKeyExW(key, 0xFFFFFFFF, name, &length, nullptr, nullptr, nullptr), err::kNoMoreItems);
    regCloseKey(key);
}

void indexZeroAfterADeletionGivesTheNextChild() {
    HKEY key = create(kHkeyCurrentUser, u"Del");
    for (const char16_t* name : {u"a", u"b", u"c"}) regCloseKey(create(key, name));
    std::vector<std::u16string> seen;
    // Each deletion moves the remaining keys down, so the next one is again at index 0. Counting
    // up would skip some: once a is gone, index 1 is c and b would be missed.
    while (true) {
        char16_t name[16];
        uint32_t length = 16;
        uint32_t rc = regEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr);
        if (rc != 0) {
            EXPECT_EQ(rc, err::kNoMoreItems);
            break;
        }
        seen.emplace_back(name, length);
        // The name is passed on without its length, so this depends on the terminator that the
        // enumeration wrote. The assertion also ends the loop: if a deletion failed, index 0 would
        // return the same key for ever.
        ASSERT_EQ(regDeleteKeyW(key, name), 0u);
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a", u"b", u"c"}));
    regCloseKey(key);
}

void enumerationFollowsChangesOfOtherProcesses() {
    HKEY key = create(kHkeyCurrentUser, u"Live");
    for (const char16_t* name : {u"b", u"d", u"f"}) regCloseKey(create(key, name));
    char16_t name[8];
    uint32_t length = 8;
    ASSERT_EQ(regEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr), 0u);
    length = 8;
    ASSERT_EQ(regEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(name, length), u"d");
    // Another process adds a key in front: the next index counts it, as an index does.
    std::string out;
    // The key is added by a separate process while this handle stays open, so the change can be
    // seen only if the enumeration looks at the shared store again. The helper prints the code of
    // its call, and 0 must be there before the test goes on.
    ASSERT_EQ(hlx::test::runHelper("registry_probe", {"create", "HKCU", "Live\\a"}, &out), 0);
    ASSERT_EQ(out, "0\n");
    length = 8;
    // The order was b, d, f and is now a, b, d, f, so index 2 gives d a second time. A listing
    // remembered by the handle would give f here.
    ASSERT_EQ(regEnumKeyExW(key, 2, name, &length, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(name, length), u"d");
    length = 8;
    ASSERT_EQ(regEnumKeyExW(key, 3, name, &length, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(name, length), u"f");
    regCloseKey(key);
}

void deletingAKeyWithSubKeysGives5() {
    regCloseKey(create(kHkeyCurrentUser, u"Parent\\Child"));
    EXPECT_EQ(regDeleteKeyW(kHkeyCurrentUser, u"Parent"), err::kAccessDenied);
    // The refused deletion must leave the subtree whole. The keys then go from the bottom up,
    // child first, which is the order a caller has to follow.
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"Parent\\Child"), 0u);
    EXPECT_EQ(regDeleteKeyW(kHkeyCurrentUser, u"Parent\\Child"), 0u);
    EXPECT_EQ(regDeleteKeyW(kHkeyCurrentUser, u"Parent"), 0u);
    EXPECT_EQ(regDeleteKeyW(kHkeyCurrentUser, u"Parent"), err::kFileNotFound);
    EXPECT_EQ(regDeleteKeyW(kHkeyCurrentUser, u""), err::kAccessDenied);  // a root is never deleted
    EXPECT_EQ(regDeleteKeyW(kHkeyCurrentUser, nullptr), err::kInvalidParameter);
}

void aDeletedKeysHandleGives1018() {
    HKEY key = create(kHkeyCurrentUser, u"Doomed");
    ASSERT_EQ(setDword(key, u"v", 1), 0u);
    ASSERT_EQ(regDeleteKeyW(kHkeyCurrentUser, u"Doomed"), 0u);
    char16_t name[8];
    uint32_t length = 8;
    RegKeyInfo info;
    EXPECT_EQ(get(key, u"v").rc, err::kKeyDeleted);
    EXPECT_EQ(setDword(key, u"v", 2), err::kKeyDeleted);
    EXPECT_EQ(regDeleteValueW(key, u"v"), err::kKeyDeleted);
    EXPECT_EQ(regEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr), err::kKeyDeleted);
    EXPECT_EQ(regEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr), err::kKeyDeleted);
    EXPECT_EQ(regQueryInfoKeyW(key, nullptr, nullptr, &info), err::kKeyDeleted);
    EXPECT_EQ(createRc(key, u"Sub"), err::kKeyDeleted);
    EXPECT_EQ(openRc(key, u""), err::kKeyDeleted);
    // A new key of the same name is another key: the old handle stays dead.
    regCloseKey(create(kHkeyCurrentUser, u"Doomed"));
    // The new Doomed has no value v, so a handle that was looked up again by name would answer 2,
    // value not found. Getting 1018 shows that the handle is tied to the key it was opened on.
    EXPECT_EQ(get(key, u"v").rc, err::kKeyDeleted);
    // A dead handle still has to be closed, and closing it succeeds. After that the number is no
    // longer a handle, so the second close gives 6.
    EXPECT_EQ(regCloseKey(key), 0u);
    EXPECT_EQ(regCloseKey(key), err::kInvalidHandle);
}

void theInfoQueryReportsCountsMaximaClassAndTime() {
    hlx::os::setWallClockForTesting(testClock);
    gTicks = 1000;
    HKEY key = create(kHkeyCurrentUser, u"Info", 0, nullptr, u"C1");
    gTicks = 2000;
    regCloseKey(create(key, u"abc", 0, nullptr, u"class-of-9"));
    regCloseKey(create(key, u"abcdefgh", 0, nullptr, u"c"));
    RegKeyInfo info;
    ASSERT_EQ(regQueryInfoKeyW(key, nullptr, nullptr, &info), 0u);
    // The two subkeys were made at 2000, yet the parent still shows 1000: in this store creating a
    // child does not move the parent's time. Setting a value does, as the 3000 below shows.
    EXPECT_EQ(info.lastWriteTime, 1000u);
    gTicks = 3000;
    ASSERT_EQ(setBytes(key, u"a", reg::kBinary, std::string(70, 'x')), 0u);
    ASSERT_EQ(setBytes(key, u"longest-name", reg::kSz, ""), 0u);
    char16_t cls[8];
    uint32_t classLength = 8;
    ASSERT_EQ(regQueryInfoKeyW(key, cls, &classLength, &info), 0u);
    EXPECT_EQ(std::u16string(cls, classLength), u"C1");
    EXPECT_EQ(info.subKeys, 2u);
    EXPECT_EQ(info.maxSubKeyLength, 8u);
    // The longest class is taken over the subkeys: class-of-9 has 10 units. The key's own class,
    // C1, is returned through the buffer instead.
    EXPECT_EQ(info.maxClassLength, 10u);
    EXPECT_EQ(info.values, 2u);
    EXPECT_EQ(info.maxValueNameLength, 12u);
    EXPECT_EQ(info.maxValueLength, 70u);
    EXPECT_EQ(info.lastWriteTime, 3000u);
    classLength = 2;
    EXPECT_EQ(regQueryInfoKeyW(key, cls, &classLength, &info), err::kMoreData);
    EXPECT_EQ(classLength, 3u);
    regCloseKey(key);
    hlx::os::setWallClockForTesting(nullptr);
}

void accessMasksAreEnforcedPerHandle() {
    regCloseKey(create(kHkeyCurrentUser, u"Mask"));
    HKEY readOnly = 0;
    ASSERT_EQ(openRc(kHkeyCurrentUser, u"Mask", reg::kQueryValue, &readOnly), 0u);
    EXPECT_EQ(setDword(readOnly, u"v", 1), err::kAccessDenied);
    // The value does not exist, yet the answer is 5 and not 2: the right is checked before the
    // value is looked for. The query at 2 further down shows the opposite case, a right that is
    // held and a value that is missing.
    EXPECT_EQ(regDeleteValueW(readOnly, u"v"), err::kAccessDenied);
    EXPECT_EQ(createRc(readOnly, u"Sub"), err::kAccessDenied);
    char16_t name[8];
    uint32_t length = 8;
    EXPECT_EQ(regEnumKeyExW(readOnly, 0, name, &length, nullptr, nullptr, nullptr), err::kAccessDenied);
    EXPECT_EQ(regDeleteKeyW(readOnly, u""), err::kAccessDenied);  // needs DELETE
    EXPECT_EQ(get(readOnly, u"v").rc, err::kFileNotFound);    // querying is granted
    HKEY setter = 0;
    ASSERT_EQ(openRc(kHkeyCurrentUser, u"Mask", reg::kSetValue, &setter), 0u);
    EXPECT_EQ(setDword(setter, u"v", 1), 0u);
    // The rights come from this handle's own mask. It has just written the value and still may not
    // read it, since setting does not imply querying.
    EXPECT_EQ(get(setter, u"v").rc, err::kAccessDenied);
    RegKeyInfo info;
    EXPECT_EQ(regQueryInfoKeyW(setter, nullptr, nullptr, &info), err::kAccessDenied);
    HKEY all = 0;
    ASSERT_EQ(openRc(kHkeyCurrentUser, u"Mask", reg::kGenericAll, &all), 0u);  // generic rights map
    EXPECT_EQ(createRc(all, u"Sub"), 0u);
    EXPECT_EQ(regDeleteKeyW(all, u"Sub"), 0u);
    // An empty path means the key of the handle itself, which may be deleted here because it is
    // not a root. Sub has to go first, as a key with subkeys is refused.
    EXPECT_EQ(regDeleteKeyW(all, u""), 0u);
    for (HKEY k : {readOnly, setter, all}) regCloseKey(k);
}

void hkuNamesMapToTheUsersStore() {
    std::string me = registry::Mounts::currentUserName();
    std::u16string self(me.begin(), me.end());
    regCloseKey(create(kHkeyCurrentUser, u"Mine"));
    EXPECT_EQ(openRc(kHkeyUsers, self + u"\\Mine"), 0u);
    std::u16string upper = registry::fold(self);
    EXPECT_EQ(openRc(kHkeyUsers, upper + u"\\Mine"), 0u);
    regCloseKey(create(kHkeyUsers, self + u"\\FromHku"));
    EXPECT_EQ(openRc(kHkeyCurrentUser, u"FromHku"), 0u);
    HKEY users = 0;
    ASSERT_EQ(openRc(kHkeyUsers, u"", reg::kRead, &users), 0u);
    // Exactly one entry is expected, in the user's own spelling. The access through the folded
    // name above must not have added a second one.
    EXPECT_EQ(subKeys(users), std::vector<std::u16string>{self});
    regCloseKey(users);
    // Names that are not user names are refused, without touching any file.
    for (const char16_t* bad : {u"..", u"-x", u"a/b", u"no such user here", u"nosuchuser0000000"}) {
        // The code is the same as for a missing key, so a caller sees a refused name as a user
        // that has no entry and needs no special case for it.
        EXPECT_EQ(openRc(kHkeyUsers, std::u16string(bad) + u"\\Software"), err::kFileNotFound);
    }
    // The user's key below HKU is the root of the tree behind HKCU. It is refused with the same
    // code as deleting HKCU through an empty path.
    EXPECT_EQ(regDeleteKeyW(kHkeyUsers, self.c_str()), err::kAccessDenied);
}

void limitsOfTheStandIn() {
    HKEY key = create(kHkeyCurrentUser, u"Limits");
    // Each limit is tested on both sides: the largest size accepted and the same plus one. They
    // are 255 units for a key name, 16383 for a value name and 1048576 bytes for data.
    std::u16string name255(255, u'k');
    EXPECT_EQ(createRc(key, name255), 0u);
    EXPECT_EQ(createRc(key, name255 + u"k"), err::kInvalidParameter);
    std::u16string valueName(16383, u'v');
    EXPECT_EQ(setDword(key, valueName.c_str(), 1), 0u);
    EXPECT_EQ(setDword(key, (valueName + u"v").c_str(), 1), err::kInvalidParameter);
    EXPECT_EQ(setBytes(key, u"big", reg::kBinary, std::string(1024 * 1024, 'b')), 0u);
    EXPECT_EQ(setBytes(key, u"big", reg::kBinary, std::string(1024 * 1024 + 1, 'b')), err::kInvalidParameter);
    // The value still has the size of the accepted write, so the refused one, a byte longer, has
    // neither replaced nor shortened it.
    EXPECT_EQ(get(key, u"big").bytes.size(), 1024u * 1024u);
    // Null data is refused only when the length says there are bytes to read. With length 0 it is
    // a valid way to store an empty value.
    EXPECT_EQ(regSetValueExW(key, u"x", reg::kBinary, nullptr, 1), err::kInvalidParameter);
    EXPECT_EQ(regSetValueExW(key, u"x", reg::kBinary, nullptr, 0), 0u);
    HKEY out = 0;
    EXPECT_EQ(regCreateKeyExW(key, u"x", kClass, 2, reg::kAllAccess, nullptr, &out, nullptr), err::kInvalidParameter);
    EXPECT_EQ(regCreateKeyExW(key, u"x", std::u16string(256, u'c').c_str(), 0, reg::kAllAccess, nullptr, &out, nullptr),
              err::kInvalidParameter);
    regCloseKey(key);
}

void invalidHandlesGive6() {
    char16_t name[8];
    uint32_t length = 8;
    EXPECT_EQ(regEnumKeyExW(12345, 0, name, &length, nullptr, nullptr, nullptr), err::kInvalidHandle);
    EXPECT_EQ(regCloseKey(0), err::kInvalidHandle);
    EXPECT_EQ(regCloseKey(kHkeyLocalMachine), 0u);  // a predefined root closes as a no-op
    EXPECT_EQ(openRc(kHkeyLocalMachine, u""), 0u);
    // The line above opened a root through openRc, which closes it again, so the count also checks
    // that helper. Closing a predefined root must not push the count off zero either.
    EXPECT_EQ(registryOpenHandleCount(), 0u);
}

// A check runs only if it has a row here. The name is written out by hand beside the function, so
// renaming one means renaming the other.
const Rule kRules[] = {
    {"RootsKeepTheirWindowsValues", rootsKeepTheirWindowsValues},
    {"BackslashPathsNameNestedKeys", backslashPathsNameNestedKeys},
    {"OneTrailingBackslashIsIgnored", oneTrailingBackslashIsIgnored},
    {"EmptyInnerNamesGive161", emptyInnerNamesGive161},
    {"NamesAreCaseInsensitiveAndCasePreserving", namesAreCaseInsensitiveAndCasePreserving},
    {"FoldingIsPerUnitAndLocaleFree", foldingIsPerUnitAndLocaleFree},
    {"MissingParentsGetTheSameClassAndOptions", missingParentsGetTheSameClassAndOptions},
    {"CreatingAnExistingKeyOpensItUnchanged", creatingAnExistingKeyOpensItUnchanged},
    {"TheClassIsSetOnceAndReported", theClassIsSetOnceAndReported},
    {"VolatileKeysAreGoneAfterARestart", volatileKeysAreGoneAfterARestart},
    {"NonVolatileBelowVolatileGives1021", nonVolatileBelowVolatileGives1021},
    {"ValueTypesAreStoredAsGiven", valueTypesAreStoredAsGiven},
    {"DataLengthsAreExactlyAsWritten", dataLengthsAreExactlyAsWritten},
    {"TheDefaultValueIsDistinct", theDefaultValueIsDistinct},
    {"ValuesOfATreesRootKeyAreReadBack", valuesOfATreesRootKeyAreReadBack},
    {"WideDataIsStoredAsUtf16le", wideDataIsStoredAsUtf16le},
    {"NarrowCallsConvertWithTheAnsiCodePageAndCountBytes", narrowCallsConvertWithTheAnsiCodePageAndCountBytes},
    {"ChangingAKeysRightsNeedsWriteDacAndTheMountsOwner", changingAKeysRightsNeedsWriteDacAndTheMountsOwner},
    {"SizeQueriesWithANullBuffer", sizeQueriesWithANullBuffer},
    {"AShortBufferGives234WithTheSizeNeeded", aShortBufferGives234WithTheSizeNeeded},
    {"SubKeysEnumerateInFoldedNameOrder", subKeysEnumerateInFoldedNameOrder},
    {"ValuesEnumerateInCreationOrder", valuesEnumerateInCreationOrder},
    {"EnumerationEndsWith259", enumerationEndsWith259},
    {"IndexZeroAfterADeletionGivesTheNextChild", indexZeroAfterADeletionGivesTheNextChild},
    {"EnumerationFollowsChangesOfOtherProcesses", enumerationFollowsChangesOfOtherProcesses},
    {"DeletingAKeyWithSubKeysGives5", deletingAKeyWithSubKeysGives5},
    {"ADeletedKeysHandleGives1018", aDeletedKeysHandleGives1018},
    {"TheInfoQueryReportsCountsMaximaClassAndTime", theInfoQueryReportsCountsMaximaClassAndTime},
    {"AccessMasksAreEnforcedPerHandle", accessMasksAreEnforcedPerHandle},
    {"HkuNamesMapToTheUsersStore", hkuNamesMapToTheUsersStore},
    {"LimitsOfTheStandIn", limitsOfTheStandIn},
    {"InvalidHandlesGive6", invalidHandlesGive6},
};

// The test root is already a fixture, so the parameter comes in through the separate interface
// class. Each row is a test of its own and gets a fresh fixture object.
class RegistryRule : public hlx::test::TestRoot, public ::testing::WithParamInterface<Rule> {};

// The listing in one transaction gives what the enumeration gives: the names in folded order with the
// root of another mount merged in, the narrow names in the ANSI code page, and the enumeration's codes
// for a handle without the right and for a deleted key.
class RegistryListing : public hlx::test::TestRoot {};

// A read below a key in one transaction gives what open, query and close give: the value (narrow
// strings in the ANSI code page) and the first failing call's code.
TEST_F(RegistryListing, AReadBelowAKeyIsOpenQueryAndClose) {
    HKEY key = create(kHkeyCurrentUser, under(u"Below"));
    ASSERT_EQ(setDword(key, u"n", 7), 0u);
    ASSERT_EQ(setBytes(key, u"s", reg::kSz, utf16le(u"caf\u00E9", true)), 0u);
    // Reads the same value twice, in one call and by open, query and close, and compares code,
    // type, size and data. It returns the code so that each use can also name the one it expects;
    // two ways that were wrong alike would otherwise pass.
    auto both = [](const char16_t* sub, const char16_t* value, bool withData) {
        uint8_t data[64] = {};
        uint32_t type = 0, size = sizeof data;
        const uint32_t rc = regQueryValueBelowW(kHkeyCurrentUser, sub, value, &type, withData ? data : nullptr,
                                                withData ? &size : nullptr);
        HKEY opened = 0;
        uint8_t expected[64] = {};
        uint32_t expectedType = 0, expectedSize = sizeof expected;
        uint32_t expectedRc = regOpenKeyExW(kHkeyCurrentUser, sub, 0, reg::kQueryValue, &opened);
        if (expectedRc == 0) {
            expectedRc = regQueryValueExW(opened, value, &expectedType, withData ? expected : nullptr,
                                          withData ? &expectedSize : nullptr);
            regCloseKey(opened);
        }
        EXPECT_EQ(rc, expectedRc);
        if (rc == 0) {
            EXPECT_EQ(type, expectedType);
            EXPECT_EQ(size, expectedSize);
            // Compares all 64 bytes and not just the size reported. Both buffers start as zeros,
            // so a byte written beyond the end of the value would show as a difference.
            EXPECT_EQ(std::memcmp(data, expected, sizeof data), 0);
        }
        return rc;
    };
    const std::u16string below = under(u"Below");
    EXPECT_EQ(both(below.c_str(), u"n", true), 0u);
    EXPECT_EQ(both(below.c_str(), u"N", true), 0u);
    EXPECT_EQ(both(below.c_str(), u"s", true), 0u);
    EXPECT_EQ(both(below.c_str(), u"missing", true), err::kFileNotFound);
    EXPECT_EQ(both(under(u"NoSuchKey").c_str(), u"n", true), err::kFileNotFound);
    EXPECT_EQ(both(u"", u"n", true), err::kFileNotFound);  // the tree's root key, without values
    EXPECT_EQ(both(below.c_str(), u"n", false), 0u);
    EXPECT_EQ(both(u"Bad\\\\Path", u"n", true), err::kBadPathname);

    char text[16] = {};
    uint32_t type = 0, size = sizeof text;
    // Narrows the path unit by unit, which is right only because all of it is ASCII.
    const std::string narrowBelow(below.begin(), below.end());
    ASSERT_EQ(regQueryValueBelowA(kHkeyCurrentUser, narrowBelow.c_str(), "s", &type, reinterpret_cast<uint8_t*>(text),
                                  &size),
              0u);
    EXPECT_EQ(type, reg::kSz);
    // Five bytes: four letters in the ANSI code page and the terminator, which the literal
    // supplies as its own closing zero. The same value is 10 bytes in the store.
    EXPECT_EQ(std::string(text, size), std::string("caf\xE9", 5));
    uint8_t data[4];
    EXPECT_EQ(regQueryValueBelowW(kHkeyCurrentUser, under(u"NoSuchKey").c_str(), u"n", &type, data, nullptr),
              err::kFileNotFound) << "the open's code first";
    // The same invalid arguments as before, but now the key exists, so the open succeeds and the
    // query's complaint about data without a size comes through.
    EXPECT_EQ(regQueryValueBelowW(kHkeyCurrentUser, below.c_str(), u"n", &type, data, nullptr), err::kInvalidParameter);
    regCloseKey(key);
}

TEST_F(RegistryListing, AllNamesAtOnceAreTheEnumerationsNames) {
    const std::u16string parent = u"Software\\VYR\\Velmora\\CurrentVersion";  // holds the Common tree's root
    HKEY key = create(kHkeyLocalMachine, parent);
    for (const char16_t* name : {u"zeta", u"Alpha", u"caf\u00E9", u"Mid"}) regCloseKey(create(key, name));
    // Common is the root of another mount, so it is not stored beside the four keys made above and
    // has to be merged into the parent's listing. Creating a key inside it makes sure that tree
    // exists.
    regCloseKey(create(kHkeyLocalMachine, parent + u"\\Common\\Inside"));
    std::vector<std::u16string> wide;
    ASSERT_EQ(regEnumKeyNamesW(key, &wide), 0u);
    EXPECT_EQ(wide, subKeys(key));
    // The comparison above would also hold if both ways left Common out, so its presence is
    // checked by itself.
    EXPECT_NE(std::find(wide.begin(), wide.end(), u"Common"), wide.end());
    std::vector<std::string> narrow;
    ASSERT_EQ(regEnumKeyNamesA(key, &narrow), 0u);
    ASSERT_EQ(narrow.size(), wide.size());
    for (uint32_t i = 0; i < narrow.size(); ++i) {
        char name[256];
        uint32_t length = sizeof name;
        // The order has to agree as well as the names, because each narrow name is compared with
        // the one at the same index. The length counts bytes here, so the size of the array is the
        // capacity.
        ASSERT_EQ(regEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(narrow[i], std::string(name, length));
    }
    EXPECT_NE(std::find(narrow.begin(), narrow.end(), "caf\xE9"), narrow.end());

    char16_t name[256];
    uint32_t length = 256;
    HKEY valuesOnly = 0;
    ASSERT_EQ(openRc(kHkeyLocalMachine, parent, reg::kQueryValue, &valuesOnly), 0u);
    EXPECT_EQ(regEnumKeyNamesW(valuesOnly, &wide), err::kAccessDenied);
    EXPECT_EQ(regEnumKeyExW(valuesOnly, 0, name, &length, nullptr, nullptr, nullptr), err::kAccessDenied);
    HKEY doomed = create(key, u"Doomed");
    // The key is deleted while its handle is open. Both ways of listing must then report the
    // deleted key, not an empty list.
    ASSERT_EQ(regDeleteKeyW(key, u"Doomed"), 0u);
    EXPECT_EQ(regEnumKeyNamesW(doomed, &wide), err::kKeyDeleted);
    EXPECT_EQ(regEnumKeyExW(doomed, 0, name, &length, nullptr, nullptr, nullptr), err::kKeyDeleted);
    for (HKEY open : {key, valuesOnly, doomed}) regCloseKey(open);
}

// A failed ASSERT in a check returns from that check alone. Nothing follows the call, so the rule
// ends there, is marked as failed, and the other rows still run.
TEST_P(RegistryRule, Holds) { GetParam().check(); }

// The generator replaces the default numbering, so a rule can be picked by name, as in
// Conformance/RegistryRule.Holds/InvalidHandlesGive6, and keeps that name when rows are added
// before it.
INSTANTIATE_TEST_SUITE_P(Conformance, RegistryRule, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<Rule>& info) { return std::string(info.param.name); });

}  // namespace
