/*
 * Security texts are converted here between the client's code page, the ANSI code page and UTF-16,
 * with UTF-16 as the middle step of every route. ClientText widens client text for the system
 * object, while ClientCopy builds client-page text from wide or ANSI input. The two buffer
 * functions write a user ID into storage the caller owns. Failures come back as return codes.
 */
#include "comm/security_texts.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "os/code_pages.h"
#include "platform/client_code_pages.h"
#include "platform/nl_trn.h"
#include "platform/pi_string.h"
#include "platform/return_codes.h"
#include "platform/wiped_bytes.h"
#include "service/error_handles.h"
#include "service/pi_nl_mri_dll.h"

namespace hlx::comm {

namespace {

constexpr uint32_t kErrorClass = 2;
constexpr uint32_t kOutOfMemoryMessage = 8;

// A UTF-16 copy of a terminated narrow text of the code page, invalid bytes refused; units receives
// the copy's size in units (terminator included). A byte never becomes more than one unit.
uint32_t toWide(uint32_t codePage, const char* text, std::unique_ptr<char16_t[]>& wide, uint32_t& units,
                SvMessage* error) {
    const size_t n = std::strlen(text) + 1;
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return hlx::rc::kInvalidParameter;
    wide.reset(new (std::nothrow) char16_t[n]);
    if (!wide) return logSecurityOutOfMemory(error);
    // Set before the conversion and kept at the allocated size, so a later wipe covers the whole
    // buffer even when multibyte text fills less of it: "ABC" gives 4.
    units = static_cast<uint32_t>(n);
    uint32_t bytes = 0;
    const uint32_t rc = NlTrnMultiByteToWide(codePage, text, units, wide.get(), units, &bytes, error);
    if (rc != 0) {
        // A failed conversion may have written part of a password. The null pointer also lets
        // ClientText::convert try again.
        hlx::platform::wipe(wide.get(), units * sizeof(char16_t));
        wide.reset();
        units = 0;
    }
    return rc;
}

}  // namespace

uint32_t securityClientCodePage() {
    return hlx::platform::clientCurrentCodePage();
}

uint32_t logSecurityOutOfMemory(SvMessage* error) {
    logMriMessage(error, PiString("Security"), &hlxComMsgDll, kOutOfMemoryMessage, kErrorClass, nullptr,
                  nullptr, nullptr, nullptr, nullptr, 0);
    return hlx::rc::kOutOfMemory;
}

ClientText::~ClientText() {
    hlx::platform::wipe(wide_.get(), units_ * sizeof(char16_t));
}

uint32_t ClientText::convert(SvMessage* error) {
    // Null text succeeds and stays null; text already converted is kept, not converted twice.
    if (text_ == nullptr || wide_) return 0;
    return toWide(securityClientCodePage(), text_, wide_, units_, error);
}

ClientCopy::~ClientCopy() {
    clear();
}

void ClientCopy::clear() {
    // The wipe needs both the pointer and the size, so it comes before the reset.
    hlx::platform::wipe(copy_.get(), size_);
    copy_.reset();
    size_ = 0;
}

uint32_t ClientCopy::fromWide(const char16_t* text, SvMessage* error) {
    clear();
    if (text == nullptr) return 0;
    // Read once, so that measuring and converting use the same page.
    const uint32_t codePage = securityClientCodePage();
    uint32_t size = 0;
    if (uint32_t rc = NlTrnWideToMultiByteSize(codePage, text, &size, error)) return rc;
    // Even a measured size of 0 leaves room for the terminator stored below.
    if (size == 0) size = 1;
    copy_.reset(new (std::nothrow) char[size]);
    if (!copy_) return logSecurityOutOfMemory(error);
    // Recorded before converting, so that clear() on failure wipes the whole buffer.
    size_ = size;
    copy_[0] = '\0';
    const uint32_t rc = NlTrnWideToMultiByte(codePage, text, size, copy_.get(), error);
    if (rc != 0) clear();
    return rc;
}

uint32_t ClientCopy::fromAnsi(const char* text, SvMessage* error) {
    clear();
    if (text == nullptr) return 0;
    std::unique_ptr<char16_t[]> wide;
    uint32_t units = 0;
    if (uint32_t rc = toWide(hlx::os::kCpAcp, text, wide, units, error)) return rc;
    const uint32_t rc = fromWide(wide.get(), error);
    // Runs whether or not fromWide succeeded, since the wide text may be a password.
    hlx::platform::wipe(wide.get(), units * sizeof(char16_t));
    return rc;
}

uint32_t copyUserIdOut(const char16_t* userId, char* buffer, uint32_t size) {
    const uint32_t codePage = securityClientCodePage();
    uint32_t needed = 0;
    if (uint32_t rc = NlTrnWideToMultiByteSize(codePage, userId, &needed, nullptr)) return rc;
    // With a size of 11, a needed 11 fits and 12 is refused.
    if (needed == 0 || needed > size) return hlx::rc::kBufferTooSmall;
    // Converting into a temporary leaves the caller's buffer untouched on failure.
    std::string text(needed, '\0');
    if (uint32_t rc = NlTrnWideToMultiByte(codePage, userId, needed, text.data(), nullptr)) return rc;
    std::memcpy(buffer, text.data(), needed);
    return 0;
}

uint32_t clientToAnsiInPlace(char* buffer, uint32_t size, SvMessage* error) {
    std::unique_ptr<char16_t[]> wide;
    uint32_t units = 0;
    if (uint32_t rc = toWide(securityClientCodePage(), buffer, wide, units, error)) return rc;
    uint32_t needed = 0;
    if (uint32_t rc = NlTrnWideToMultiByteSize(hlx::os::kCpAcp, wide.get(), &needed, error)) return rc;
    // Checked before the buffer is overwritten, so text that grows too long in ANSI leaves the
    // original in place.
    if (needed > size) return hlx::rc::kBufferTooSmall;
    return NlTrnWideToMultiByte(hlx::os::kCpAcp, wide.get(), size, buffer, error);
}

}  // namespace hlx::comm
