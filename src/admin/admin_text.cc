/*
 * Converts text between the callers' ANSI or wide forms and the narrow forms used inside
 * administration. The copy routines hand over a new buffer only on success, while widenInPlace
 * overwrites the caller's own. Conversion and allocation failures pass through logAdminError, but
 * a null argument returns its code unlogged.
 */
#include "admin/admin_text.h"

#include <cstring>
#include <new>
#include <vector>

#include "nls/nl_code_pages.h"
#include "os/message_seam.h"
#include "platform/library_state.h"
#include "platform/nl_trn.h"
#include "service/error_handles.h"

void trimTrailingBlanks(char* text) {
    if (text == nullptr) return;
    // Text made up only of blanks ends up empty.
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

namespace hlx::admin {

uint32_t logAdminError(uint32_t code, uint32_t errorHandle) {
    hlx::os::FailureMessage message;
    message.errorObject = hlx::service::errorObjectOf(errorHandle);
    message.component = "Administration";
    message.library = "hlxcomsg.dll";
    // Only the logged number is folded to 8 or 111; the caller still gets the original code.
    message.number = code == kNoMemory ? kNoMemory : kBufferTooSmall;
    message.messageClass = 2;
    hlx::os::reportFailureMessage(message);
    return code;
}

uint32_t processAnsiCodePage() {
    uint32_t codePage = nlProcessAnsiCodePage.load();
    // 65535 stands for a page not yet fixed. The current page is then queried on each call and not
    // stored back.
    if (codePage == 65535) hlxNL_ANSICodePageGet(&codePage);
    return codePage;
}

uint32_t toOemCopy(const char* text, std::unique_ptr<char[]>* out, uint32_t errorHandle) {
    if (text == nullptr) return kNullPointer;
    const size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (!copy) return logAdminError(kNoMemory, errorHandle);
    // The conversion gets no buffer size, so it relies on the OEM text needing no more bytes than
    // the ANSI text.
    uint32_t rc = NlTrnCharToOem(text, copy.get(), nullptr);
    if (rc != 0) return logAdminError(rc, errorHandle);
    *out = std::move(copy);
    return kOk;
}

uint32_t toMultiByteCopy(const char16_t* text, std::unique_ptr<char[]>* out, uint32_t errorHandle) {
    if (text == nullptr) return kNullPointer;
    const uint32_t codePage = processAnsiCodePage();
    uint32_t bytes = 0;
    uint32_t rc = NlTrnWideToMultiByteSize(codePage, text, &bytes, nullptr);
    // A substituted default character is tolerated while measuring, but the conversion below
    // accepts no nonzero code.
    if (rc != 0 && rc != kNlTrnDefaultCharUsed) return logAdminError(rc, errorHandle);
    std::unique_ptr<char[]> copy(new (std::nothrow) char[bytes + 1]);
    if (!copy) return logAdminError(kNoMemory, errorHandle);
    rc = NlTrnWideToMultiByte(codePage, text, bytes + 1, copy.get(), nullptr);
    if (rc != 0) return logAdminError(rc, errorHandle);
    *out = std::move(copy);
    return kOk;
}

uint32_t widenInPlace(char* buffer, uint32_t capacity, uint32_t* length, uint32_t errorHandle) {
    if (buffer == nullptr || length == nullptr) return kNullPointer;
    const size_t narrow = std::strlen(buffer);
    // The wide text never has more units than the narrow text has bytes.
    std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[narrow + 1]);
    if (!wide) return logAdminError(kNoMemory, errorHandle);
    uint32_t written = 0;
    uint32_t rc = NlTrnMultiByteToWide(processAnsiCodePage(), buffer, static_cast<uint32_t>(narrow + 1), wide.get(),
                                       static_cast<uint32_t>(narrow + 1), &written, nullptr);
    // Up to here the buffer is untouched, so a failed conversion leaves the narrow text intact.
    if (rc != 0) return logAdminError(rc, errorHandle);
    *length = written;
    // The length is already stored, so the caller learns the needed size: "abc" needs 8 bytes, and
    // a capacity of 7 gives 111.
    if (written > capacity) return logAdminError(kBufferTooSmall, errorHandle);
    std::memcpy(buffer, wide.get(), written);
    return kOk;
}

}  // namespace hlx::admin
