// The call frame's error-handle routines and the message builders.
//
// An error handle names an SvMessage, the error object, in `errHandles`; 0 is no error handle. Every
// exported call that takes an error handle starts with resetErrHandle, which empties the process-wide
// list of recent messages and resets the error object; a failure then builds its messages with
// logMriMessage or logServiceError, which add each to the process-wide list (limit 16) and copy the
// list into the error object, so that the caller reads the messages of its last call through the
// handle.
//
// The process-wide list is shared by every thread: when two threads run exported calls at once, each
// call's reset empties the list for both, and each call's error object receives the messages of both
// calls. One error handle must not be used by two threads at once.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/pi_string.h"

class PiNlMriFile;
class SvMessage;

// Empties the process-wide list; for a registered handle stores its error object through
// `errorObject` and resets it. An unregistered handle (0 included) leaves *errorObject unwritten, so
// callers set it to null first.
HLX_EXPORT void resetErrHandle(uint32_t errorHandle, SvMessage** errorObject);

// Builds one message of product "Velmora" from the text `number` of `texts`, replaces "%1" to "%5" by
// the substitution texts that are not null (one pass over the text: an inserted text is never searched
// for markers again), prints it when `print` is 1, adds it to the process-wide list (limit 16), writes
// it to the history log when that is on and, with an error object, makes the error object that message
// with the whole process-wide list as its message list.
HLX_EXPORT void logMriMessage(SvMessage* errorObject, const PiString& component, PiNlMriFile* texts,
                              uint32_t number, uint32_t messageClass, const char* text1, const char* text2,
                              const char* text3, const char* text4, const char* text5, uint32_t print);

// An error message (class 2) of component "Service" from the communications message library, with
// "%1" to "%3" replaced; added to the process-wide list (limit 16), written to the history log when
// `write` is 1, and the list copied into the error object (whose own fields stay as they are).
void logServiceError(SvMessage* errorObject, uint32_t number, uint32_t write, const char* text1,
                     const char* text2, const char* text3);

HLX_EXPORT void clearErrMessages();
// 6 for an unregistered handle; else resets its error object; 0.
HLX_EXPORT uint32_t clearErrHandle(uint32_t errorHandle);
// 4014 for a null pointer; else 1 or 0 as the service daemon runs; 0.
HLX_EXPORT uint32_t isServiceDaemonActive(uint32_t* active);
// The extra text of the most recent (or the indexed) message: the buffer is zeroed and min(size,
// length) bytes copied, so a text exactly as long as the buffer fills it without a terminator and
// gives 0; 111 when longer. The length (without NUL) goes to *length when given. 6, 4014 (null
// buffer), 6003 (no messages), 6004 (no extra text).
HLX_EXPORT uint32_t getErrExtraText(uint32_t errorHandle, char* buffer, uint32_t size, uint32_t* length);
HLX_EXPORT uint32_t getErrExtraTextIndexed(uint32_t errorHandle, uint32_t index, char* buffer, uint32_t size,
                                           uint32_t* length);

// logMriMessage with no error object, component "NLS" and the communications message library.
HLX_EXPORT void logNlMessage(uint32_t number, uint32_t messageClass, uint32_t unused, const char* text1,
                             const char* text2, const char* text3, const char* text4, const char* text5);
// The same into `errorObject`; nothing for number 0.
HLX_EXPORT void logNlErrMessage(SvMessage* errorObject, uint32_t number, uint32_t messageClass,
                                const char* text1, const char* text2, const char* text3, const char* text4,
                                const char* text5);

namespace hlx::service {

// The builders' common tail for a message already built: prints it when `print` is 1, adds it to the
// process-wide list (limit 16) and writes it to the history log when that is on; with an error object,
// the error object becomes the message with the whole process-wide list as its message list.
void listAndHandOn(SvMessage& message, SvMessage* errorObject, uint32_t print);

// The error object of a registered handle; null otherwise.
SvMessage* errorObjectOf(uint32_t errorHandle);

// The message that the index names in the error object's list: min(index, n) counted from 1, index 0
// the first; null when the list is empty.
const SvMessage* indexedMessage(const SvMessage& errorObject, uint32_t index);

}  // namespace hlx::service
