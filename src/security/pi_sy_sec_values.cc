// The security object's setters and getters: user IDs, the password, the resource text, the modes.
#include <algorithm>
#include <cstring>
#include <new>

#include "os/ansi_case.h"
#include "os/ansi_text.h"
#include "os/code_pages.h"
#include "platform/byte_order.h"
#include "platform/password_scrambler.h"
#include "platform/visible_desktop.h"
#include "platform/wiped_bytes.h"
#include "security/pi_sy_sec.h"
#include "security/signon_codes.h"
#include "service/trace_stream.h"

namespace so = hlx::signon;
using hlx::platform::WipedBytes;

namespace {

// Holds what the caller sets before a signon, in the forms the other code reads. User IDs and the
// resource text are kept in parallel narrow and wide fields that are written together, so either
// getter form can copy its field directly. The password is kept scrambled and exists in clear form
// just in buffers that are wiped afterwards. Setting a user ID or a password resets validated_,
// while the mode setters check their range before storing.
constexpr uint32_t kMaxUserID = 10;
constexpr uint32_t kMaxResourceText = 260;

template <typename Char>
size_t textLength(const Char* text) {
    // A null text counts as empty, so the setters built on this can take null to clear a value.
    return text != nullptr ? std::char_traits<Char>::length(text) : 0;
}

// The wide text as ANSI into a field of `size` bytes, cut between whole characters.
void toNarrowField(std::u16string_view wide, char* field, uint32_t size) {
    // Zeroes the whole field first, so no tail of a longer earlier value remains.
    std::memset(field, 0, size);
    hlx::os::copyAsAnsi(wide, field, static_cast<int32_t>(size));
}

// The wide text into a field of `size` units, cut to size - 1.
void toWideField(std::u16string_view wide, char16_t* field, uint32_t size) {
    // The text must not point into the field itself, because the field is zeroed before the copy.
    // The size must be at least 1: with 0, size - 1 would wrap round and lift the limit.
    const size_t n = std::min<size_t>(wide.size(), size - 1);
    std::fill_n(field, size, u'\0');
    std::copy_n(wide.data(), n, field);
}

// A wide copy of a secret, wiped when done.
struct SecretWide {
    PiWString text;
    // Running in the destructor, the wipe also covers early returns such as the one for a password
    // that is too long.
    ~SecretWide() { hlx::platform::wipeText(text); }
};

const char* promptName(uint32_t mode) {
    static const char* const names[] = {"If_Necessary", "Always", "Never"};
    // The index is not checked here; setPromptMode calls this after it has limited the mode to 0
    // to 2.
    return names[mode];
}

}  // namespace

// ---- User IDs ----

template <typename Char>
uint32_t PiSySec::setUserIDAny(const Char* userID, char* narrow, char16_t* wide, bool clearsValidated,
                               const char* traceName) {
    // Common body of the user ID setters. The length is checked in the caller's own characters
    // before any field changes, so an ID of 11 is refused and the old one stays. The ID is
    // upper-cased, stored wide, and the narrow field is then derived from the wide one, which
    // keeps the two in step whichever form came in.
    const size_t length = textLength(userID);
    if (length > kMaxUserID) return setError(so::kRcUserIDTooLong);
    PiWString upper;
    if constexpr (sizeof(Char) == 1) {
        PiString text(userID, length);
        hlx::os::charUpperA(text);
        upper = text.toWide();
    } else {
        upper = PiWString(userID, length);
        hlx::os::charUpperBuffW(upper.data(), static_cast<uint32_t>(upper.size()));
    }
    toWideField(upper, wide, kUserIDSize);
    toNarrowField(std::u16string_view(wide), narrow, kUserIDSize);
    // An earlier validation was for the previous user. The default user ID setters pass false, as
    // they leave the active ID alone.
    if (clearsValidated) validated_ = 0;
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << ": sec::" << traceName << (length == 0 ? "=Empty string" : "=Non-empty string")
                       << std::endl;
    return 0;
}

uint32_t PiSySec::setUserID(const char* userID) { return setUserIDAny(userID, userID_, userIDW_, true, "setUserID"); }
uint32_t PiSySec::setUserIDW(const char16_t* userID) {
    return setUserIDAny(userID, userID_, userIDW_, true, "setUserID");
}

uint32_t PiSySec::setUserIDEx(const char* userID) {
    trace(": sec::setUserIDEx");
    if (uint32_t rc = setUserID(userID); rc != 0) return rc;
    // 8 is the origin that setUserIDOrigin traces as API. An empty ID puts the origin back to 0,
    // NotSet; a refused ID returns earlier and keeps the old origin.
    userIDOrigin_ = textLength(userID) != 0 ? 8 : 0;
    return 0;
}

