#include "nls/nl_api_text.h"

#include <cstring>
#include <new>

#include "nls/nl_code_pages.h"
#include "nls/nls_codes.h"
#include "platform/library_state.h"
#include "platform/nl_trn.h"
#include "service/error_handles.h"

namespace hlx::nls {

using rc::kBufferTooSmall;
using rc::kOutOfMemory;

SvMessage* resetCallerError(uint32_t errorHandle) {
    SvMessage* error = nullptr;
    resetErrHandle(errorHandle, &error);
    return error;
}

uint32_t reportNl(SvMessage* error, uint32_t code) {
    if (code != 0) logNlErrMessage(error, code, 2, nullptr, nullptr, nullptr, nullptr, nullptr);
    return code;
}

uint32_t deliverNarrow(const char* work, char* buffer, uint16_t size, uint16_t* needed, uint32_t code) {
    const size_t length = std::strlen(work);
    const uint16_t want = static_cast<uint16_t>(length + 1);
    if (needed != nullptr) *needed = want;
    if (size != 0) {
        // Always ended within the buffer, so that a caller that misses the 111 reads no further.
        const size_t copied = length < size ? length : size - 1u;
        std::memcpy(buffer, work, copied);
        buffer[copied] = '\0';
    }
    return size < want ? kBufferTooSmall : code;
}

uint32_t wideFormCodePage() {
    uint32_t codePage = nlProcessAnsiCodePage.load();
    if (codePage == 65535) hlxNL_ANSICodePageGet(&codePage);
    return codePage;
}

uint32_t nlWideArgToAnsi(const char16_t* text, uint32_t codePage, std::unique_ptr<char[]>* out, SvMessage* error) {
    // Measured first: a character of UTF-8 or GB18030 takes up to four bytes.
    uint32_t bytes = 0;
    if (const uint32_t code = NlTrnWideToMultiByteSize(codePage, text, &bytes, error); code != 0) return code;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[bytes + 1]);
    if (!copy) return reportNl(error, kOutOfMemory);
    if (const uint32_t code = NlTrnWideToMultiByte(codePage, text, bytes + 1, copy.get(), error); code != 0) {
        return code;
    }
    *out = std::move(copy);
    return 0;
}

uint32_t nlAnsiResultToWide(char16_t* buffer, uint16_t size, uint16_t* needed, uint32_t codePage, SvMessage* error) {
    char* narrow = reinterpret_cast<char*>(buffer);
    const size_t length = strnlen(narrow, size);
    // A narrow character never becomes more than one UTF-16 unit here (at most two for four bytes).
    const uint32_t units = static_cast<uint32_t>(length) + 1;
    std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[units]);
    if (!wide) return reportNl(error, kOutOfMemory);
    uint32_t written = 0;
    if (length + 1 > size) return reportNl(error, kBufferTooSmall);
    if (const uint32_t code = NlTrnMultiByteToWide(codePage, narrow, static_cast<uint32_t>(length) + 1, wide.get(),
                                                   units, &written, error);
        code != 0) {
        return code;
    }
    *needed = static_cast<uint16_t>(written);
    if (size < written) {
        // The narrow text stays; a wide terminator in the last unit keeps a wide reader inside.
        if (size >= 2) buffer[size / 2 - 1] = u'\0';
        return reportNl(error, kBufferTooSmall);
    }
    std::memcpy(buffer, wide.get(), written);
    return 0;
}

}  // namespace hlx::nls
