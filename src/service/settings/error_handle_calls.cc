/*
 * Implements the exported C calls for message-text handles, error handles and the logs of the
 * service daemon. Message-text calls look their object up in messageTextHandles, log through it
 * and can change its product, component and class. Error calls find an object's message by index;
 * the forms without an index first ask hlxSV_GetErrCount and use the count as the index, and the
 * wide forms run the narrow export and widen its text. The log calls drive the daemon through a
 * fresh SvHlxsvdEvent each time and share only daemonStarted, which decides whether hlxSV_StopLog
 * may also end the daemon.
 */
#include "service/settings/error_handle_calls.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "config/product_config.h"
#include "os/file.h"
#include "platform/handle_tables.h"
#include "service/call_frame.h"
#include "service/error_handles.h"
#include "service/handle_call_forms.h"
#include "service/service_codes.h"
#include "service/sv_hlxsvd_event.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"

namespace {

using namespace hlx::service::calls;  // the result codes

using hlx::service::rc::kClassNotDefined;
using hlx::service::rc::kDaemonNotStarted;
using hlx::service::rc::kKindNotDefined;

// 1 while the service daemon runs because hlxSV_StartLog of this process started it.
std::atomic<uint32_t> daemonStarted{0};

// The daemon's log kind of a kind of these calls: 0 the history log, 2 the detail trace, 3 the
// entry/exit trace; nothing for another kind (1 included).
std::optional<uint32_t> daemonKind(uint32_t kind) {
    switch (kind) {
        case 0: return 0;
        case 2: return 1;
        case 3: return 2;
        default: return std::nullopt;
    }
}

// Selects which text of a message readItem copies, so that the text, file-name and library-name
// calls share one path.
enum class Item { kText, kFileName, kLibName };

// The message that the handle and index name, after the checks in their order (handle, pointer,
// messages); `code` receives the failure.
const SvMessage* findMessage(uint32_t handle, uint32_t index, const void* pointer, uint32_t& code) {
    // The order decides which code a caller sees when several things are wrong: a bad handle with
    // a null pointer gives kInvalidHandle, and a null pointer on an object without messages gives
    // kNullPointer.
    SvMessage* object = hlx::service::errorObjectOf(handle);
    if (object == nullptr) {
        code = kInvalidHandle;
        return nullptr;
    }
    if (pointer == nullptr) {
        code = kNullPointer;
        return nullptr;
    }
    const SvMessage* message = hlx::service::indexedMessage(*object, index);
    code = message == nullptr ? kNoMessages : 0;
    return message;
}

// On a failure before copyOut, *needed is left untouched. readWide relies on this: its own counter
// stays 0 and so tells such a failure from a text that is merely too long.
uint32_t readItem(Item item, uint32_t handle, uint32_t index, char* buffer, uint32_t size, uint32_t* needed) {
    uint32_t code = 0;
    const SvMessage* message = findMessage(handle, index, buffer, code);
    if (message == nullptr) return code;
    const PiWString text = item == Item::kText       ? message->getText()
                           : item == Item::kFileName ? message->getFileName()
                                                     : message->getLibName();
    // A message without a file or library name reports kNoSuchItem, whereas an empty message text
    // is a valid result and is copied.
    if (item != Item::kText && text.empty()) return kNoSuchItem;
    return copyOut(text.toNarrow(), buffer, size, needed);
}

// The forms without index read the most recent message.
uint32_t readLatest(Item item, uint32_t handle, char* buffer, uint32_t size, uint32_t* needed) {
    uint32_t count = 0;
    const uint32_t code = hlxSV_GetErrCount(handle, &count);
    if (code != 0) return code;
    // The count serves as the index of the newest message: with three messages, index 3 is read.
    // The handle was already checked by the count call, whose code is returned unchanged on
    // failure.
    return readItem(item, handle, count, buffer, size, needed);
}

// A wide reader over a narrow one: the narrow form reads into size / 2 bytes; its text is widened with
// the ANSI code page and min(needed, size / 2) characters of it copied, NULs after its end.
template <typename NarrowRead>
uint32_t readWide(char16_t* buffer, uint32_t size, uint32_t* needed, NarrowRead narrowRead) {
    // This test comes before the handle is looked at, so a wide form given both a null buffer and
    // a bad handle returns kNullPointer, while its narrow form returns kInvalidHandle.
    if (buffer == nullptr) return kNullPointer;
    // The wide size counts bytes, two for each character; an odd last byte is dropped, so 11 bytes
    // hold 5 characters.
    const uint32_t characters = size / 2;
    // The narrow form is first asked for its needed length alone, so that the narrow buffer is bounded
    // by the text rather than by the size the caller names; reading into min(size / 2, needed) bytes
    // gives the same result as reading into size / 2.
    char probe[1] = {};
    uint32_t narrowNeeded = 0;  // stays 0 when the narrow form fails before copying
    // The probe has to be a real address even though its size is 0, because the narrow form
    // rejects a null buffer before it reports a length.
    uint32_t code = narrowRead(probe, 0, &narrowNeeded);
    // Nothing was measured, so the caller's buffer is left as it is and the narrow form's code is
    // passed on.
    if (narrowNeeded == 0) {
        if (needed != nullptr) *needed = 0;
        return code;
    }
    // With a size of 100 bytes and a narrow need of 20, characters is 50 and 20 bytes are read;
    // with a size of 16, characters is 8 and only 8 bytes are read.
    const uint32_t narrowSize = std::min(characters, narrowNeeded);
    // One byte more than the narrow form may fill, so its text is always terminated here.
    std::unique_ptr<char[]> narrow(new (std::nothrow) char[narrowSize + 1]());
    if (narrow == nullptr) return kOutOfMemory;
    // This second call supplies the code that is returned, so a buffer too small for the text is
    // judged by the real limit and not by the probe's size of 0.
    code = narrowRead(narrow.get(), narrowSize, &narrowNeeded);
    // Reported in bytes like the size argument: a narrow need of 20 becomes 40. It is the full
    // need, even when fewer characters are copied.
    if (needed != nullptr) *needed = 2 * narrowNeeded;
    const PiWString wide = PiString(narrow.get()).toWide();
    // Bounding by characters keeps the writes within the caller's size. In a multi-byte code page
    // the widened text can have fewer units than the narrow one had bytes; the loop fills that gap
    // with NULs.
    const uint32_t count = std::min(narrowNeeded, characters);
    for (uint32_t i = 0; i < count; ++i) buffer[i] = i < wide.size() ? wide[i] : u'\0';
    return code;
}

// Substitution data is handled as raw bytes with an explicit length, so it may contain zero bytes
// and has no wide form. A message without data, or with data of length 0, gives kNoSuchItem.
uint32_t readSubstData(uint32_t handle, uint32_t index, unsigned char* buffer, uint32_t size, uint32_t* length) {
    uint32_t code = 0;
    const SvMessage* message = findMessage(handle, index, buffer, code);
    if (message == nullptr) return code;
    uint32_t dataLength = 0;
    const unsigned char* data = message->getSubstData(&dataLength);
    if (data == nullptr || dataLength == 0) return kNoSuchItem;
    return copyBytesOut(data, dataLength, buffer, size, length);
}

// The out pointer goes through findMessage as the pointer to check, so the class calls report
// errors in the same order as the text calls, and *messageClass is written only on success.
uint32_t readClass(uint32_t handle, uint32_t index, uint32_t* messageClass) {
    uint32_t code = 0;
    const SvMessage* message = findMessage(handle, index, messageClass, code);
    if (message == nullptr) return code;
    *messageClass = message->getClass();
    return 0;
}

}  // namespace

