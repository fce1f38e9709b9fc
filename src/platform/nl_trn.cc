/*
 * Converts text between wide, multi-byte and OEM forms and turns each detected failure into both a
 * return code and a reported message. The exported functions check their pointers inside a traced
 * call frame; the wide-to-multi-byte ones then share measure() and toMultiByte(), which take a
 * signed length where -1 means NUL-terminated. Failures of the system conversions travel through
 * the thread's last error, which systemFailure() reads, reports and returns. The functions keep no
 * state of their own between calls.
 */
#include "platform/nl_trn.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "os/code_pages.h"
#include "os/last_error.h"
#include "os/message_seam.h"
#include "os/win_errors.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace {

// These are message numbers, not return codes: a null pointer is reported under message 4021 while
// the function returns 4016, the number that here belongs to the system-error message.
constexpr uint32_t kParameterErrorMessage = 4021;
constexpr uint32_t kSystemErrorMessage = 4016;
constexpr const char* kComponent = "NLS";
constexpr const char* kMessageLibrary = "hlxcomsg.dll";
constexpr const char* kSourceName = "hlxnltrn";

hlx::os::FailureMessage message(uint32_t number, SvMessage* error) {
    hlx::os::FailureMessage m;
    m.errorObject = error;
    m.component = kComponent;
    m.library = kMessageLibrary;
    m.number = number;
    m.messageClass = 2;
    m.print = false;
    return m;
}

// Text and presence flag are set together, so an insert that is present but empty can be told from
// one never set. The index is not checked; the callers here use 0 to 4.
void setInsert(hlx::os::FailureMessage& m, size_t index, std::string text) {
    m.inserts[index] = std::move(text);
    m.hasInsert[index] = true;
}

// A 32-bit count as the Windows calls take it; one beyond their reach becomes a length they refuse
// (87) rather than -1, which would mean "NUL-terminated".
int32_t windowsLength(uint32_t n) {
    // 2147483647 passes unchanged, 2147483648 and above become the most negative value. A plain
    // cast would turn 4294967295 into -1 and make the conversion run on to a terminator that may
    // not exist.
    return n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::min()
                                                                           : static_cast<int32_t>(n);
}

// WideCharToMultiByte refuses a used-default flag for UTF-8 (and GB18030) with 87; those pages have
// no default character to report, so none is asked for.
bool reportsDefaultChar(uint32_t codePage) {
    // The placeholder pages are resolved to real numbers first, so that a process whose ANSI or
    // OEM page is itself UTF-8 is recognised by the comparison below.
    if (codePage == hlx::os::kCpAcp || codePage == hlx::os::kCpThreadAcp) codePage = hlx::os::getACP();
    if (codePage == hlx::os::kCpOemCp) codePage = hlx::os::getOEMCP();
    return codePage != hlx::os::kCpUtf8 && codePage != 54936;
}

// The last error is read before anything else, because reporting the message may make calls that
// overwrite it.
uint32_t systemFailure(const char* function, SvMessage* error) {
    const uint32_t code = hlx::os::getLastError();
    NlTrnLogSystemError(function, code, error);
    return code;
}

// The caller passes its own __LINE__, so the message names the check that failed and not this
// helper.
uint32_t nullPointer(uint32_t line, SvMessage* error) {
    NlTrnLogParameterError(line, kNlTrnNullPointer, error);
    return kNlTrnNullPointer;
}

// With length -1 the count includes the terminator; with an explicit length it covers just those
// units.
uint32_t measure(uint32_t codePage, const char16_t* text, int32_t length, uint32_t* byteCount, SvMessage* error) {
    // The Windows call refuses a length of 0 as an invalid parameter, so empty counted text is
    // answered here as a success of 0 bytes.
    if (length == 0) {
        *byteCount = 0;
        return 0;
    }
    // A null target of size 0 asks for the needed size and writes nothing. As the length is not 0
    // here, a result of 0 can only mean failure.
    const int32_t bytes = hlx::os::wideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes == 0) {
        *byteCount = 0;
        return systemFailure("WideCharToMultiByte", error);
    }
    *byteCount = static_cast<uint32_t>(bytes);
    return 0;
}

