/*
 * Creates service messages from message numbers and reads collected ones back through error
 * handles. The logging calls build an SvMessage, fill in its substitutions, log or list it, and
 * then copy the message list into the caller's error object if there is one. The reading calls
 * resolve the handle with errorObjectOf and pick a message from that object's own list. Messages
 * reach an error object only by that copy, so the copy has to come after the new message has been
 * listed.
 */
#include "service/error_handles.h"

#include <algorithm>
#include <cstring>

#include "service/handle_call_forms.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_hlxsvd_event.h"
#include "service/sv_message.h"

namespace {

using namespace hlx::service::calls;  // the result codes

constexpr uint32_t kListLimit = 16;

// "%1" to "%<count>" of the message replaced by the narrow (ANSI) texts that are given.
void substitute(SvMessage& message, const char* const* texts, uint32_t count) {
    // Five is the largest count passed here; a larger one would run past both arrays.
    PiWString values[5];
    const PiWString* given[5] = {};
    for (uint32_t i = 0; i < count; ++i) {
        // A null text leaves its entry null and does not shift the others: "a", null, "c" supply
        // %1 and %3.
        if (texts[i] == nullptr) continue;
        values[i] = PiString(texts[i]).toWide();
        given[i] = &values[i];
    }
    message.replaceSubstitutions(given, count);
}

}  // namespace

namespace hlx::service {

void listAndHandOn(SvMessage& message, SvMessage* errorObject, uint32_t print) {
    if (print == 1) message.print();
    message.log(kListLimit);
    if (errorObject != nullptr) {
        *errorObject = message;
        // The list is copied after the assignment, so that the assignment cannot replace it.
        errorObject->copyMessageList();
    }
}

SvMessage* errorObjectOf(uint32_t errorHandle) {
    return errorHandle == 0 ? nullptr : SvMessage::lookupErrHandle(errorHandle);
}

const SvMessage* indexedMessage(const SvMessage& errorObject, uint32_t index) {
    const std::vector<SvMessage>& list = errorObject.getMessageList();
    // This must precede the clamp, whose upper bound of 0 would lie below its lower bound of 1.
    if (list.empty()) return nullptr;
    // The index counts from 1 and is forced into range: with three messages, 0 gives the first, 2
    // the second and 9 the third. The returned pointer refers into the error object's list and
    // lasts only while that list is unchanged.
    const size_t number = std::clamp<size_t>(index, 1, list.size());
    return &list[number - 1];
}

}  // namespace hlx::service

void resetErrHandle(uint32_t errorHandle, SvMessage** errorObject) {
    SvMessage::clearMessageList();
    // By now the message list is already cleared, even for an invalid handle. In that case
    // *errorObject is not written, so the caller must have initialised it.
    if (!SvMessage::isValidErrHandle(errorHandle)) return;
    SvMessage* object = SvMessage::lookupErrHandle(errorHandle);
    *errorObject = object;
    if (object != nullptr) object->reset();
}

void logMriMessage(SvMessage* errorObject, const PiString& component, PiNlMriFile* texts, uint32_t number,
                   uint32_t messageClass, const char* text1, const char* text2, const char* text3,
                   const char* text4, const char* text5, uint32_t print) {
    SvMessage message("Velmora", component.c_str(), texts, number, messageClass);
    const char* given[] = {text1, text2, text3, text4, text5};
    substitute(message, given, 5);
    hlx::service::listAndHandOn(message, errorObject, print);
}

void logServiceError(SvMessage* errorObject, uint32_t number, uint32_t write, const char* text1,
                     const char* text2, const char* text3) {
    SvMessage message("Velmora", "Service", 2);
    // The text has to be loaded before substitute, which replaces the places within it.
    message.setTextFromMri(&hlxComMsgDll, number);
    const char* given[] = {text1, text2, text3};
    substitute(message, given, 3);
    message.addToMessageList(kListLimit);
    if (write == 1) message.write();
    // Only the list is handed over here; unlike listAndHandOn, the message itself is not assigned
    // to the error object.
    if (errorObject != nullptr) errorObject->copyMessageList();
}

void clearErrMessages() { SvMessage::clearMessageList(); }

uint32_t clearErrHandle(uint32_t errorHandle) {
    SvMessage* object = hlx::service::errorObjectOf(errorHandle);
    if (object == nullptr) return kInvalidHandle;
    // Resets this one object and, unlike resetErrHandle, makes no call to clear the message list.
    object->reset();
    return 0;
}

uint32_t isServiceDaemonActive(uint32_t* active) {
    if (active == nullptr) return kNullPointer;
    SvHlxsvdEvent control;
    *active = control.isDaemonActive() != 0 ? 1 : 0;
    return 0;
}

uint32_t getErrExtraTextIndexed(uint32_t errorHandle, uint32_t index, char* buffer, uint32_t size,
                                uint32_t* length) {
    // The checks run in a fixed order, so a bad handle is reported ahead of a null buffer. When
    // one of them fails, neither the buffer nor the length is written.
    SvMessage* object = hlx::service::errorObjectOf(errorHandle);
    if (object == nullptr) return kInvalidHandle;
    if (buffer == nullptr) return kNullPointer;
    const SvMessage* message = hlx::service::indexedMessage(*object, index);
    if (message == nullptr) return kNoMessages;
    const char* text = message->getExtraText();
    if (text == nullptr) return kNoSuchItem;
    // The whole buffer is zeroed and as much copied as fits: a text exactly as long as the buffer
    // fills it without a terminator and still gives 0 (callers rely on the length, not on a NUL).
    const size_t textLength = std::strlen(text);
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text, std::min<size_t>(size, textLength));
    // The full length is given even when the text was cut: 10 bytes into a buffer of 4 copies 4,
    // sets 10 and returns kBufferTooSmall, which tells the caller the size to retry with.
    if (length != nullptr) *length = static_cast<uint32_t>(textLength);
    return textLength > size ? kBufferTooSmall : 0;
}

uint32_t getErrExtraText(uint32_t errorHandle, char* buffer, uint32_t size, uint32_t* length) {
    SvMessage* object = hlx::service::errorObjectOf(errorHandle);
    if (object == nullptr) return kInvalidHandle;
    // The count serves as the index of the last message. An empty list gives 0, which ends as
    // kNoMessages.
    const auto count = static_cast<uint32_t>(object->getMessageList().size());
    return getErrExtraTextIndexed(errorHandle, count, buffer, size, length);
}

void logNlMessage(uint32_t number, uint32_t messageClass, uint32_t /*unused*/, const char* text1,
                  const char* text2, const char* text3, const char* text4, const char* text5) {
    logMriMessage(nullptr, PiString("NLS"), &hlxComMsgDll, number, messageClass, text1, text2, text3, text4,
                  text5, 0);
}

void logNlErrMessage(SvMessage* errorObject, uint32_t number, uint32_t messageClass, const char* text1,
                     const char* text2, const char* text3, const char* text4, const char* text5) {
    // Number 0 stands for no message: nothing is logged and the error object keeps its state.
    // logNlMessage has no such test.
    if (number == 0) return;
    logMriMessage(errorObject, PiString("NLS"), &hlxComMsgDll, number, messageClass, text1, text2, text3,
                  text4, text5, 0);
}