extern "C" {

uint32_t hlxSV_CreateMessageTextHandle(const char* product, const char* component, uint32_t* handle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_CreateMessageTextHandle");
    return traced(frame, [&]() -> uint32_t {
        return hlx::service::calls::createHandle(messageTextHandles, product, component, handle);
    });
}

uint32_t hlxSV_CreateMessageTextHandleW(const char16_t* product, const char16_t* component, uint32_t* handle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_CreateMessageTextHandleW");
    return traced(frame, [&]() -> uint32_t {
        return hlx::service::calls::createHandleW(messageTextHandles, product, component, handle);
    });
}

// Removes from messageTextHandles only; a handle made by hlxSV_CreateErrHandle lives in errHandles
// and has to go to hlxSV_DeleteErrHandle.
uint32_t hlxSV_DeleteMessageTextHandle(uint32_t handle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_DeleteMessageTextHandle");
    return traced(frame, [&]() -> uint32_t {
        return hlx::service::calls::deleteHandle(messageTextHandles, handle);
    });
}

uint32_t hlxSV_SetMessageProduct(uint32_t handle, const char* product) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_SetMessageProduct");
    return traced(frame, [&]() -> uint32_t {
        return hlx::service::calls::setProduct(messageTextHandles, handle, product);
    });
}

