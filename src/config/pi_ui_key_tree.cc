/*
 * Turns registry keys into a stream of records and turns such a stream back into calls on a
 * KeyTreeTarget. Export opens each key, writes its limits and counts, then its values, then
 * recurses into its sub-keys; import reads in exactly that order, so writeKey and readKey must
 * change together. Each record states the limits that the records directly below it have to
 * respect. RegistryKeyTreeTarget keeps the keys it has open on a stack, whose top is the parent of
 * the next key and the owner of the next value.
 */
#include "config/pi_ui_key_tree.h"

#include <algorithm>

#include "os/registry.h"
#include "os/win_errors.h"
#include "platform/byte_order.h"
#include "platform/bytes_to_hex.h"
#include "service/trace_stream.h"

namespace hlx::config::envfile {

namespace err = hlx::os::err;
using hlx::platform::get32le;
namespace reg = hlx::os::reg;
using hlx::os::HKEY;

namespace {

// Marks a handle that is not open, so that KeyHandle and RegistryKeyTreeTarget::endKey leave it
// alone.
constexpr HKEY kClosed = 0xFFFFFFFFu;

// Multi-strings are left out because their inner NULs need a conversion of their own.
bool isStringType(uint32_t type) { return type == reg::kSz || type == reg::kExpandSz; }

// ---- Export ----

// Closes a key handle when it goes out of scope.
struct KeyHandle {
    HKEY key = kClosed;
    KeyHandle() = default;
    // A copy would close the same key twice.
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    ~KeyHandle() {
        if (key != kClosed) hlx::os::regCloseKey(key);
    }
};

// A value's data in the file's form.
uint32_t writeValueData(ByteSink& sink, Form form, uint32_t type, const std::vector<uint8_t>& data) {
    // The wide form stores the registry's bytes unchanged, and so does the ANSI form for data that
    // is not text. Only text in the ANSI form is converted.
    if (form == Form::kWide || (!isStringType(type) && type != reg::kMultiSz)) {
        uint32_t rc = writeWord(sink, static_cast<uint32_t>(data.size()));
        return rc != 0 ? rc : sink.write(data.data(), static_cast<uint32_t>(data.size()));
    }
    std::u16string units = unitsOf(data);
    std::string bytes;
    if (isStringType(type)) {
        // The text is cut at its first NUL and stored without a terminator, which readValue
        // appends again. The 6 bytes of a wide "ab" with its NUL are written as length 2 and the
        // bytes a and b.
        size_t end = units.find(u'\0');
        if (end != std::u16string::npos) units.resize(end);
        if (!wideToAnsi(units, &bytes)) return err::kNoUnicodeTranslation;
    } else if (!multiStringWideToAnsi(units, &bytes)) {
        return err::kNoUnicodeTranslation;
    }
    uint32_t rc = writeWord(sink, static_cast<uint32_t>(bytes.size()));
    return rc != 0 ? rc : sink.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// One key record and, recursively, its sub-keys. `key` is open for reading; `classCapacity` is the
// limit that the enclosing record gave for this key's class.
uint32_t writeKey(ByteSink& sink, Form form, HKEY key, const std::u16string& name, uint32_t classCapacity,
                  uint32_t depth) {
    // The reader applies the same depth limit, so a tree too deep to be imported is not exported
    // either.
    if (depth > kMaxDepth) return err::kInvalidData;
    // One unit at least, so that the query has a buffer to write to. The length passed in counts
    // the terminator; the one handed back does not, hence the resize below.
    std::u16string keyClass(std::max<uint32_t>(classCapacity, 1), u'\0');
    auto classLength = static_cast<uint32_t>(keyClass.size());
    hlx::os::RegKeyInfo info;
    uint32_t rc = hlx::os::regQueryInfoKeyW(key, keyClass.data(), &classLength, &info);
    if (rc != 0) return rc;
    keyClass.resize(classLength);
    // The registry reports its longest lengths without the terminator, and the limits in the file
    // include it: a longest class of 7 units gives the limit 8.
    uint32_t subKeyClassLimit = info.maxClassLength + 1;
    uint32_t valueNameLimit = std::max(info.maxValueNameLength + 1, kMinValueNameLimit);

    if ((rc = writeText(sink, form, name)) != 0 || (rc = writeText(sink, form, keyClass)) != 0) return rc;
    // readKey picks these seven words by position, so their order is part of the format. The last
    // one is written as 0 and is not used when read.
    for (uint32_t word : {info.subKeys, kSubKeyNameLimit, subKeyClassLimit, info.values, valueNameLimit,
                          info.maxValueLength, 0u}) {
        if ((rc = writeWord(sink, word)) != 0) return rc;
    }
    if ((rc = writeWord64(sink, info.lastWriteTime)) != 0) return rc;

    // Values. A value or key that outgrew the limits while the tree is written (234) ends the
    // export: its buffer would hold nothing that could be written.
    std::u16string valueName(valueNameLimit, u'\0');
    // One byte at least, so that the pointer is not null when all values are empty; RegEnumValueW
    // takes a null data pointer as a request for the size alone.
    std::vector<uint8_t> data(std::max<uint32_t>(info.maxValueLength, 1));
    for (uint32_t i = 0; i < info.values; ++i) {
        // Both lengths are in-out arguments: the call overwrites them with the actual sizes, so
        // they have to be set to the full capacity again for each value.
        uint32_t nameLength = valueNameLimit;
        uint32_t type = 0;
        auto size = static_cast<uint32_t>(data.size());
        rc = hlx::os::regEnumValueW(key, i, valueName.data(), &nameLength, &type, data.data(), &size);
        // The value count is already in the record, so when values vanish during the export it has
        // to fail; fewer records than announced would shift what the reader takes next.
        if (rc != 0) return rc;
        std::vector<uint8_t> valueData(data.begin(), data.begin() + size);
        if ((rc = writeText(sink, form, std::u16string_view(valueName.data(), nameLength))) != 0 ||
            (rc = writeWord(sink, type)) != 0 || (rc = writeValueData(sink, form, type, valueData)) != 0) {
            return rc;
        }
    }

    std::u16string subKeyName(kSubKeyNameLimit, u'\0');
    for (uint32_t i = 0; i < info.subKeys; ++i) {
        uint32_t nameLength = kSubKeyNameLimit;
        rc = hlx::os::regEnumKeyExW(key, i, subKeyName.data(), &nameLength, nullptr, nullptr, nullptr);
        if (rc != 0) return rc;
        std::u16string child(subKeyName.data(), nameLength);
        // Declared inside the loop, so each sub-key is closed before the next is opened and the
        // recursion holds one handle per level.
        KeyHandle childKey;
        if ((rc = hlx::os::regOpenKeyExW(key, child.c_str(), 0, reg::kRead, &childKey.key)) != 0) return rc;
        // Passes on the class limit just written to this record, so a class that has outgrown it
        // fails in the child's query and is not written beyond the limit.
        if ((rc = writeKey(sink, form, childKey.key, child, subKeyClassLimit, depth + 1)) != 0) return rc;
    }
    return 0;
}

// ---- Import ----

struct KeyLimits {
    uint32_t nameLimit;
    uint32_t classLimit;
};

uint32_t readValue(ByteSource& source, Form form, uint32_t nameLimit, uint32_t dataLimit, KeyTreeTarget& target) {
    std::u16string name;
    uint32_t type = 0;
    uint32_t length = 0;
    uint32_t rc = readText(source, form, nameLimit, &name);
    if (rc != 0 || (rc = readWord(source, &type)) != 0 || (rc = readWord(source, &length)) != 0) return rc;
    // Tested before the buffer is allocated, so a wrong length word cannot ask for up to 4 GiB.
    if (length > dataLimit) return err::kInvalidData;
    std::vector<uint8_t> data(length);
    if ((rc = source.read(data.data(), length)) != 0) return rc;
    if (form == Form::kAnsi && (isStringType(type) || type == reg::kMultiSz)) {
        // The bytes with a NUL appended, converted: the wide text with its terminator.
        std::string bytes(data.begin(), data.end());
        bytes.push_back('\0');
        std::u16string units;
        bool converted = isStringType(type) ? ansiToWide(bytes, &units) : multiStringAnsiToWide(bytes, &units);
        if (!converted) return err::kInvalidData;
        // The target thus gets registry-style bytes in both forms. The stored bytes a and b become
        // three units with the NUL, that is 6 bytes; an empty ANSI string becomes a lone NUL of 2
        // bytes.
        data = wideBytes(units);
    }
    return target.setValue(name, type, data);
}

// Reads one record and its whole branch. All fields and limits are read and checked before
// beginKey, so a record with bad limits does not create its key.
uint32_t readKey(ByteSource& source, Form form, KeyLimits limits, uint32_t depth, KeyTreeTarget& target) {
    if (depth > kMaxDepth) return err::kInvalidData;
    std::u16string name;
    std::u16string keyClass;
    uint32_t rc = readText(source, form, limits.nameLimit, &name);
    if (rc != 0 || (rc = readText(source, form, limits.classLimit, &keyClass)) != 0) return rc;
    uint32_t words[7];
    uint64_t lastWriteTime = 0;
    for (uint32_t& word : words) {
        if ((rc = readWord(source, &word)) != 0) return rc;
    }
    // Read only to move past it; the time is not handed to the target.
    if ((rc = readWord64(source, &lastWriteTime)) != 0) return rc;
    uint32_t subKeys = words[0];
    KeyLimits subKeyLimits{words[1], words[2]};
    uint32_t values = words[3];
    uint32_t valueNameLimit = words[4];
    uint32_t valueDataLimit = words[5];
    // The ANSI data limit is held to half the maximum because it is doubled below, so the result
    // stays within kMaxValueDataLimit and cannot wrap around.
    if (subKeyLimits.nameLimit > kMaxKeyNameLimit || subKeyLimits.classLimit > kMaxClassLimit ||
        valueNameLimit > kMaxValueNameLimit ||
        valueDataLimit > (form == Form::kAnsi ? kMaxValueDataLimit / 2 : kMaxValueDataLimit)) {
        return err::kInvalidData;
    }
    // The recorded limit was measured on the registry's wide data, whereas ANSI data can have
    // another length. Doubling leaves room for that: a recorded limit of 6 admits 12 bytes.
    if (form == Form::kAnsi) valueDataLimit *= 2;

    // A beginKey that fails gets no endKey, so a target must not count such a key as open.
    if ((rc = target.beginKey(depth, name, keyClass)) != 0) return rc;
    // Values come before sub-keys, as in writeKey, and they have to: setValue applies to the key
    // last begun. Both loops stop at the first failure, but endKey still runs, so each key that
    // was begun is also ended.
    for (uint32_t i = 0; i < values && rc == 0; ++i) rc = readValue(source, form, valueNameLimit, valueDataLimit, target);
    for (uint32_t i = 0; i < subKeys && rc == 0; ++i) rc = readKey(source, form, subKeyLimits, depth + 1, target);
    target.endKey();
    return rc;
}

// ---- Trace texts ----

std::string narrow(std::u16string_view text) {
    std::string bytes;
    if (!wideToAnsi(text, &bytes)) bytes = "?";
    return bytes;
}

// Formats a value for the trace by its type: a string in quotes, a 4-byte DWORD in decimal, a
// multi-string as 'a', 'b'. Anything else, including a DWORD of another size, is dumped in hex:
// the bytes 01 02 03 of type 3 give (type:3, len:3) --> 010203.
std::string valueText(uint32_t type, const std::vector<uint8_t>& data) {
    std::u16string units = unitsOf(data);
    if (isStringType(type)) {
        size_t end = units.find(u'\0');
        if (end != std::u16string::npos) units.resize(end);
        return "'" + narrow(units) + "'";
    }
    if (type == reg::kDword && data.size() == 4) return std::string(toDec(get32le(data.data())));
    if (type == reg::kMultiSz) {
        std::string text;
        size_t at = 0;
        while (at < units.size()) {
            size_t end = units.find(u'\0', at);
            if (end == std::u16string::npos) end = units.size();
            // An empty string marks the end of the list, so units after it are not shown.
            if (end == at) break;
            if (!text.empty()) text += ", ";
            text += "'" + narrow(std::u16string_view(units).substr(at, end - at)) + "'";
            at = end + 1;
        }
        return text;
    }
    // Two digits per byte and one more character for a closing NUL, which pop_back drops: 3 bytes
    // take 7 characters and leave 6.
    std::string hex(data.size() * 2 + 1, '\0');
    bytesToHex(data.data(), hex.data(), static_cast<uint32_t>(data.size()));
    hex.pop_back();
    return "(type:" + std::string(toDec(type)) + ", len:" + std::string(toDec(static_cast<uint32_t>(data.size()))) +
           ") --> " + hex;
}

}  // namespace

// ---- PiUiKeyTree ----

uint32_t PiUiKeyTree::exportSubtree(ByteSink& sink, const std::u16string& subPath, Form form) const {
    // The root word goes out before the key is opened, so a key that does not exist still leaves
    // these bytes in the sink.
    uint32_t rc = writeWord(sink, root_);
    if (rc != 0) return rc;
    KeyHandle key;
    if ((rc = hlx::os::regOpenKeyExW(root_, subPath.c_str(), 0, reg::kRead, &key.key)) != 0) return rc;
    // One top-level record, whose name limit is the sub-path with its NUL: a path of 20 units
    // gives 21.
    for (uint32_t word : {1u, static_cast<uint32_t>(subPath.size() + 1), kClassLimit}) {
        if ((rc = writeWord(sink, word)) != 0) return rc;
    }
    return writeKey(sink, form, key.key, subPath, kClassLimit, 0);
}

// Writes a top-level record for each direct sub-key of the root. The root's own values and class
// are not written, which is why the query passes no class buffer.
uint32_t PiUiKeyTree::exportTree(ByteSink& sink, Form form) const {
    uint32_t rc = writeWord(sink, root_);
    if (rc != 0) return rc;
    hlx::os::RegKeyInfo info;
    if ((rc = hlx::os::regQueryInfoKeyW(root_, nullptr, nullptr, &info)) != 0) return rc;
    for (uint32_t word : {info.subKeys, kWholeTreeNameLimit, kClassLimit}) {
        if ((rc = writeWord(sink, word)) != 0) return rc;
    }
    std::u16string name(kWholeTreeNameLimit, u'\0');
    for (uint32_t i = 0; i < info.subKeys; ++i) {
        // Set again in each round, as the enumeration replaces it with the length of the name
        // found.
        uint32_t nameLength = kWholeTreeNameLimit;
        if ((rc = hlx::os::regEnumKeyExW(root_, i, name.data(), &nameLength, nullptr, nullptr, nullptr)) != 0) {
            return rc;
        }
        std::u16string child(name.data(), nameLength);
        KeyHandle key;
        if ((rc = hlx::os::regOpenKeyExW(root_, child.c_str(), 0, reg::kRead, &key.key)) != 0) return rc;
        if ((rc = writeKey(sink, form, key.key, child, kClassLimit, 0)) != 0) return rc;
    }
    return 0;
}

// The tree limits are checked and beginTree is asked before the first record is read, so a target
// can refuse the tree before it has changed anything.
uint32_t PiUiKeyTree::importTree(ByteSource& source, Form form, KeyTreeTarget& target) {
    uint32_t root = 0;
    uint32_t count = 0;
    KeyLimits limits{};
    uint32_t rc = readWord(source, &root);
    if (rc != 0 || (rc = readWord(source, &count)) != 0 || (rc = readWord(source, &limits.nameLimit)) != 0 ||
        (rc = readWord(source, &limits.classLimit)) != 0) {
        return rc;
    }
    if (limits.nameLimit > kMaxKeyNameLimit || limits.classLimit > kMaxClassLimit) return err::kInvalidData;
    if ((rc = target.beginTree(root, count)) != 0) return rc;
    // The count needs no bound of its own: nothing is allocated from it, and a record that cannot
    // be read ends the loop.
    for (uint32_t i = 0; i < count; ++i) {
        if ((rc = readKey(source, form, limits, 0, target)) != 0) return rc;
    }
    return 0;
}

// ---- RegistryKeyTreeTarget ----

RegistryKeyTreeTarget::~RegistryKeyTreeTarget() {
    while (!open_.empty()) endKey();
}

// A handle to an opened key has no meaning outside the process that opened it, so only the fixed
// values of predefined roots can be taken from a file. A tree exported from an opened key handle
// carries that handle as its root and is refused here.
uint32_t RegistryKeyTreeTarget::beginTree(uint32_t root, uint32_t) {
    if (root != hlx::os::kHkeyCurrentUser && root != hlx::os::kHkeyLocalMachine && root != hlx::os::kHkeyUsers &&
        root != hlx::os::kHkeyEnvironmentPolicies) {
        return err::kInvalidData;
    }
    root_ = root;
    return 0;
}

uint32_t RegistryKeyTreeTarget::beginKey(uint32_t depth, const std::u16string& name, const std::u16string& keyClass) {
    // An empty stack means a top-level record, which is created directly below the root of the
    // tree.
    HKEY parent = open_.empty() ? root_ : open_.back().key;
    // Inherited from the parent, so once a key has been skipped its whole branch is skipped. The
    // parent handle is then kClosed, and the code that the create call returns for it is passed
    // over.
    bool ignore = !open_.empty() && open_.back().ignoreFailures;
    HKEY key = kClosed;
    uint32_t rc = hlx::os::regCreateKeyExW(parent, name.c_str(), keyClass.c_str(), reg::kOptionNonVolatile,
                                           reg::kAllAccess, nullptr, &key, nullptr);
    if (rc == err::kChildMustBeVolatile) ignore = true;
    if (rc != 0) key = kClosed;
    // Traced before the return below, so that failed creations show up as well. A key Foo at depth
    // 1 under the current user appears as HKCU\...\...\Foo.
    if (dTraceConfig.isActive()) {
        dTraceConfig << "PiUiKey::Create, key='" << (parent == hlx::os::kHkeyLocalMachine ? "HKLM\\...\\" : "HKCU\\...\\");
        for (uint32_t i = 0; i < depth; ++i) dTraceConfig << "...\\";
        dTraceConfig << narrow(name) << "', rc=" << rc << (ignore ? " (reg write failures IGNORED)" : "") << std::endl;
    }
    if (rc != 0 && !ignore) return rc;
    // A skipped key is pushed too, with kClosed, because readKey will call endKey for it and the
    // stack must match the records.
    open_.push_back(Open{key, ignore});
    return 0;
}

uint32_t RegistryKeyTreeTarget::setValue(const std::u16string& name, uint32_t type, const std::vector<uint8_t>& data) {
    // Needs a key that has been begun, since back() on an empty stack is undefined; readKey keeps
    // to this by reading values only between beginKey and endKey.
    const Open& key = open_.back();
    uint32_t rc = hlx::os::regSetValueExW(key.key, name.c_str(), type, data.data(), static_cast<uint32_t>(data.size()));
    if (dTraceConfig.isActive()) {
        dTraceConfig << "   PiUiValue::Set, attr='" << narrow(name) << "', rc=" << rc
                     << (rc != 0 && key.ignoreFailures ? " (reg write failures IGNORED), value=" : ", value=")
                     << valueText(type, data) << std::endl;
    }
    // Within a skipped branch failures are reported as 0, so the reader goes on through the
    // records and reaches the next sibling at the right place.
    return key.ignoreFailures ? 0 : rc;
}

// Keys are closed innermost first. The destructor calls this until the stack is empty, which
// closes whatever is still open.
void RegistryKeyTreeTarget::endKey() {
    if (open_.empty()) return;
    if (open_.back().key != kClosed) hlx::os::regCloseKey(open_.back().key);
    open_.pop_back();
}

}  // namespace hlx::config::envfile