uint32_t toMultiByte(uint32_t codePage, const char16_t* text, int32_t length, uint32_t targetSize, char* target,
                     SvMessage* error) {
    // Nothing is written for empty counted text, not even a terminator.
    if (length == 0) return 0;
    // Passing size 0 on would turn the conversion into a size query that succeeds without writing,
    // so the caller would take an untouched target for converted text. The error is therefore set
    // by hand.
    if (targetSize == 0) {
        hlx::os::setLastError(hlx::os::err::kInsufficientBuffer);
        return systemFailure("WideCharToMultiByte", error);
    }
    // Stays false when the page cannot report a default character, so the test after the
    // conversion then passes.
    hlx::os::BOOL usedDefault = hlx::os::kFalse;
    const int32_t bytes = hlx::os::wideCharToMultiByte(codePage, 0, text, length, target, windowsLength(targetSize),
                                                       nullptr, reportsDefaultChar(codePage) ? &usedDefault : nullptr);
    if (bytes == 0) return systemFailure("WideCharToMultiByte", error);
    if (usedDefault != hlx::os::kFalse) {
        NlTrnLogError(kNlTrnDefaultCharUsed, error);
        return kNlTrnDefaultCharUsed;
    }
    return 0;
}

}  // namespace

// The size includes the terminator: u"AB" in a single-byte page gives 3, ready to be used as the
// target size of NlTrnWideToMultiByte.
uint32_t NlTrnWideToMultiByteSize(uint32_t codePage, const char16_t* text, uint32_t* byteCount, SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnWideToMultiByteSize");
    return traced(frame, [&]() -> uint32_t {
        if (text == nullptr || byteCount == nullptr) return nullPointer(__LINE__, error);
        return measure(codePage, text, -1, byteCount, error);
    });
}

// Counts only the units given: u"AB" with length 2 gives 2 in a single-byte page, so a caller who
// wants a terminated result must add room for it.
uint32_t NlTrnWideToMultiByteSizeN(uint32_t codePage, const char16_t* text, uint32_t length, uint32_t* byteCount,
                                   SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnWideToMultiByteSizeN");
    return traced(frame, [&]() -> uint32_t {
        if (text == nullptr || byteCount == nullptr) return nullPointer(__LINE__, error);
        return measure(codePage, text, windowsLength(length), byteCount, error);
    });
}

uint32_t NlTrnWideToMultiByte(uint32_t codePage, const char16_t* text, uint32_t targetSize, char* target,
                              SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnWideToMultiByte");
    return traced(frame, [&]() -> uint32_t {
        if (text == nullptr || target == nullptr) return nullPointer(__LINE__, error);
        return toMultiByte(codePage, text, -1, targetSize, target, error);
    });
}

// The target is terminated only if the counted units include the terminator.
uint32_t NlTrnWideToMultiByteN(uint32_t codePage, const char16_t* text, uint32_t length, uint32_t targetSize,
                               char* target, SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnWideToMultiByteN");
    return traced(frame, [&]() -> uint32_t {
        if (text == nullptr || target == nullptr) return nullPointer(__LINE__, error);
        return toMultiByte(codePage, text, windowsLength(length), targetSize, target, error);
    });
}

// Sizes differ in unit: targetSize counts 16-bit units, while bytesWritten receives bytes, so 3
// converted units are reported as 6.
uint32_t NlTrnMultiByteToWide(uint32_t codePage, const char* text, uint32_t length, char16_t* target,
                              uint32_t targetSize, uint32_t* bytesWritten, SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnMultiByteToWide");
    return traced(frame, [&]() -> uint32_t {
        // A null argument leaves the count untouched; after this check it is zeroed, so any later
        // failure reports 0 bytes.
        if (text == nullptr || target == nullptr || bytesWritten == nullptr) {
            return nullPointer(__LINE__, error);
        }
        *bytesWritten = 0;
        if (length == 0) return 0;
        if (targetSize == 0) {
            hlx::os::setLastError(hlx::os::err::kInsufficientBuffer);
            return systemFailure("MultiByteToWideChar", error);
        }
        // The flag makes bytes that are invalid in the code page fail the call instead of being
        // replaced silently.
        const int32_t units = hlx::os::multiByteToWideChar(codePage, hlx::os::kMbErrInvalidChars, text,
                                                           windowsLength(length), target,
                                                           windowsLength(targetSize));
        if (units == 0) return systemFailure("MultiByteToWideChar", error);
        *bytesWritten = static_cast<uint32_t>(units) * 2;
        return 0;
    });
}