uint32_t hlxSV_SetMessageComponent(uint32_t handle, const char* component) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_SetMessageComponent");
    return traced(frame, [&]() -> uint32_t {
        return hlx::service::calls::setComponent(messageTextHandles, handle, component);
    });
}

uint32_t hlxSV_SetMessageClass(uint32_t handle, uint32_t messageClass) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_SetMessageClass");
    return traced(frame, [&]() -> uint32_t {
        SvMessage* message = messageTextHandles.get(handle);
        if (message == nullptr) return kInvalidHandle;
        // The classes accepted are 0, 1 and 2; 3 or more returns kClassNotDefined and leaves the
        // message's class as it was.
        if (messageClass > 2) return kClassNotDefined;
        message->setClass(messageClass);
        return 0;
    });
}

uint32_t hlxSV_LogMessageText(uint32_t handle, const char* text, uint32_t length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_LogMessageText");
    return traced(frame, [&]() -> uint32_t {
        SvMessage* message = messageTextHandles.get(handle);
        if (message == nullptr) return kInvalidHandle;
        // With the history log off, the call succeeds without passing the text to the message. The
        // handle is checked first, so a bad one is reported whether the log is on or off.
        if (!SvMessage::isHistoryLogActive()) return 0;
        // A null text is passed with length 0 whatever length the caller gave, so no characters
        // are claimed behind a null pointer.
        message->setTextAndLog(text, text == nullptr ? 0 : length);
        return 0;
    });
}

uint32_t hlxSV_LogMessageTextW(uint32_t handle, const char16_t* text, uint32_t length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_LogMessageTextW");
    return traced(frame, [&]() -> uint32_t {
        SvMessage* message = messageTextHandles.get(handle);
        if (message == nullptr) return kInvalidHandle;
        if (!SvMessage::isHistoryLogActive()) return 0;
        // The wide length is given in bytes and halved to units: 10 bytes are 5 characters, and an
        // odd last byte is ignored.
        message->setTextAndLog(text, text == nullptr ? 0 : length / 2);
        return 0;
    });
}

uint32_t hlxSV_CreateErrHandle(hlxSV_ErrHandle* handle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_CreateErrHandle");
    return traced(frame, [&]() -> uint32_t {
        if (handle == nullptr) return kNullPointer;
        // The unique_ptr owns the new object until the table has taken it; if add throws
        // bad_alloc, the object is destroyed on return and the caller gets kOutOfMemory.
        std::unique_ptr<SvMessage> object(new (std::nothrow) SvMessage());
        if (object == nullptr) return kOutOfMemory;
        try {
            *handle = errHandles.add(object.get());
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        }
        // Ownership is given up only after add has returned. Releasing earlier would leak the
        // object when add throws; not releasing would destroy an object the table still refers to.
        object.release();
        return 0;
    });
}

uint32_t hlxSV_DeleteErrHandle(uint32_t handle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_DeleteErrHandle");
    return traced(frame, [&] { return hlx::service::calls::deleteHandle(errHandles, handle); });
}

// Also the first step of the calls that read the newest message, so its codes are theirs too. The
// handle is checked before the pointer, and *count is written only on success.
uint32_t hlxSV_GetErrCount(uint32_t handle, uint32_t* count) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrCount");
    return traced(frame, [&]() -> uint32_t {
        SvMessage* object = hlx::service::errorObjectOf(handle);
        if (object == nullptr) return kInvalidHandle;
        if (count == nullptr) return kNullPointer;
        *count = static_cast<uint32_t>(object->getMessageList().size());
        return 0;
    });
}

