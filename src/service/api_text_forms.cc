/*
 * Moves text between callers' buffers and the plain, ANSI and wide forms, reporting sizes and
 * failures by return code. The copy-out functions share one template that counts in bytes whatever
 * the character type. The conversions that return strings go through recode, while those to and
 * from wide text use one kept code page and the NlTrn calls. New copies are built in a local owner
 * and reach the caller only with a usable result.
 */
#include "service/api_text_forms.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string_view>

#include "os/code_pages.h"
#include "platform/client_code_pages.h"
#include "platform/nl_trn.h"
#include "platform/return_codes.h"
#include "service/error_handles.h"
#include "service/pi_nl_mri_dll.h"

namespace {

constexpr uint32_t kNotAsked = 0xFFFF;
constexpr uint32_t kOutOfMemoryMessage = 8;
constexpr uint32_t kBufferTooSmallMessage = 111;
constexpr uint32_t kErrorClass = 2;

// Written by every thread that finds it not asked; each writes the same value.
std::atomic<uint32_t> ansiCodePage{kNotAsked};

template <class Char>
uint32_t copyOut(Char* buffer, const Char* text, uint32_t* length) {
    if (buffer == nullptr || length == nullptr) return hlx::rc::kNullPointer;
    constexpr uint32_t kUnit = sizeof(Char);
    if (text == nullptr) {
        if (*length < kUnit) {
            *length = kUnit;
            return hlx::rc::kBufferTooSmall;
        }
        buffer[0] = Char{};
        return 0;
    }
    const size_t units = std::char_traits<Char>::length(text) + 1;
    // The division keeps the byte count within 32 bits before it is multiplied. For wide "ab",
    // units is 3 and 6 bytes are needed, so a *length of 5 is refused and becomes 6.
    if (units > UINT32_MAX / kUnit || *length < units * kUnit) {
        *length = units > UINT32_MAX / kUnit ? UINT32_MAX : static_cast<uint32_t>(units * kUnit);
        return hlx::rc::kBufferTooSmall;
    }
    std::memcpy(buffer, text, units * kUnit);
    return 0;
}

// Text from one code page to another through UTF-16, measured at each step.
std::string recode(const char* text, uint32_t from, uint32_t to) {
    // A failed step also gives an empty string, the same as null or empty input, so callers that
    // must tell null apart test for it themselves.
    if (text == nullptr || *text == '\0') return {};
    const size_t size = std::strlen(text);
    if (size > static_cast<size_t>(INT32_MAX)) return {};
    const int32_t length = static_cast<int32_t>(size);
    std::u16string wide(size, u'\0');  // a byte never becomes more than one unit
    const int32_t units = hlx::os::multiByteToWideChar(from, 0, text, length, wide.data(), length);
    if (units <= 0) return {};
    // A null target of size 0 asks for the byte count only. The length passed leaves out the
    // terminator, so none is counted and the string supplies its own.
    const int32_t bytes = hlx::os::wideCharToMultiByte(to, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    hlx::os::wideCharToMultiByte(to, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

uint32_t copyStringOut(char* buffer, const char* text, uint32_t* length) { return copyOut(buffer, text, length); }

uint32_t copyStringOutW(char16_t* buffer, const char16_t* text, uint32_t* length) {
    return copyOut(buffer, text, length);
}

uint32_t logCommApiRc(uint32_t code, SvMessage* error) {
    const uint32_t number = code == hlx::rc::kOutOfMemory ? kOutOfMemoryMessage : kBufferTooSmallMessage;
    logMriMessage(error, PiString("Comm-API"), &hlxComMsgDll, number, kErrorClass, nullptr, nullptr, nullptr,
                  nullptr, nullptr, 0);
    return code;
}

uint32_t copyAnsiToOem(const char* ansiText, std::unique_ptr<char[]>& oemCopy, SvMessage* error) {
    // The old copy is freed before ansiText is read, so ansiText must not point into it. A failure
    // leaves oemCopy empty.
    oemCopy.reset();
    if (ansiText == nullptr) return NlTrnCharToOem(nullptr, nullptr, error);
    // An OEM form is never longer than its ANSI text: it is cut to that length when it would be.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[std::strlen(ansiText) + 1]);
    if (!copy) return logCommApiRc(hlx::rc::kOutOfMemory, error);
    const uint32_t rc = NlTrnCharToOem(ansiText, copy.get(), error);
    if (rc == 0) oemCopy = std::move(copy);
    return rc;
}

uint32_t copyWideToAnsi(const char16_t* wideText, std::unique_ptr<char[]>& ansiCopy, SvMessage* error) {
    ansiCopy.reset();
    const uint32_t codePage = keptAnsiCodePage();
    uint32_t size = 0;
    if (uint32_t rc = NlTrnWideToMultiByteSize(codePage, wideText, &size, error)) return rc;
    // At least one byte is allocated, so that the terminator stored below stays in bounds.
    if (size == 0) size = 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
    if (!copy) return logCommApiRc(hlx::rc::kOutOfMemory, error);
    copy[0] = '\0';
    const uint32_t rc = NlTrnWideToMultiByte(codePage, wideText, size, copy.get(), error);
    if (rc == 0 || rc == hlx::rc::kDefaultCharacterUsed) ansiCopy = std::move(copy);
    return rc;
}

uint32_t convertAnsiToWideInPlace(char* buffer, uint32_t bufferSize, uint32_t* length, SvMessage* error) {
    if (buffer == nullptr || length == nullptr) return NlTrnMultiByteToWide(0, nullptr, 0, nullptr, 0, nullptr, error);
    // The terminator is counted and so converted with the text. For "abc", n is 4 and the wide
    // form takes 8 bytes: a bufferSize of 7 fails and 8 is enough.
    const size_t n = std::strlen(buffer) + 1;
    if (n > UINT32_MAX / 2) return logCommApiRc(hlx::rc::kOutOfMemory, error);
    // Wide units are larger than the bytes they come from, so converting straight into the buffer
    // would overwrite text not yet read.
    std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[n]);
    if (!wide) return logCommApiRc(hlx::rc::kOutOfMemory, error);
    const uint32_t rc = NlTrnMultiByteToWide(keptAnsiCodePage(), buffer, static_cast<uint32_t>(n), wide.get(),
                                             static_cast<uint32_t>(n), length, error);
    if (rc != 0) return rc;
    if (bufferSize < *length) return logCommApiRc(hlx::rc::kBufferTooSmall, error);
    std::memcpy(buffer, wide.get(), *length);
    return 0;
}

// Relaxed order is enough, because the number stands alone and no other data is published with it.
uint32_t keptAnsiCodePage() {
    uint32_t codePage = ansiCodePage.load(std::memory_order_relaxed);
    if (codePage == kNotAsked) {
        codePage = hlx::platform::clientAnsiCodePage();
        ansiCodePage.store(codePage, std::memory_order_relaxed);
    }
    return codePage;
}

std::string oemToAnsi(const char* oemText) { return recode(oemText, hlx::os::kCpOemCp, hlx::os::kCpAcp); }

std::string ansiToOem(const char* ansiText) { return recode(ansiText, hlx::os::kCpAcp, hlx::os::kCpOemCp); }

// oemToAnsi gives an empty string for null, so the null is remembered separately. The pointer from
// get() lasts no longer than this object.
OemArgument::OemArgument(const char* oemText) : text_(oemToAnsi(oemText)), null_(oemText == nullptr) {}

uint32_t copyStringOutOem(char* buffer, const char* ansiText, uint32_t* length) {
    const std::string oem = ansiToOem(ansiText);
    return copyStringOut(buffer, ansiText != nullptr ? oem.c_str() : nullptr, length);
}

namespace hlx::service::testing {

// Call it while no other thread is in keptAnsiCodePage, since that thread could store the number
// it has already fetched after this reset.
void forgetAnsiCodePage() { ansiCodePage.store(kNotAsked, std::memory_order_relaxed); }

}  // namespace hlx::service::testing
