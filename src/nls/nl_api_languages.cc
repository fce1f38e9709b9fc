// The framed language calls of the hlxNL_ family: the current language, its display name and
// directory, the search of the installed languages, and the saving of a language, each in the plain,
// A and W forms (the protocol in nl_api_text.h). The routines under the frame are hlxNL_LangGet and
// its relatives (nl_language.cc, pi_nl_file_search.cc).
#include <cstring>
#include <memory>

#include "nls/nl_api_text.h"
#include "nls/nl_language.h"
#include "nls/nls_codes.h"
#include "nls/pi_nl_file_search.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace {

using hlx::nls::deliverNarrow;
using hlx::nls::kWorkSize;
using hlx::nls::reportNl;
using hlx::nls::resetCallerError;
using hlx::nls::rc::kBufferTooSmall;
using hlx::nls::rc::kNoMoreLanguages;
using hlx::nls::rc::kNullPointer;

// A narrow result: the routine runs into the work buffer, the text goes to the caller's buffer, and a
// failure's message to the error object.
template <class Routine>
uint32_t narrowResult(char* buffer, uint16_t size, uint16_t* needed, SvMessage* error, Routine&& routine) {
    // Checked before the routine runs, so a null buffer has no side effects: hlxNL_FindFirstLang,
    // for one, starts no search.
    if (buffer == nullptr) return reportNl(error, kNullPointer);
    // One byte longer than the size told to the routine, and zeroed, so the text is terminated
    // even if the routine fills all kWorkSize bytes.
    char work[kWorkSize + 1] = {};
    const uint32_t rc = routine(work, kWorkSize);
    // The routine's code passes through deliverNarrow, so its failures and a caller's buffer that
    // is too small reach the error object by the same path.
    return reportNl(error, deliverNarrow(work, buffer, size, needed, rc));
}

// The W form of a language call: the wide argument (when not null) becomes narrow text, the narrow
// call fills the caller's buffer, and its result is widened in place. `narrow` takes the narrow
// argument (or null), the buffer as narrow text, the size and the needed pointer.
template <class Narrow>
uint32_t wideForm(const char16_t* argument, char16_t* buffer, uint16_t size, uint16_t* needed, uint32_t errorHandle,
                  Narrow&& narrow) {
    // This reset serves the argument conversion. The narrow call resets the same handle again,
    // which loses no message, because a failed conversion returns before that call is made.
    SvMessage* error = resetCallerError(errorHandle);
    uint16_t localNeeded = 0;
    // The steps below read and change *needed, so a caller that passes null gets a local in its
    // place.
    if (needed == nullptr) needed = &localNeeded;
    // Fetched once, so that the argument and the result are converted with the same code page.
    const uint32_t codePage = hlx::nls::wideFormCodePage();
    // Stays null for a null argument, so the narrow call sees null and applies its own rule for
    // it.
    std::unique_ptr<char[]> copy;
    if (argument != nullptr) {
        if (const uint32_t rc = hlx::nls::nlWideArgToAnsi(argument, codePage, &copy, error); rc != 0) return rc;
    }
    // The size counts bytes, not wide characters, so it holds unchanged for the narrow call. Until
    // the widening at the end, the caller's wide buffer contains narrow text.
    const uint32_t rc = narrow(copy.get(), reinterpret_cast<char*>(buffer), size, needed);
    // The needed size doubles because each narrow byte is counted as one two-byte unit: 12 becomes
    // 24. For a size of 10, the terminator goes into unit 4, which is bytes 8 and 9; a size below
    // 2 has no room for one.
    if (rc == kBufferTooSmall) {
        *needed = static_cast<uint16_t>(*needed * 2);
        // The buffer holds narrow text; a wide terminator in its last unit keeps a wide reader inside.
        if (buffer != nullptr && size >= 2) buffer[size / 2 - 1] = u'\0';
        return rc;
    }
    // Any other code, the end of a language search included, goes back without widening, since
    // there is no delivered name to widen.
    if (rc != 0 || buffer == nullptr) return rc;
    return hlx::nls::nlAnsiResultToWide(buffer, size, needed, codePage, error);
}

}  // namespace

