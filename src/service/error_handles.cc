#include "service/error_handles.h"

#include "platform/handle_tables.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"

void resetErrHandle(uint32_t errorHandle, SvMessage** errorObject) {
    SvMessage::clearMessageList();
    if (!SvMessage::isValidErrHandle(errorHandle)) return;
    SvMessage* object = errHandles.get(errorHandle);
    *errorObject = object;
    if (object != nullptr) object->reset();
}

void logServiceError(SvMessage* errorObject, uint32_t number, uint32_t write, const char* text1,
                     const char* text2, const char* text3) {
    SvMessage message("Velmora", "Service", 2);
    message.setTextFromMri(&hlxComMsgDll, number);
    const char* texts[] = {text1, text2, text3};
    for (int i = 0; i < 3; ++i) {
        if (texts[i] == nullptr) continue;
        const char marker[3] = {'%', static_cast<char>('1' + i), '\0'};
        message.replaceSubstitution(PiString(marker), PiString(texts[i]));
    }
    message.addToMessageList(16);
    if (write == 1) message.write();
    if (errorObject != nullptr) errorObject->copyMessageList();
}