uint32_t PiSySec::setUserIDExW(const char16_t* userID) {
    trace(": sec::setUserIDExW");
    if (uint32_t rc = setUserIDW(userID); rc != 0) return rc;
    userIDOrigin_ = textLength(userID) != 0 ? 8 : 0;
    return 0;
}

uint32_t PiSySec::setDefaultUserID(const char* userID) {
    // Writes the default fields and leaves userID_, validated_ and the origin untouched.
    return setUserIDAny(userID, defaultUserID_, defaultUserIDW_, false, "setDefaultUserID");
}
uint32_t PiSySec::setDefaultUserIDW(const char16_t* userID) {
    return setUserIDAny(userID, defaultUserID_, defaultUserIDW_, false, "setDefaultUserID");
}

uint32_t PiSySec::setMessageUserIDW(const char16_t* userID) {
    // Unlike the other ID setters this one has no length check: a longer ID is cut to the field,
    // and null leaves the field empty. Just a narrow form is kept.
    std::memset(messageUserID_, 0, sizeof messageUserID_);
    if (userID == nullptr) return 0;
    PiString narrow = PiWString(userID).toNarrow();
    hlx::os::charUpperA(narrow);
    toNarrowField(PiString(narrow).toWide(), messageUserID_, kUserIDSize);
    return 0;
}

void PiSySec::setSignonUserIDW(const char16_t* userID) {
    // The ID is stored as given, without upper-casing; null empties the field, after which
    // valueUserW falls back to userIDW_.
    toWideField(userID != nullptr ? std::u16string_view(userID) : std::u16string_view(), signonUserIDW_, kUserIDSize);
}

uint32_t PiSySec::getUserID(char* out) const {
    if (out == nullptr) return so::kRcNullPointer;
    // Copies the full field with its zero padding, so the caller's buffer must hold kUserIDSize
    // characters whatever the ID's length. This goes for the other three ID getters too.
    std::memcpy(out, userID_, kUserIDSize);
    return 0;
}

uint32_t PiSySec::getUserIDW(char16_t* out) const {
    if (out == nullptr) return so::kRcNullPointer;
    std::copy_n(userIDW_, kUserIDSize, out);
    return 0;
}

uint32_t PiSySec::getDefaultUserID(char* out) const {
    if (out == nullptr) return so::kRcNullPointer;
    std::memcpy(out, defaultUserID_, kUserIDSize);
    return 0;
}

uint32_t PiSySec::getDefaultUserIDW(char16_t* out) const {
    if (out == nullptr) return so::kRcNullPointer;
    std::copy_n(defaultUserIDW_, kUserIDSize, out);
    return 0;
}

// ---- The password ----

template <typename Char>
uint32_t PiSySec::setPasswordAny(const Char* password) {
    // Common body of the password setters: widen, check the length, lay the units out as bytes,
    // scramble. The limit applies to the UTF-16 units after conversion, not to the narrow bytes. A
    // password that is too long leaves the stored one in place.
    SecretWide wide;
    if constexpr (sizeof(Char) == 1) {
        wide.text = hlx::os::ansiToWide(password);  // no narrow copy on the way
    } else {
        wide.text = PiWString(password);
    }
    if (wide.text.size() > kMaxPassword) return setError(so::kRcPasswordTooLong);
    WipedBytes<kScrambledSize> clear;
    // Each unit takes two bytes, low byte first, which is the layout getPasswordW reads back: 'A'
    // becomes 41 00.
    for (size_t i = 0; i < wide.text.size(); ++i) hlx::platform::put16le(clear + 2 * i, wide.text[i]);
    PasswordScrambler::scramble(PasswordScrambler::getKey1(), PasswordScrambler::getKey2(), clear,
                                scrambledPassword_, kScrambledSize);
    passwordSet_ = 1;
    // A new password has not been checked with the host yet, so an earlier validation no longer
    // applies.
    validated_ = 0;
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << (wide.text.empty() ? ": sec::setPassword=Empty string" : ": sec::setPassword=Non-empty string")
                       << std::endl;
    return 0;
}

uint32_t PiSySec::setPassword(const char* password) { return setPasswordAny(password); }
uint32_t PiSySec::setPasswordW(const char16_t* password) { return setPasswordAny(password); }

