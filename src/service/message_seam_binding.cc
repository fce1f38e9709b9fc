#include "service/message_seam_binding.h"

#include <strings.h>

#include <string>

#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"

namespace hlx::service {

namespace {

constexpr uint32_t kListLimit = 16;

void setReportText(SvMessage& message, const std::string& library, uint32_t number) {
    if (strcasecmp(library.c_str(), "hlxcomsg.dll") == 0) {
        message.setTextFromMri(&hlxComMsgDll, number);
    } else if (strcasecmp(library.c_str(), "hlxmsgb.dll") == 0) {
        message.setTextFromMri(&hlxMsgbDll, number);
    } else {
        PiNlMriDll texts{PiString(library)};
        message.setTextFromMri(&texts, number);
    }
}

}  // namespace

void reportToServiceMessages(const hlx::os::FailureMessage& report) {
    SvMessage message("Velmora", report.component.c_str(), report.messageClass);
    setReportText(message, report.library, report.number);
    for (size_t i = 0; i < report.inserts.size(); ++i) {
        if (!report.hasInsert[i]) continue;
        const char marker[3] = {'%', static_cast<char>('1' + i), '\0'};
        message.replaceSubstitution(PiString(marker), PiString(report.inserts[i]));
    }
    if (report.print) message.print();
    message.log(kListLimit);
}

}  // namespace hlx::service
