/*
 * Joins a set of logon fields into one NUL-free string and takes such a string apart again.
 * Composing checks the fields, sets them behind fixed labels, scrambles the text in place and
 * escapes its zero bytes; parsing undoes these steps in reverse, or skips them when the text
 * already starts with the first label. Both directions fetch the key pair anew on each call, so a
 * scrambled string can be read back only while the pair it was composed under is still in force.
 */
#include "database/xa/xa_open_string.h"

#include <cstring>

#include "config/config_words.h"
#include "config/pi_config_key_base.h"
#include "hlx/hlx_xa.h"
#include "platform/wiped_bytes.h"
#include "security/nul_escape.h"

namespace hlx::xa {
namespace {

constexpr uint32_t kKeySize = PasswordScrambler::kKeySize;
constexpr const char16_t* kKeyName = u"XA";
constexpr const char16_t* kKeysValue = u"OpenStringKeys";
// The built-in pair, used while the setting is not made.
constexpr uint8_t kDefaultKeys[2 * kKeySize] = {0x5A, 0x13, 0xC7, 0x9E, 0x24, 0x6B, 0xF1, 0x08,
                                                0x3D, 0xA2, 0x57, 0xE9, 0x81, 0x1C, 0x6F, 0xB4};

constexpr std::string_view kSystemLabel = "SYSTEM=";
constexpr std::string_view kUserLabel = "UID=";
constexpr std::string_view kPasswordLabel = "PWD=\"";
constexpr std::string_view kDatabaseLabel = "DATABASE=";
// The plain form's longest: every label, field and separator (569 characters).
constexpr uint32_t kPlainMax = kSystemLabel.size() + kSystemNameMax + 1 + kUserLabel.size() + kUserIdMax + 1 +
                               kPasswordLabel.size() + kPasswordMax + 2 + kDatabaseLabel.size() + kOptionsDbnMax + 1;
// Escaping may turn each byte into two and the terminator adds one: 2 x 569 + 1 = 1139, exactly
// the buffer's size. Raising a limit that counts in kPlainMax stops the build here until
// kOpenStringSize grows too.
static_assert(2 * kPlainMax + 1 <= kOpenStringSize, "the escaped form fits the caller's buffer");

class XaSettings : public PiConfigKeyBase {
  public:
    XaSettings() : PiConfigKeyBase(u"", kKeyName, u">>ALLUSERS", kPathKey, false) {}
};

// One field of the scan: `label`, 1 to `max` characters other than `stop`, then `tail`; the field and
// the rest after it, or nothing when the text does not match.
bool scanField(std::string_view& rest, std::string_view label, uint32_t max, char stop, std::string_view tail,
               std::string* field) {
    // With "UID=BOB;PWD=..." the label is cut off, the ';' is found at 3, BOB is stored and rest
    // moves on to "PWD=...". Both rest and field change only after a full match, so a failed scan
    // leaves them as they were.
    if (rest.substr(0, label.size()) != label) return false;
    std::string_view after = rest.substr(label.size());
    const size_t end = after.find(stop);
    if (end == std::string_view::npos || end == 0 || end > max) return false;
    if (after.substr(end, tail.size()) != tail) return false;
    field->assign(after.data(), end);
    rest = after.substr(end + tail.size());
    return true;
}

}  // namespace

OpenStringKeys::~OpenStringKeys() {
    hlx::platform::wipe(first, sizeof first);
    hlx::platform::wipe(second, sizeof second);
}

// The body runs before the members are destroyed, so the characters are overwritten while the
// strings still own their storage.
OpenFields::~OpenFields() {
    hlx::platform::wipeText(password);
    hlx::platform::wipeText(userId);
}

void openStringKeys(OpenStringKeys* keys) {
    hlx::platform::WipedBytes<2 * kKeySize> stored;
    uint32_t size = sizeof stored.bytes;
    XaSettings settings;
    // A stored value of another length counts as not set, so part of a stored pair is never mixed
    // with the built-in one.
    const bool set = settings.key().getAttributeBinaryW(kKeysValue, stored, &size, nullptr, 0,
                                                        kLookupConfigured) == 0 &&
                     size == 2 * kKeySize;
    const uint8_t* pair = set ? stored.bytes : kDefaultKeys;
    std::memcpy(keys->first, pair, kKeySize);
    std::memcpy(keys->second, pair + kKeySize, kKeySize);
}

uint32_t setOpenStringKeys(const uint8_t first[kKeySize], const uint8_t second[kKeySize]) {
    hlx::platform::WipedBytes<2 * kKeySize> pair;
    std::memcpy(pair.bytes, first, kKeySize);
    std::memcpy(pair.bytes + kKeySize, second, kKeySize);
    XaSettings settings;
    return settings.key().setAttributeBinaryW(kKeysValue, pair, sizeof pair.bytes);
}

int32_t composeOpenString(const OpenFields& fields, char* out) {
    auto holds = [](const std::string& text, char c) { return text.find(c) != std::string::npos; };
    // The copies into plain below do not check for room; these limits are what makes them fit, so
    // they must be tested first.
    if (fields.system.size() > kSystemNameMax || fields.userId.size() > kUserIdMax ||
        fields.password.size() > kPasswordMax || fields.database.size() > kOptionsDbnMax) {
        return HLXXA_INVAL;
    }
    // A ';' in a name or a '"' in the password would end its field early, and the scan would read
    // the rest as fields of its own.
    if (holds(fields.system, ';') || holds(fields.userId, ';') || holds(fields.database, ';') ||
        holds(fields.password, '"')) {
        return HLXXA_INVAL;
    }
    hlx::platform::WipedBytes<kPlainMax + 1> plain;
    uint32_t length = 0;
    auto put = [&](std::string_view text) {
        std::memcpy(plain.bytes + length, text.data(), text.size());
        length += static_cast<uint32_t>(text.size());
    };
    put(kSystemLabel), put(fields.system), put(";");
    put(kUserLabel), put(fields.userId), put(";");
    put(kPasswordLabel), put(fields.password), put("\";");
    if (!fields.database.empty()) put(kDatabaseLabel), put(fields.database), put(";");
    OpenStringKeys keys;
    openStringKeys(&keys);
    // The scrambled bytes may include zeros, which would end a char string early, so escaping has
    // to follow scrambling.
    PasswordScrambler::scramble(keys.first, keys.second, plain, plain, length);
    escapeNulBytes(plain, length, reinterpret_cast<uint8_t*>(out));
    return HLXXA_OK;
}

int32_t parseOpenString(const char* text, OpenFields* fields) {
    if (text == nullptr) return HLXXA_INVAL;
    hlx::platform::WipedBytes<kPlainBufferSize> plain;
    std::string_view rest;
    // The first label tells the two forms apart. A plain text is scanned where it lies, without a
    // copy, so the keys are not fetched for it.
    if (std::strncmp(text, kSystemLabel.data(), kSystemLabel.size()) == 0) {
        if (std::strlen(text) > kPlainBufferSize - 1) return HLXXA_INVAL;
        rest = text;
    } else {
        const auto* escaped = reinterpret_cast<const uint8_t*>(text);
        // The length is measured before anything is written, because unescaping is not told how
        // large plain is.
        if (unescapedNulBytesLength(escaped) > kPlainBufferSize - 1) return HLXXA_INVAL;
        const uint32_t length = unescapeNulBytes(escaped, plain);
        OpenStringKeys keys;
        openStringKeys(&keys);
        PasswordScrambler::unscramble(keys.first, keys.second, plain, plain, length);
        rest = std::string_view(reinterpret_cast<const char*>(plain.bytes), length);
    }
    // The chain stops at the first field that does not match, and the result is still HLXXA_OK. A
    // string without DATABASE= leaves fields->database as the caller had it, so a caller learns
    // what was found by looking at the fields.
    scanField(rest, kSystemLabel, kSystemNameMax, ';', ";", &fields->system) &&
        scanField(rest, kUserLabel, kUserIdMax, ';', ";", &fields->userId) &&
        scanField(rest, kPasswordLabel, kPasswordMax, '"', "\";", &fields->password) &&
        scanField(rest, kDatabaseLabel, kDatabaseNameMax, ';', ";", &fields->database);
    return HLXXA_OK;
}

}  // namespace hlx::xa