// Only the buffer is checked here; baseDirectory goes to hlxNL_LangGet as it came, null included.
uint32_t hlxNL_GetLang(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                       uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_GetLang");
    return traced(frame, [&] {
        SvMessage* error = resetCallerError(errorHandle);
        return narrowResult(buffer, size, needed, error,
                            [&](char* work, uint16_t workSize) { return hlxNL_LangGet(baseDirectory, work, workSize); });
    });
}

// Takes the same path as hlxNL_GetLang with nlLangPathGet as the routine, so the buffer and size
// rules are identical.
uint32_t hlxNL_GetLangPath(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                           uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_GetLangPath");
    return traced(frame, [&] {
        SvMessage* error = resetCallerError(errorHandle);
        return narrowResult(buffer, size, needed, error, [&](char* work, uint16_t workSize) {
            return nlLangPathGet(baseDirectory, work, workSize);
        });
    });
}

uint32_t hlxNL_GetLangName(const char* language, char* buffer, uint16_t size, uint16_t* needed,
                           uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_GetLangName");
    return traced(frame, [&] {
        SvMessage* error = resetCallerError(errorHandle);
        // narrowResult knows only about the buffer, so the language has to be checked before it is
        // captured for the routine.
        if (language == nullptr) return reportNl(error, kNullPointer);
        return narrowResult(buffer, size, needed, error,
                            [&](char* work, uint16_t workSize) { return hlxNL_LangName(language, work, workSize); });
    });
}

uint32_t hlxNL_FindFirstLang(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                             uint32_t* searchHandle, uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_FindFirstLang");
    return traced(frame, [&] {
        SvMessage* error = resetCallerError(errorHandle);
        // Checked before the search starts, because the routine is given this pointer to store the
        // handle in.
        if (searchHandle == nullptr) return reportNl(error, kNullPointer);
        // The handle is written even when the name does not fit: the search has started.
        return narrowResult(buffer, size, needed, error, [&](char* work, uint16_t workSize) {
            return hlxNL_LangFindFirst(baseDirectory, work, workSize, searchHandle);
        });
    });
}

uint32_t hlxNL_FindNextLang(char* buffer, uint16_t size, uint16_t* needed, uint32_t* searchHandle,
                            uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_FindNextLang");
    return traced(frame, [&]() -> uint32_t {
        SvMessage* error = resetCallerError(errorHandle);
        // This call does not use narrowResult, which would report every code of the routine; here
        // the end of the search has to be told apart first.
        if (buffer == nullptr || searchHandle == nullptr) return reportNl(error, kNullPointer);
        char work[kWorkSize + 1] = {};
        const uint32_t rc = hlxNL_LangFindNext(work, kWorkSize, searchHandle);
        // The end of the search is no failure: no message.
        if (rc == kNoMoreLanguages) return rc;
        // On a failure nothing is delivered, so the caller's buffer and *needed keep their former
        // contents.
        if (rc != 0) return reportNl(error, rc);
        // rc is 0 here, so a failure at this point comes from the delivery. The search step has
        // already been taken by then, even if the name does not fit.
        return reportNl(error, deliverNarrow(work, buffer, size, needed, rc));
    });
}

uint32_t hlxNL_SaveLang(const char* language, uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_SaveLang");
    return traced(frame, [&] {
        SvMessage* error = resetCallerError(errorHandle);
        if (language == nullptr) return reportNl(error, kNullPointer);
        // The code of the save goes back as it is; only the null check above is reported through
        // the error object here.
        return hlxNL_LangSave(language);
    });
}

