/*
 * Reads, writes, copies and deletes registry values and key trees, with one set of templates
 * serving narrow and wide text. The public functions at the end only fix the text type, and
 * Width<Text> supplies the matching registry calls. A scope index is turned into a root key, and
 * OpenedKey closes its handle on whichever return is taken. Reads and deletions only open keys,
 * while value writes go through openOrCreate, which makes the missing ones. Copying and deleting
 * trees recurse, and stop at the first error with the work done so far left in place.
 */
#include "config/registry_primitives.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/key_reads.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "platform/pi_security_descriptor.h"
#include "platform/registry_hive.h"

namespace hlx::config::detail {

// Needs four readable bytes: 78 56 34 12 gives 0x12345678 on any host. Each byte is widened to
// unsigned before its shift, so a top byte of 0x80 or more does not reach the sign bit of an int.
uint32_t littleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace hlx::config::detail

namespace {

using hlx::config::kWrongValue;
using hlx::config::detail::Width;
using hlx::os::HKEY;
namespace reg = hlx::os::reg;
namespace err = hlx::os::err;

// The same index is also compared with 2 in openOrCreate to choose the security of new keys, so
// scope and root must be kept in step.
HKEY rootOf(int32_t scope) { return hiveFromIndex(static_cast<uint32_t>(scope)); }

// A key handle closed when the scope ends, with the two calls that the shared reads make.
template <typename Text>
class OpenedKey {
public:
    OpenedKey() = default;
    // A key_ of 0 means that nothing was opened, so a failed open needs no special care from the
    // caller.
    ~OpenedKey() {
        if (key_ != 0) hlx::os::regCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    // For the open call to fill. Use it on a fresh object only, as a handle already held would be
    // overwritten without being closed.
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

    uint32_t query(const Text& name, uint32_t* type, uint8_t* data, uint32_t* size) {
        return Width<Text>::query(key_, name.c_str(), type, data, size);
    }
    // As regEnumKeyEx (no class, no time), from all names read at index 0 in one transaction.
    uint32_t enumerate(uint32_t index, typename Width<Text>::Char* name, uint32_t* length) {
        // Index 0 starts a new snapshot, and later indexes are served from it, so keys added or
        // removed meanwhile do not shift the enumeration. A failed read leaves listed_ false, and
        // the next call reads again whatever its index.
        if (index == 0 || !listed_) {
            const uint32_t rc = Width<Text>::enumKeyNames(key_, &names_);
            listed_ = rc == 0;
            if (rc != 0) return rc;
        }
        if (index >= names_.size()) return err::kNoMoreItems;
        const auto& text = names_[index];
        // On entry *length is the capacity with the terminator, on success the length without it.
        // The name "Run" with a capacity of 3 gives kMoreData and *length 4; with 4 it is copied
        // and *length becomes 3.
        if (*length < text.size() + 1) {
            *length = static_cast<uint32_t>(text.size() + 1);
            return err::kMoreData;
        }
        std::copy(text.begin(), text.end(), name);
        name[text.size()] = 0;
        *length = static_cast<uint32_t>(text.size());
        return 0;
    }

private:
    HKEY key_ = 0;
    std::vector<std::basic_string<typename Width<Text>::Char>> names_;
    bool listed_ = false;
};

// The key at a path, for the reads of one query: the query opens and reads in one transaction.
template <typename Text>
class KeyAtPath {
public:
    // The path is held by reference, so it must outlive this object; a temporary must not be
    // passed.
    KeyAtPath(int32_t scope, const Text& path) : root_(rootOf(scope)), path_(path) {}
    uint32_t query(const Text& name, uint32_t* type, uint8_t* data, uint32_t* size) {
        return Width<Text>::queryBelow(root_, path_.c_str(), name.c_str(), type, data, size);
    }

private:
    HKEY root_;
    const Text& path_;
};

template <typename Text>
uint32_t openKey(int32_t scope, const Text& path, uint32_t access, OpenedKey<Text>* key) {
    // Opens without creating, so a missing key comes back as the registry's error and nothing
    // changes.
    return Width<Text>::open(rootOf(scope), path.c_str(), 0, access, key->out());
}

// The part of a path above its last "Volatile" name ("" when it has none or starts with it).
template <typename Text>
Text aboveVolatileSection(const Text& path) {
    static const std::u16string kVolatile = u"VOLATILE";
    // Walks the names from right to left. For "Software\App\Volatile\Run" it passes over "Run",
    // finds "Volatile" starting at 13, and returns the first 12 characters, "Software\App".
    size_t end = path.size();
    while (end > 0) {
        size_t start = end;
        while (start > 0 && path[start - 1] != '\\') --start;
        // Folding makes the comparison independent of case, so "volatile" and "Volatile" both
        // match; a longer name such as "VolatileData" does not.
        if (Width<Text>::folded(Text(path.substr(start, end - start))) == kVolatile) {
            return start > 1 ? Text(path.substr(0, start - 1)) : Text();
        }
        if (start == 0) break;
        // Steps over the backslash to the end of the name before it.
        end = start - 1;
    }
    return Text();
}

// Opens the key or makes it, with any missing keys above it. A persistence of 0 asks for a
// volatile key, any other value for a lasting one. On success the caller owns the handle in *key
// and must close it.
template <typename Text>
uint32_t openOrCreate(int32_t scope, HKEY root, const Text& path, uint32_t access, HKEY* key, int32_t persistence) {
    const uint32_t options = persistence == 0 ? reg::kOptionVolatile : reg::kOptionNonVolatile;
    if (persistence == 0) {
        // Missing keys are made with the options of the new key; without this, a volatile write into
        // a tree that does not exist yet would make the main tree above "\Volatile" volatile too
        // (gone at a restart, and every ordinary write below it refused with 1021).
        Text above = aboveVolatileSection(path);
        if (!above.empty()) {
            HKEY parent = 0;
            // Passing persistence 1 makes this call skip the volatile branch, so the recursion is
            // one level deep. The handle is not needed: the aim is that the upper tree exists as a
            // lasting one before the volatile part is made.
            uint32_t rc = openOrCreate(scope, root, above, reg::kQueryValue, &parent, 1);
            if (rc != 0) return rc;
            hlx::os::regCloseKey(parent);
        }
    }
    if (scope != 2) {
        // The create call opens a key that is already there, and a null security argument gives a
        // new key the default security.
        return Width<Text>::create(root, path.c_str(), Width<Text>::keyClass(), options, access, nullptr, key, nullptr);
    }
    // The all-users writable tree: an existing key keeps its access; a missing one gets the descriptor
    // of full control for authenticated users and the local system.
    uint32_t rc = Width<Text>::open(root, path.c_str(), 0, access, key);
    // Only a missing key leads on to creation. Success returns the open handle, and other errors,
    // such as denied access, reach the caller unchanged.
    if (rc != err::kFileNotFound) return rc;
    PiSecurityDescriptor descriptor(PiSecurityDescriptor::kRegistryKey, 1, PiSecurityDescriptor::kNoEntry,
                                    PiSecurityDescriptor::kFullControl, PiSecurityDescriptor::kNoEntry,
                                    PiSecurityDescriptor::kFullControl);
    // If another process makes the key after the open above, this call simply opens it, and the
    // descriptor is not applied.
    return Width<Text>::create(root, path.c_str(), Width<Text>::keyClass(), options, access,
                               descriptor.securityAttributes(), key, nullptr);
}

template <typename Text>
uint32_t queryValueInfo(int32_t scope, const Text& path, const Text& name, uint32_t* type, uint32_t* size) {
    OpenedKey<Text> key;
    uint32_t rc = openKey(scope, path, reg::kQueryValue, &key);
    // A null data pointer asks for type and size alone, so no value data is copied.
    return rc != 0 ? rc : key.query(name, type, nullptr, size);
}

// Appends to the list, which is not cleared here; the regGet forms clear it first.
template <typename Text>
uint32_t addSubKeyNames(std::vector<Text>& list, int32_t scope, const Text& path) {
    OpenedKey<Text> key;
    uint32_t rc = openKey(scope, path, reg::kEnumerateSubKeys, &key);
    return rc != 0 ? rc : hlx::config::detail::appendSubKeyNames(key, list);
}

template <typename Text>
uint32_t getString(int32_t scope, const Text& path, const Text& name, Text& out) {
    KeyAtPath<Text> key(scope, path);
    return hlx::config::detail::readString(key, name, out, false);
}

template <typename Text>
uint32_t getDword(int32_t scope, const Text& path, const Text& name, uint32_t* out) {
    KeyAtPath<Text> key(scope, path);
    return hlx::config::detail::readDword(key, name, out);
}

template <typename Text>
uint32_t getBinary(int32_t scope, const Text& path, const Text& name, uint8_t* buffer, uint32_t* length) {
    // A null buffer is accepted only with *length 0, the way to ask for the size. With any other
    // length, the read would be promised room that does not exist.
    if (length == nullptr || (buffer == nullptr && *length != 0)) return err::kInvalidParameter;
    // Two queries (the size, then the data) on one handle: a key deleted in between gives 1018.
    OpenedKey<Text> key;
    uint32_t rc = openKey(scope, path, reg::kQueryValue, &key);
    return rc != 0 ? rc : hlx::config::detail::readBinary(key, name, buffer, length);
}

// Makes the key if it is missing, so writing a value needs no earlier forceKeyExistence. The
// persistence matters only for keys made on the way; a key that exists keeps its kind.
template <typename Text>
uint32_t setValue(int32_t scope, const Text& path, const Text& name, uint32_t type, const uint8_t* data,
                  uint32_t length, int32_t persistence) {
    OpenedKey<Text> key;
    uint32_t rc = openOrCreate(scope, rootOf(scope), path, reg::kSetValue, key.out(), persistence);
    if (rc != 0) return rc;
    return Width<Text>::set(key.get(), name.c_str(), type, data, length);
}

template <typename Text>
uint32_t setString(int32_t scope, const Text& path, const Text& name, const Text& text, int32_t persistence) {
    // The terminator is stored as part of the value: a wide "abc" takes (3 + 1) * 2 = 8 bytes.
    const uint32_t bytes = static_cast<uint32_t>((text.size() + 1) * Width<Text>::kUnitBytes);
    return setValue(scope, path, name, reg::kSz, reinterpret_cast<const uint8_t*>(text.c_str()), bytes, persistence);
}

template <typename Text>
uint32_t setDword(int32_t scope, const Text& path, const Text& name, uint32_t value, int32_t persistence) {
    // Spelled out byte by byte so that the stored order does not depend on the host: 0x12345678 is
    // written as 78 56 34 12, the order that littleEndian32 reads.
    const uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return setValue(scope, path, name, reg::kDword, data, 4, persistence);
}

template <typename Text>
uint32_t keyExists(int32_t scope, const Text& path) {
    OpenedKey<Text> key;
    // Any failure to open counts as absent, so a key that exists but may not be read also gives 0.
    return openKey(scope, path, reg::kQueryValue, &key) == 0 ? 1 : 0;
}

// The handle is closed on return and the key stays. An existing key is only opened and keeps its
// values.
template <typename Text>
uint32_t forceExistence(int32_t scope, const Text& path, int32_t persistence) {
    OpenedKey<Text> key;
    return openOrCreate(scope, rootOf(scope), path, reg::kQueryValue, key.out(), persistence);
}

template <typename Text>
uint32_t deleteValue(int32_t scope, const Text& path, const Text& name) {
    OpenedKey<Text> key;
    // A missing key, refused access and a missing value all end in the same code, so callers
    // cannot tell them apart.
    if (openKey(scope, path, reg::kWrite, &key) != 0) return kWrongValue;
    return Width<Text>::deleteValue(key.get(), name.c_str()) == 0 ? 0 : kWrongValue;
}

// The lengths of the longest sub-key name, value name and value data of an open key, in units of the
// form (data in bytes), for buffers that every entry fits.
struct Maxima {
    // Once maximaOf has filled them, both name lengths include room for a terminator, while
    // valueData is a plain byte count and may be 0.
    uint32_t subKeyName = 0;
    uint32_t valueName = 0;
    uint32_t valueData = 0;
};

template <typename Text>
uint32_t maximaOf(HKEY key, Maxima* out) {
    hlx::os::RegKeyInfo info;
    uint32_t rc = Width<Text>::queryInfo(key, nullptr, nullptr, &info);
    if (rc != 0) return rc;
    // The registry reports name lengths without the terminator, but the enumeration calls need
    // room for it: a longest name of 12 units calls for a buffer of 13.
    out->subKeyName = info.maxSubKeyLength + 1;
    out->valueName = info.maxValueNameLength + 1;
    out->valueData = info.maxValueLength;
    return 0;
}

// The sub-key at `index` of an open key into a buffer of `*capacity` units at first, grown (and kept
// grown in `*capacity`) when the name is longer: to the length the registry reports, else twice the
// size, up to 32,768 units.
template <typename Text>
uint32_t subKeyAt(HKEY key, uint32_t index, uint32_t* capacity, Text* name) {
    // Capacity must be at least 1 on entry, since doubling 0 would never grow. Starting from 1,025
    // with no longer length reported, the tries are 1,025, 2,050, 4,100, 8,200 and 16,400 units;
    // the next would be 32,800, above the limit, so kMoreData is returned.
    constexpr uint32_t kLargest = 32768;
    while (true) {
        std::vector<typename Width<Text>::Char> buffer(*capacity);
        uint32_t length = *capacity;
        uint32_t rc = Width<Text>::enumKey(key, index, buffer.data(), &length, nullptr, nullptr, nullptr);
        // The name is changed only on success, and its length comes from the call, without the
        // terminator.
        if (rc == 0) *name = Text(buffer.data(), length);
        if (rc != err::kMoreData) return rc;
        uint32_t grown = length > *capacity ? length : *capacity * 2;
        if (grown > kLargest) return rc;
        *capacity = grown;
    }
}

// Copies every value of one open key to another. Values of the same name in the target are
// replaced and its other values stay. The maxima are taken by reference, so sizes refreshed here
// also serve the caller's later sub-key loop.
template <typename Text>
uint32_t copyValues(HKEY source, HKEY target, Maxima& maxima) {
    for (uint32_t index = 0;; ++index) {
        uint32_t rc = 0;
        // A value may grow after the maxima were read. The first kMoreData refreshes them and
        // repeats the same index; a second one is handed to the caller, so a value that keeps
        // growing cannot hold the loop.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::vector<typename Width<Text>::Char> name(maxima.valueName);
            // Never a null data buffer: a value that grew since the maxima gives 234, not its size alone.
            std::vector<uint8_t> data(std::max<uint32_t>(maxima.valueData, 1));
            // Set anew for each attempt, because the enumeration overwrites both lengths.
            uint32_t nameLength = maxima.valueName;
            uint32_t size = static_cast<uint32_t>(data.size());
            uint32_t type = 0;
            rc = Width<Text>::enumValue(source, index, name.data(), &nameLength, &type, data.data(), &size);
            if (rc == 0) {
                rc = Width<Text>::set(target, name.data(), type, data.data(), size);
                if (rc != 0) return rc;
                break;
            }
            if (rc != err::kMoreData || attempt == 1) break;
            if ((rc = maximaOf<Text>(source, &maxima)) != 0) return rc;
        }
        // Running out of entries is the normal end of the loop and therefore becomes success.
        if (rc == err::kNoMoreItems) return 0;
        if (rc != 0) return rc;
    }
}

// The target key itself must already exist, as it is only opened; the keys below it are made here.
// Values are copied before sub-keys, and what the target already holds is merged with, not
// cleared. Each level keeps its source and target handles open while its children are copied.
template <typename Text>
uint32_t copyTree(int32_t sourceScope, const Text& sourcePath, int32_t targetScope, const Text& targetPath,
                  int32_t persistence) {
    OpenedKey<Text> source;
    uint32_t rc = openKey(sourceScope, sourcePath, reg::kQueryValue | reg::kEnumerateSubKeys, &source);
    if (rc != 0) return rc;
    OpenedKey<Text> target;
    rc = openKey(targetScope, targetPath, reg::kSetValue | reg::kCreateSubKey, &target);
    if (rc != 0) return rc;
    Maxima maxima;
    if ((rc = maximaOf<Text>(source.get(), &maxima)) != 0) return rc;
    if ((rc = copyValues<Text>(source.get(), target.get(), maxima)) != 0) return rc;
    for (uint32_t index = 0;; ++index) {
        Text name;
        // The capacity grown for a long name stays in maxima.subKeyName, so later names at this
        // level start with the larger buffer.
        rc = subKeyAt<Text>(source.get(), index, &maxima.subKeyName, &name);
        if (rc == err::kNoMoreItems) return 0;
        if (rc != 0) return rc;
        {
            OpenedKey<Text> child;
            // The child is made relative to the open target key, with the caller's persistence
            // and, for scope 2, the shared descriptor. Its handle is closed at the end of this
            // block; the recursive call opens the child again by its full path.
            rc = openOrCreate(targetScope, target.get(), name, reg::kQueryValue, child.out(), persistence);
            if (rc != 0) return rc;
        }
        const Text separator(Width<Text>::backslash());
        // Both paths grow by the same name: copying "A\B" to "X" handles the child "C" as "A\B\C"
        // to "X\C".
        rc = copyTree(sourceScope, Text(sourcePath + separator + name), targetScope,
                      Text(targetPath + separator + name), persistence);
        if (rc != 0) return rc;
    }
}

template <typename Char>
bool emptyPath(const Char* path) {
    return path == nullptr || path[0] == 0;
}

// Deletes from the leaves upwards, because the registry's plain delete refuses a key that still
// has sub-keys. An error stops the walk, and children deleted before it stay deleted.
template <typename Text>
uint32_t deleteTree(HKEY root, const typename Width<Text>::Char* path) {
    // An empty path would stand for the root handle itself, so the walk would empty the whole
    // root; null is treated the same way.
    if (emptyPath(path)) return hlx::config::kNoPathToDelete;
    OpenedKey<Text> key;
    uint32_t rc = Width<Text>::open(root, path, 0, reg::kDelete | reg::kEnumerateSubKeys, key.out());
    if (rc != 0) return rc;
    // The key is opened with DELETE and KEY_ENUMERATE_SUB_KEYS only (no info query): the name buffer
    // starts at 1,025 units and grows for a longer name.
    uint32_t capacity = hlx::config::kSubKeyNameUnits;
    while (true) {
        // Each child is gone when the next is asked for, so the index stays 0.
        Text child;
        rc = subKeyAt<Text>(key.get(), 0, &capacity, &child);
        // No children are left, so the key can go. Its own handle is still open here, and the
        // registry completes the removal when that handle is closed on return.
        if (rc == err::kNoMoreItems) return Width<Text>::deleteKey(root, path);
        if (rc != 0) return rc;
        // The recursive call closes the child's handle before it returns, which lets the child
        // disappear before index 0 is asked for again.
        if ((rc = deleteTree<Text>(key.get(), child.c_str())) != 0) return rc;
    }
}

}  // namespace

uint32_t regQueryValueInfo(int32_t scope, const PiString& path, const PiString& name, uint32_t* type, uint32_t* size) {
    return queryValueInfo(scope, path, name, type, size);
}
uint32_t regQueryValueInfoW(int32_t scope, const PiWString& path, const PiWString& name, uint32_t* type,
                            uint32_t* size) {
    return queryValueInfo(scope, path, name, type, size);
}

uint32_t regAddSubKeyNames(std::vector<PiString>& list, int32_t scope, const PiString& path) {
    return addSubKeyNames(list, scope, path);
}
uint32_t regAddSubKeyNamesW(std::vector<PiWString>& list, int32_t scope, const PiWString& path) {
    return addSubKeyNames(list, scope, path);
}

uint32_t regGetSubKeyNames(std::vector<PiString>& list, int32_t scope, const PiString& path) {
    // Cleared before the key is opened, so a failed call leaves an empty list and not the names of
    // an earlier one.
    list.clear();
    return addSubKeyNames(list, scope, path);
}
uint32_t regGetSubKeyNamesW(std::vector<PiWString>& list, int32_t scope, const PiWString& path) {
    list.clear();
    return addSubKeyNames(list, scope, path);
}

uint32_t regGetString(int32_t scope, const PiString& path, const PiString& name, PiString& out) {
    return getString(scope, path, name, out);
}
uint32_t regGetStringW(int32_t scope, const PiWString& path, const PiWString& name, PiWString& out) {
    return getString(scope, path, name, out);
}

uint32_t regGetDword(int32_t scope, const PiString& path, const PiString& name, uint32_t* out) {
    return getDword(scope, path, name, out);
}
uint32_t regGetDwordW(int32_t scope, const PiWString& path, const PiWString& name, uint32_t* out) {
    return getDword(scope, path, name, out);
}

uint32_t regGetBinary(int32_t scope, const PiString& path, const PiString& name, uint8_t* buffer, uint32_t* length) {
    return getBinary(scope, path, name, buffer, length);
}
uint32_t regGetBinaryW(int32_t scope, const PiWString& path, const PiWString& name, uint8_t* buffer,
                       uint32_t* length) {
    return getBinary(scope, path, name, buffer, length);
}

uint32_t regSetString(int32_t scope, const PiString& path, const PiString& name, const PiString& text,
                      int32_t persistence) {
    return setString(scope, path, name, text, persistence);
}
uint32_t regSetStringW(int32_t scope, const PiWString& path, const PiWString& name, const PiWString& text,
                       int32_t persistence) {
    return setString(scope, path, name, text, persistence);
}

uint32_t regSetDword(int32_t scope, const PiString& path, const PiString& name, uint32_t value, int32_t persistence) {
    return setDword(scope, path, name, value, persistence);
}
uint32_t regSetDwordW(int32_t scope, const PiWString& path, const PiWString& name, uint32_t value,
                      int32_t persistence) {
    return setDword(scope, path, name, value, persistence);
}

// The bytes are stored exactly as given, with no terminator or change of order, unlike the string
// and number forms.
uint32_t regSetBinary(int32_t scope, const PiString& path, const PiString& name, const uint8_t* data, uint32_t length,
                      int32_t persistence) {
    return setValue(scope, path, name, reg::kBinary, data, length, persistence);
}
uint32_t regSetBinaryW(int32_t scope, const PiWString& path, const PiWString& name, const uint8_t* data,
                       uint32_t length, int32_t persistence) {
    return setValue(scope, path, name, reg::kBinary, data, length, persistence);
}

uint32_t regKeyExists(int32_t scope, const PiString& path) { return keyExists(scope, path); }
uint32_t regKeyExistsW(int32_t scope, const PiWString& path) { return keyExists(scope, path); }

uint32_t forceKeyExistence(int32_t scope, const PiString& path, int32_t persistence) {
    return forceExistence(scope, path, persistence);
}
uint32_t forceKeyExistenceW(int32_t scope, const PiWString& path, int32_t persistence) {
    return forceExistence(scope, path, persistence);
}

// An empty path yields kNoPathToDelete, so this cannot be used to clear a whole hive.
uint32_t removeKeyAndSubKeys(int32_t scope, const PiString& path) { return deleteKeyTree(rootOf(scope), path.c_str()); }
uint32_t removeKeyAndSubKeysW(int32_t scope, const PiWString& path) {
    return deleteKeyTreeW(rootOf(scope), path.c_str());
}

uint32_t copyKeyAndSubKeys(int32_t sourceScope, const PiString& sourcePath, int32_t targetScope,
                           const PiString& targetPath, int32_t persistence) {
    // Names and data are copied through the wide calls, so that nothing passes through the ANSI code
    // page: a string value with a character that the page lacks would otherwise come out changed.
    PiWString source = sourcePath.toWide();
    // Both paths are converted before either key is opened, so a conversion failure changes
    // nothing.
    PiWString target = targetPath.toWide();
    if ((source.empty() && !sourcePath.empty()) || (target.empty() && !targetPath.empty())) {
        return err::kInvalidParameter;  // a path that cannot be converted never stands for the root
    }
    return copyTree(sourceScope, source, targetScope, target, persistence);
}
uint32_t copyKeyAndSubKeysW(int32_t sourceScope, const PiWString& sourcePath, int32_t targetScope,
                            const PiWString& targetPath, int32_t persistence) {
    return copyTree(sourceScope, sourcePath, targetScope, targetPath, persistence);
}

uint32_t regDeleteValue(int32_t scope, const PiString& path, const PiString& name) {
    return deleteValue(scope, path, name);
}
uint32_t regDeleteValueW(int32_t scope, const PiWString& path, const PiWString& name) {
    return deleteValue(scope, path, name);
}

// Keys are opened below the given root, and scope only decides which security a new key gets. The
// handle in *key belongs to the caller.
uint32_t regOpenOrCreateKey(int32_t scope, HKEY root, const PiString& path, uint32_t access, HKEY* key,
                            int32_t persistence) {
    return openOrCreate(scope, root, path, access, key, persistence);
}
uint32_t regOpenOrCreateKeyW(int32_t scope, HKEY root, const PiWString& path, uint32_t access, HKEY* key,
                             int32_t persistence) {
    return openOrCreate(scope, root, path, access, key, persistence);
}

// The text type has to be named here, since it cannot be deduced from a plain character pointer.
uint32_t deleteKeyTree(HKEY root, const char* path) { return deleteTree<PiString>(root, path); }
uint32_t deleteKeyTreeW(HKEY root, const char16_t* path) { return deleteTree<PiWString>(root, path); }