uint32_t PiSySec::setPasswordEx(const char* password) {
    trace(": sec::setPasswordEx");
    if (uint32_t rc = setPassword(password); rc != 0) return rc;
    // Makes updateCachedPwdW skip this password. It is set after success, so a refused password
    // does not change the flag.
    passwordFromAPI_ = 1;
    return 0;
}

uint32_t PiSySec::setPasswordExW(const char16_t* password) {
    trace(": sec::setPasswordExW");
    if (uint32_t rc = setPasswordW(password); rc != 0) return rc;
    passwordFromAPI_ = 1;
    return 0;
}

// Takes a block of kScrambledSize bytes that is already scrambled the way setPasswordAny does it,
// since getPasswordW will unscramble it with the same two keys. Null is ignored and returns 0.
uint32_t PiSySec::setScrambledPassword(const uint8_t* block) {
    if (block == nullptr) return 0;
    std::memcpy(scrambledPassword_, block, kScrambledSize);
    passwordSet_ = 1;
    return 0;
}

uint32_t PiSySec::getScrambledPassword(uint8_t* out) const {
    if (out == nullptr) return so::kRcNullPointer;
    if (passwordSet_ == 0) return so::kRcPasswordTooLong;
    std::memcpy(out, scrambledPassword_, kScrambledSize);
    return 0;
}

uint32_t PiSySec::getPasswordW(char16_t* out) const {
    if (out == nullptr) return so::kRcNullPointer;
    // The caller's buffer must hold kPasswordUnits units, because all of them are cleared. This
    // also supplies the terminator and makes an unset password come back as an empty string with
    // code 0.
    std::fill_n(out, kPasswordUnits, u'\0');
    if (passwordSet_ == 0) return 0;
    WipedBytes<kScrambledSize> clear;
    PasswordScrambler::unscramble(PasswordScrambler::getKey1(), PasswordScrambler::getKey2(), scrambledPassword_,
                                  clear, kScrambledSize);
    // Stops at the first zero unit or after kMaxPassword units, whichever comes first.
    for (uint32_t i = 0; i < kMaxPassword; ++i) {
        const char16_t unit = hlx::platform::get16le(clear + 2 * i);
        if (unit == 0) break;
        out[i] = unit;
    }
    return 0;
}

uint32_t PiSySec::getPassword(char* out) const {
    char16_t wide[kPasswordUnits];
    // Passing null on lets getPasswordW report the missing buffer, so the check is not repeated
    // here.
    const uint32_t rc = getPasswordW(out != nullptr ? wide : nullptr);
    if (rc != 0) return rc;
    // The first call just measures. With length -1 the count includes the terminating zero, so it
    // can be compared directly with the buffer's size, which must be kPasswordUnits bytes. The
    // check matters because one unit can need several bytes in a multi-byte code page.
    const int32_t needed = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    uint32_t result = 0;
    if (needed <= 0 || static_cast<uint32_t>(needed) > kPasswordUnits) {
        result = so::kRcBufferTooSmall;
    } else {
        hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, wide, -1, out, needed, nullptr, nullptr);
    }
    // Reached on the too-small path as well, so the clear copy is wiped either way.
    hlx::platform::wipe(wide, sizeof wide);
    return result;
}

// ---- Resource text and flags ----

uint32_t PiSySec::setResourceSignon(uint32_t flag) {
    resourceSignon_ = flag;
    if (dTraceSecurity.isActive()) dTraceSecurity << labelText_ << ": sec::setResourceSignon=" << flag << std::endl;
    return 0;
}

template <typename Char>
uint32_t PiSySec::setResourceTextAny(const Char* text) {
    trace(sizeof(Char) == 1 ? ": sec::setResourceText" : ": sec::setResourceTextW");
    const size_t length = textLength(text);
    // Checked before allocating, so a refused text leaves the earlier one as it was.
    if (length > kMaxResourceText) return setError(so::kRcInvalidValue, u"resourceText");
    // The buffers are allocated on first use and reused from then on. Later calls test just the
    // narrow pointer, so both must exist or neither: if one allocation fails, both are released
    // and the next call tries again.
    if (!resourceText_) {
        resourceText_.reset(new (std::nothrow) char[kResourceTextSize]());
        resourceTextW_.reset(new (std::nothrow) char16_t[kResourceTextSize]());
        if (!resourceText_ || !resourceTextW_) {
            resourceText_.reset();
            resourceTextW_.reset();
            return setError(so::kRcOutOfMemory);
        }
    }
    PiWString wide;
    if constexpr (sizeof(Char) == 1) {
        wide = PiString(text, length).toWide();
        // Narrow text is kept byte for byte and just the wide copy is converted. In the other
        // branch the wide text is the original and the narrow copy is derived, cut if its ANSI
        // form is longer than the field.
        std::memset(resourceText_.get(), 0, kResourceTextSize);
        std::memcpy(resourceText_.get(), text, length);
        toWideField(wide, resourceTextW_.get(), kResourceTextSize);
    } else {
        wide = PiWString(text, length);
        toWideField(wide, resourceTextW_.get(), kResourceTextSize);
        toNarrowField(wide, resourceText_.get(), kResourceTextSize);
    }
    return 0;
}

