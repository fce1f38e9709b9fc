// The table of signon dialogs and failure reports, and its default: the library's own dialogs, failure
// box and security messages.
#include "security/signon_ui.h"

#include <atomic>

#include "security/gui_dialogs.h"
#include "security/pi_sy_sec.h"
#include "security/signon_codes.h"
#include "service/trace_stream.h"

namespace hlx::security {

namespace {

namespace so = hlx::signon;
using hlx::os::ui::Hwnd;

int32_t showErrorPopup(PiSySec& security, uint32_t code, const char16_t* userID) {
    return security.showErrorPopupW(code, userID);
}

uint32_t reportError(PiSySec& security, uint32_t code, const char16_t* text) {
    return security.reportError(code, text);
}

constexpr SignonUi kStandIn{&gui::signonDialogW,      &gui::signonWaitDialogW, &gui::changePasswordDialogW,
                            &gui::defaultUserDialogW, &showErrorPopup,         &reportError};

std::atomic<const SignonUi*> inForce{&kStandIn};

}  // namespace

const SignonUi& signonUi() { return *inForce.load(std::memory_order_acquire); }

const SignonUi* setSignonUi(const SignonUi* table) {
    return inForce.exchange(table != nullptr ? table : &kStandIn, std::memory_order_acq_rel);
}

const SignonUi& standInSignonUi() { return kStandIn; }

}  // namespace hlx::security
