#include "service/message_seam_binding.h"

#include <strings.h>

#include <memory>
#include <string>

#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"

namespace hlx::service {

namespace {

constexpr uint32_t kListLimit = 16;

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
    for (size_t i = 0; i < report.inserts.size(); ++i) {
        PiString value;
        if (report.insertNumbers[i] != 0) {
            texts.gets(value, report.insertNumbers[i]);  // a text of the same library
        } else if (report.hasInsert[i]) {
            value = report.inserts[i];
        } else {
            continue;
        }
        const char marker[3] = {'%', static_cast<char>('1' + i), '\0'};
        message.replaceSubstitution(PiString(marker), value);
    }
    if (report.print) message.print();
    message.log(kListLimit);
}

}  // namespace hlx::service
