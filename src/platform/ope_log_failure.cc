/*
 * Splits an ope status into its two halves and logs both as hexadecimal text.
 */
#include "platform/ope_log_failure.h"

#include <cstdio>

#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"

namespace {

PiString hexText(uint32_t value) {
    // Room for the eight digits of the largest value, FFFFFFFF, and the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return PiString(text);
}

}  // namespace

void opeLogFailure(opeStatus status) {
    SvMessage message("Velmora", "Abstraction Layer", &hlxComMsgDll, 1200, 0);
    message.replaceSubstitution(PiString("%1"), hexText(hlx::platform::ope::statusCode(status)));
    message.replaceSubstitution(PiString("%2"), hexText(hlx::platform::ope::statusError(status)));
    message.log(16);
}