// The buffer's size is not a parameter, so the caller must guarantee room for the wide result:
// "AB" takes 3 bytes going in and 6 coming out, terminators included.
uint32_t NlTrnMultiByteToWideInPlace(uint32_t codePage, char* buffer, SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnMultiByteToWideInPlace");
    return traced(frame, [&]() -> uint32_t {
        if (buffer == nullptr) return nullPointer(__LINE__, error);
        // Counting the terminator makes the wide result terminated too. The same number serves as
        // the target size in units, which is enough for UTF-8, where a 16-bit unit never comes
        // from less than one byte.
        const size_t n = std::strlen(buffer) + 1;
        if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            hlx::os::setLastError(hlx::os::err::kInvalidParameter);
            return systemFailure("MultiByteToWideChar", error);
        }
        // The wide text is built in a block of its own and then copied into the buffer: the buffer is a
        // char array, not necessarily aligned for 16-bit units.
        std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[n]);
        // The non-throwing new lets exhausted memory become a return code instead of an exception
        // leaving the function.
        if (!wide) {
            NlTrnLogError(kNlTrnNoMemory, error);
            return kNlTrnNoMemory;
        }
        uint32_t bytes = 0;
        const uint32_t rc = NlTrnMultiByteToWide(codePage, buffer, static_cast<uint32_t>(n), wide.get(),
                                                 static_cast<uint32_t>(n), &bytes, error);
        // Copied only on success, so a failed conversion leaves the caller's text as it was.
        if (rc == 0) std::memcpy(buffer, wide.get(), bytes);
        return rc;
    });
}

// No target size is taken: the target needs room for the converted text and its terminator. A null
// pointer is the only failure reported.
uint32_t NlTrnCharToOem(const char* source, char* target, SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnCharToOem");
    return traced(frame, [&]() -> uint32_t {
        if (source == nullptr || target == nullptr) return nullPointer(__LINE__, error);
        hlx::os::charToOemA(source, target);
        return 0;
    });
}

// Converts exactly length characters, embedded NULs included, and adds no terminator. The length
// goes through unchanged because this Windows call takes it unsigned, with no special meaning for
// -1.
uint32_t NlTrnCharToOemBuff(const char* source, uint32_t length, char* target, SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnCharToOemBuff");
    return traced(frame, [&]() -> uint32_t {
        if (source == nullptr || target == nullptr) return nullPointer(__LINE__, error);
        hlx::os::charToOemBuffA(source, target, length);
        return 0;
    });
}

uint32_t NlTrnOemToChar(const char* source, char* target, SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnOemToChar");
    return traced(frame, [&]() -> uint32_t {
        if (source == nullptr || target == nullptr) return nullPointer(__LINE__, error);
        hlx::os::oemToCharA(source, target);
        return 0;
    });
}

uint32_t NlTrnOemToCharBuff(const char* source, uint32_t length, char* target, SvMessage* error) {
    hlx::service::CallFrameRc frame(dTraceNLS, "NlTrnOemToCharBuff");
    return traced(frame, [&]() -> uint32_t {
        if (source == nullptr || target == nullptr) return nullPointer(__LINE__, error);
        hlx::os::oemToCharBuffA(source, target, length);
        return 0;
    });
}

void NlTrnLogParameterError(uint32_t sourceLine, uint32_t returnCode, SvMessage* error) {
    hlx::os::FailureMessage m = message(kParameterErrorMessage, error);
    setInsert(m, 0, kComponent);
    setInsert(m, 1, std::to_string(sourceLine));
    setInsert(m, 2, kSourceName);
    // __TIMESTAMP__ expands to the last modification time of this source file, so the insert
    // changes when the file is edited, not on each build.
    setInsert(m, 3, __TIMESTAMP__);
    setInsert(m, 4, std::to_string(returnCode));
    hlx::os::reportFailureMessage(m);
}

void NlTrnLogSystemError(const char* functionName, uint32_t windowsError, SvMessage* error) {
    hlx::os::FailureMessage m = message(kSystemErrorMessage, error);
    // A std::string must not be built from a null pointer, so a missing name becomes an empty
    // insert.
    setInsert(m, 0, functionName != nullptr ? functionName : "");
    setInsert(m, 1, std::to_string(windowsError));
    hlx::os::reportFailureMessage(m);
}

void NlTrnLogError(uint32_t code, SvMessage* error) {
    hlx::os::reportFailureMessage(message(code == kNlTrnNoMemory ? kNlTrnNoMemory : kNlTrnDefaultCharUsed, error));
}