// The A forms are the plain ones.
uint32_t hlxNL_GetLangA(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                        uint32_t errorHandle) {
    // Like the other A forms, it adds no frame and no reset of its own: both happen once, in the
    // plain form.
    return hlxNL_GetLang(baseDirectory, buffer, size, needed, errorHandle);
}
uint32_t hlxNL_GetLangPathA(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                            uint32_t errorHandle) {
    return hlxNL_GetLangPath(baseDirectory, buffer, size, needed, errorHandle);
}
uint32_t hlxNL_GetLangNameA(const char* language, char* buffer, uint16_t size, uint16_t* needed,
                            uint32_t errorHandle) {
    return hlxNL_GetLangName(language, buffer, size, needed, errorHandle);
}
uint32_t hlxNL_FindFirstLangA(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                              uint32_t* searchHandle, uint32_t errorHandle) {
    return hlxNL_FindFirstLang(baseDirectory, buffer, size, needed, searchHandle, errorHandle);
}
uint32_t hlxNL_FindNextLangA(char* buffer, uint16_t size, uint16_t* needed, uint32_t* searchHandle,
                             uint32_t errorHandle) {
    return hlxNL_FindNextLang(buffer, size, needed, searchHandle, errorHandle);
}
uint32_t hlxNL_SaveLangA(const char* language, uint32_t errorHandle) { return hlxNL_SaveLang(language, errorHandle); }

// The W forms open no frame themselves. The argument is converted before the narrow call's frame
// opens, and the result is widened after it closes.
uint32_t hlxNL_GetLangW(const hlx_wchar* baseDirectory, hlx_wchar* buffer, uint16_t size, uint16_t* needed,
                        uint32_t errorHandle) {
    return wideForm(baseDirectory, buffer, size, needed, errorHandle,
                    [&](const char* base, char* narrow, uint16_t n, uint16_t* need) {
                        return hlxNL_GetLang(base, narrow, n, need, errorHandle);
                    });
}
uint32_t hlxNL_GetLangPathW(const hlx_wchar* baseDirectory, hlx_wchar* buffer, uint16_t size, uint16_t* needed,
                            uint32_t errorHandle) {
    return wideForm(baseDirectory, buffer, size, needed, errorHandle,
                    [&](const char* base, char* narrow, uint16_t n, uint16_t* need) {
                        return hlxNL_GetLangPath(base, narrow, n, need, errorHandle);
                    });
}
// A null language passes through wideForm as null, and hlxNL_GetLangName reports it.
uint32_t hlxNL_GetLangNameW(const hlx_wchar* language, hlx_wchar* buffer, uint16_t size, uint16_t* needed,
                            uint32_t errorHandle) {
    return wideForm(language, buffer, size, needed, errorHandle,
                    [&](const char* narrowLanguage, char* narrow, uint16_t n, uint16_t* need) {
                        return hlxNL_GetLangName(narrowLanguage, narrow, n, need, errorHandle);
                    });
}
// The search handle is a number and needs no conversion, so the caller's pointer goes straight
// through; the narrow form does the null check.
uint32_t hlxNL_FindFirstLangW(const hlx_wchar* baseDirectory, hlx_wchar* buffer, uint16_t size, uint16_t* needed,
                              uint32_t* searchHandle, uint32_t errorHandle) {
    return wideForm(baseDirectory, buffer, size, needed, errorHandle,
                    [&](const char* base, char* narrow, uint16_t n, uint16_t* need) {
                        return hlxNL_FindFirstLang(base, narrow, n, need, searchHandle, errorHandle);
                    });
}
uint32_t hlxNL_FindNextLangW(hlx_wchar* buffer, uint16_t size, uint16_t* needed, uint32_t* searchHandle,
                             uint32_t errorHandle) {
    // There is no text argument to convert, so null is passed and the lambda ignores its first
    // parameter.
    return wideForm(nullptr, buffer, size, needed, errorHandle,
                    [&](const char*, char* narrow, uint16_t n, uint16_t* need) {
                        return hlxNL_FindNextLang(narrow, n, need, searchHandle, errorHandle);
                    });
}

// Does not use wideForm, since there is no result text to widen; only the argument is converted.
uint32_t hlxNL_SaveLangW(const hlx_wchar* language, uint32_t errorHandle) {
    SvMessage* error = resetCallerError(errorHandle);
    std::unique_ptr<char[]> copy;
    if (language != nullptr) {
        const uint32_t rc = hlx::nls::nlWideArgToAnsi(language, hlx::nls::wideFormCodePage(), &copy, error);
        if (rc != 0) return rc;
    }
    // For a null language the copy is still null, and the plain form reports it. Otherwise the
    // copy owns the narrow text until this call has returned.
    return hlxNL_SaveLang(copy.get(), errorHandle);
}
