/*
 * Turns one failure report into a service message. It picks the library that holds the texts,
 * builds the message, resolves the inserts to wide text and gives the result to listAndHandOn. A
 * library made for one report lives in `own` and is freed when the function returns.
 */
#include "service/message_seam_binding.h"

#include <strings.h>

#include <memory>
#include <string>

#include "service/error_handles.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"

namespace hlx::service {

namespace {

// The holder of the report's library: the process-wide ones of "hlxcomsg.dll" and "hlxmsgb.dll", else
// `own`, made for the call.
PiNlMriFile& textsOf(const std::string& library, std::unique_ptr<PiNlMriDll>& own) {
    if (strcasecmp(library.c_str(), "hlxcomsg.dll") == 0) return hlxComMsgDll;
    if (strcasecmp(library.c_str(), "hlxmsgb.dll") == 0) return hlxMsgbDll;
    own = std::make_unique<PiNlMriDll>(PiString(library));
    return *own;
}

}  // namespace

void reportToServiceMessages(const hlx::os::FailureMessage& report) {
    std::unique_ptr<PiNlMriDll> own;
    PiNlMriFile& texts = textsOf(report.library, own);
    SvMessage message("Velmora", report.component.c_str(), report.messageClass);
    message.setTextFromMri(&texts, report.number);
    PiWString values[5];
    const PiWString* given[5] = {};
    for (size_t i = 0; i < report.inserts.size(); ++i) {
        PiString value;
        if (report.insertNumbers[i] != 0) {
            texts.gets(value, report.insertNumbers[i]);  // a text of the same library
        } else if (report.hasInsert[i]) {
            value = report.inserts[i];
        } else {
            // The slot stays null and the later ones do not move up, so inserts keep their
            // numbers: with only the first and third given, the third still stands in given[2].
            continue;
        }
        values[i] = value.toWide();
        given[i] = &values[i];
    }
    message.replaceSubstitutions(given, 5);
    listAndHandOn(message, static_cast<SvMessage*>(report.errorObject), report.print ? 1 : 0);
}

}  // namespace hlx::service