uint32_t hlxSV_GetErrClass(uint32_t handle, uint32_t* messageClass) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrClass");
    return traced(frame, [&]() -> uint32_t {
        uint32_t count = 0;
        const uint32_t code = hlxSV_GetErrCount(handle, &count);
        // The count is passed on as the index of the newest message, as in readLatest.
        return code != 0 ? code : readClass(handle, count, messageClass);
    });
}

uint32_t hlxSV_GetErrClassIndexed(uint32_t handle, uint32_t index, uint32_t* messageClass) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrClassIndexed");
    return traced(frame, [&]() -> uint32_t {
        return readClass(handle, index, messageClass);
    });
}

uint32_t hlxSV_GetErrText(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrText");
    return traced(frame, [&]() -> uint32_t {
        return readLatest(Item::kText, handle, buffer, size, needed);
    });
}

uint32_t hlxSV_GetErrTextIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size, uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrTextIndexed");
    return traced(frame, [&]() -> uint32_t {
        return readItem(Item::kText, handle, index, buffer, size, needed);
    });
}

// The lambda calls the exported narrow form, which readWide runs twice when there is text: once to
// measure and once to read. Each run opens its own call frame, so one wide call can involve
// several traced calls.
uint32_t hlxSV_GetErrTextW(uint32_t handle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrTextW");
    return traced(frame, [&]() -> uint32_t {
        return readWide(buffer, size, needed, [&](char* narrow, uint32_t narrowSize, uint32_t* narrowNeeded) {
            return hlxSV_GetErrText(handle, narrow, narrowSize, narrowNeeded);
        });
    });
}

uint32_t hlxSV_GetErrTextIndexedW(uint32_t handle, uint32_t index, char16_t* buffer, uint32_t size,
                                  uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrTextIndexedW");
    return traced(frame, [&]() -> uint32_t {
        return readWide(buffer, size, needed, [&](char* narrow, uint32_t narrowSize, uint32_t* narrowNeeded) {
            return hlxSV_GetErrTextIndexed(handle, index, narrow, narrowSize, narrowNeeded);
        });
    });
}

// Reads the newest message through readLatest; kNoSuchItem means that this message has no file
// name, even if an older one has. The indexed form can ask for the older ones.
uint32_t hlxSV_GetErrFileName(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrFileName");
    return traced(frame, [&]() -> uint32_t {
        return readLatest(Item::kFileName, handle, buffer, size, needed);
    });
}

uint32_t hlxSV_GetErrFileNameIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size,
                                     uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrFileNameIndexed");
    return traced(frame, [&]() -> uint32_t {
        return readItem(Item::kFileName, handle, index, buffer, size, needed);
    });
}

uint32_t hlxSV_GetErrFileNameW(uint32_t handle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrFileNameW");
    return traced(frame, [&]() -> uint32_t {
        return readWide(buffer, size, needed, [&](char* narrow, uint32_t narrowSize, uint32_t* narrowNeeded) {
            return hlxSV_GetErrFileName(handle, narrow, narrowSize, narrowNeeded);
        });
    });
}

// The index is captured by the lambda, so the measuring run and the reading run ask for the same
// message.
uint32_t hlxSV_GetErrFileNameIndexedW(uint32_t handle, uint32_t index, char16_t* buffer, uint32_t size,
                                      uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrFileNameIndexedW");
    return traced(frame, [&]() -> uint32_t {
        return readWide(buffer, size, needed, [&](char* narrow, uint32_t narrowSize, uint32_t* narrowNeeded) {
            return hlxSV_GetErrFileNameIndexed(handle, index, narrow, narrowSize, narrowNeeded);
        });
    });
}

// Follows the same path as the file-name calls with Item::kLibName, including kNoSuchItem for an
// empty name.
uint32_t hlxSV_GetErrLibName(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrLibName");
    return traced(frame, [&]() -> uint32_t {
        return readLatest(Item::kLibName, handle, buffer, size, needed);
    });
}

uint32_t hlxSV_GetErrLibNameIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size,
                                    uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrLibNameIndexed");
    return traced(frame, [&]() -> uint32_t {
        return readItem(Item::kLibName, handle, index, buffer, size, needed);
    });
}