uint32_t PiSySec::setResourceText(const char* text) { return setResourceTextAny(text); }
uint32_t PiSySec::setResourceTextW(const char16_t* text) { return setResourceTextAny(text); }

// ---- Modes ----

uint32_t PiSySec::setPromptMode(uint32_t mode) {
    uint32_t rc = 0;
    if (mode > 2) {
        rc = setError(so::kRcInvalidValue, u"hlxCO_PromptMode");
    } else {
        promptMode_ = mode;
        if (dTraceSecurity.isActive())
            dTraceSecurity << labelText_ << ": sec::setPromptMode=" << promptName(mode) << std::endl;
    }
    // Comes after the mode is stored so that it has the last word: without a visible desktop,
    // setting mode 1 returns 0 but leaves promptMode_ at 2. It also runs for a refused mode, whose
    // error code is still returned.
    if (hasVisibleDesktopForceCheck() == 0) {
        promptMode_ = 2;
        trace(": sec::setPromptMode=Never (**FORCED** because no visible desktop!)");
    }
    return rc;
}

uint32_t PiSySec::setDefaultUserMode(uint32_t mode) {
    // Kerberos is switched off first and back on just for mode 4, so changing from 4 to another
    // mode does not leave the sock using it.
    sock_.setKerberos(0);
    static const char* const names[] = {"NotSet", "UseDefault", "IgnoreDefault", "UseWinlogon", "UseKerberos"};
    if (mode > 4) return setError(so::kRcInvalidValue, u"hlxCO_DefaultUserMode");
    defaultUserMode_ = mode;
    if (mode == 4) sock_.setKerberos(1);
    if (dTraceSecurity.isActive()) dTraceSecurity << labelText_ << ": sec::setDefaultUserMode=" << names[mode] << std::endl;
    return 0;
}

uint32_t PiSySec::setValidateMode(uint32_t mode) {
    // The accepted values are not contiguous, hence the single comparisons; 101 is the one traced
    // as Never.
    if (mode != 0 && mode != 1 && mode != 101) return setError(so::kRcInvalidValue, u"hlxCO_ValidateMode");
    validateMode_ = mode;
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << ": sec::setValidateMode=" << (mode == 0 ? "If_Necessary" : mode == 1 ? "Always" : "Never")
                       << std::endl;
    return 0;
}

uint32_t PiSySec::setPersistenceMode(uint32_t mode) {
    if (mode > 1) return setError(so::kRcInvalidValue, u"hlxCO_PersistenceMode");
    persistenceMode_ = mode;
    // The sense is inverted: 0 means persistent and 1 means not.
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << ": sec::setPersistenceMode=" << (mode == 0 ? "Yes" : "No") << std::endl;
    return 0;
}

uint32_t PiSySec::setUserIDOrigin(uint32_t origin) {
    static const char* const names[] = {"NotSet", "SignonDialog", "DefaultUser", "Winlogon", "Kerberos"};
    // 8 lies outside the name table, so the trace below handles it separately; the range check
    // keeps the other values within the table's five entries.
    if (origin > 4 && origin != 8) return setError(so::kRcInvalidValue, u"hlxCO_UserIDOrigin");
    userIDOrigin_ = origin;
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << ": sec::setUserIDOrigin=" << (origin == 8 ? "API" : names[origin]) << std::endl;
    return 0;
}

uint32_t PiSySec::setWindowHandle(hlx::os::ui::Hwnd window) {
    windowHandle_ = window;
    trace(": sec::setWindowHandle");
    return 0;
}

uint32_t PiSySec::setValidateState(uint32_t validated) {
    // Any value is stored as given. It lasts until setUserIDAny, for the active ID, or
    // setPasswordAny sets it back to 0.
    validated_ = validated;
    if (dTraceSecurity.isActive()) dTraceSecurity << labelText_ << ": sec::setValidateState=" << validated << std::endl;
    return 0;
}

// Clears the whole buffer, not just the length of the password in it.
void PiSySec::wipeNewPassword() { hlx::platform::wipe(newPassword_, sizeof newPassword_); }