uint32_t hlxSV_GetErrLibNameW(uint32_t handle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrLibNameW");
    return traced(frame, [&]() -> uint32_t {
        return readWide(buffer, size, needed, [&](char* narrow, uint32_t narrowSize, uint32_t* narrowNeeded) {
            return hlxSV_GetErrLibName(handle, narrow, narrowSize, narrowNeeded);
        });
    });
}

// Size and needed count bytes here, as in the other wide forms; readWide converts both ways
// between them and the narrow form's lengths.
uint32_t hlxSV_GetErrLibNameIndexedW(uint32_t handle, uint32_t index, char16_t* buffer, uint32_t size,
                                     uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrLibNameIndexedW");
    return traced(frame, [&]() -> uint32_t {
        return readWide(buffer, size, needed, [&](char* narrow, uint32_t narrowSize, uint32_t* narrowNeeded) {
            return hlxSV_GetErrLibNameIndexed(handle, index, narrow, narrowSize, narrowNeeded);
        });
    });
}

uint32_t hlxSV_GetErrSubstText(uint32_t handle, unsigned char* buffer, uint32_t size, uint32_t* length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrSubstText");
    return traced(frame, [&]() -> uint32_t {
        uint32_t count = 0;
        const uint32_t code = hlxSV_GetErrCount(handle, &count);
        // On a failed count call, buffer and *length stay untouched; otherwise the count is the
        // index of the newest message.
        return code != 0 ? code : readSubstData(handle, count, buffer, size, length);
    });
}

uint32_t hlxSV_GetErrSubstTextIndexed(uint32_t handle, uint32_t index, unsigned char* buffer, uint32_t size,
                                      uint32_t* length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_GetErrSubstTextIndexed");
    return traced(frame, [&]() -> uint32_t {
        return readSubstData(handle, index, buffer, size, length);
    });
}

uint32_t hlxSV_IsLogActive(uint32_t kind, uint32_t* active) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_IsLogActive");
    return traced(frame, [&]() -> uint32_t {
        if (active == nullptr) return kNullPointer;
        *active = 0;
        SvHlxsvdEvent control;
        // *active is already 0 here, so without a running daemon every kind, even an undefined
        // one, is reported as not active with code 0. The kind is judged only while the daemon
        // runs.
        if (!control.isDaemonActive()) return 0;
        const std::optional<uint32_t> log = daemonKind(kind);
        if (!log) return kKindNotDefined;
        *active = control.isLogActive(*log) != 0 ? 1 : 0;
        return 0;
    });
}

uint32_t hlxSV_StartLog(uint32_t kind) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_StartLog");
    return traced(frame, [&]() -> uint32_t {
        SvHlxsvdEvent control;
        if (!control.isDaemonActive()) {
            // The user interface shown; messages and the automatic start of logs off.
            const std::string installPath = hlx::os::pathFromWide(ProductConfig().getInstallPathW());
            if (!control.startDaemon(1, 0, 0, installPath)) return kDaemonNotStarted;
            // Set only when this call started the daemon. A daemon that was already running leaves
            // the flag alone, so hlxSV_StopLog does not end one that someone else started.
            daemonStarted.store(1);
        }
        const std::optional<uint32_t> log = daemonKind(kind);
        if (!log) return kKindNotDefined;
        // Starting a log that is already active counts as success and sends no second start.
        if (control.isLogActive(*log)) return 0;
        return control.startLog(*log);
    });
}

uint32_t hlxSV_StopLog(uint32_t kind) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxSV_StopLog");
    return traced(frame, [&]() -> uint32_t {
        SvHlxsvdEvent control;
        // Without a running daemon there is no log to stop, so the kind is not checked and the
        // call goes on to the flag test below.
        if (control.isDaemonActive()) {
            const std::optional<uint32_t> log = daemonKind(kind);
            if (!log) return kKindNotDefined;
            if (control.isLogActive(*log)) control.stopLog(*log);
        }
        // The daemon ends only when its last log is off and this process started it. If the
        // history log and the detail trace were started here, stopping the first leaves the daemon
        // running for the second; stopping the second ends it.
        if (!control.isAnyLogActive() && daemonStarted.load() == 1) {
            control.stopDaemon();
            // Clearing the flag keeps a later stop call from ending a daemon that this process did
            // not start, until hlxSV_StartLog sets it again.
            daemonStarted.store(0);
        }
        return 0;
    });
}

}  // extern "C"
