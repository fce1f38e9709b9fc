// The table of signon dialogs and failure reports, and the stand-in that shows nothing.
#include "security/signon_ui.h"

#include <atomic>

#include "security/pi_sy_sec.h"
#include "security/signon_codes.h"
#include "service/trace_stream.h"

namespace hlx::security {

namespace {

namespace so = hlx::signon;
using hlx::os::ui::Hwnd;

uint32_t noSignonDialog(Hwnd, const char16_t*, char16_t*, char16_t*, uint32_t, const char16_t*) {
    return so::kRcUnexpected;
}
uint32_t noWaitDialog(Hwnd, const char16_t*, const char16_t*, uint32_t, PiCoCallback*, hlx::os::Thread*) {
    return so::kRcUnexpected;
}
uint32_t noChangePasswordDialog(Hwnd, const char16_t*, const char16_t*, uint32_t, ChangePasswordProc, void*) {
    return so::kRcUnexpected;
}
uint32_t noDefaultUserDialog(Hwnd, const char16_t*, char16_t*, uint32_t*, uint32_t, const char16_t*) {
    return so::kRcUnexpected;
}
int32_t noErrorPopup(PiSySec&, uint32_t, const char16_t*) { return 0; }

// The code is traced (with its insert, unless it is a password's); the message comes with the
// message texts of the security codes.
uint32_t traceError(PiSySec& security, uint32_t code, const char16_t* text) {
    if (code != 0 && dTraceSecurity.isActive()) {
        dTraceSecurity << security.labelText() << ": sec::setError rc=" << code;
        if (text != nullptr && code != so::kRcPasswordTooLong) dTraceSecurity << " " << PiWString(text).toNarrow();
        dTraceSecurity << std::endl;
    }
    return code;
}

constexpr SignonUi kStandIn{&noSignonDialog, &noWaitDialog,  &noChangePasswordDialog,
                            &noDefaultUserDialog, &noErrorPopup, &traceError};

std::atomic<const SignonUi*> inForce{&kStandIn};

}  // namespace

const SignonUi& signonUi() { return *inForce.load(std::memory_order_acquire); }

const SignonUi* setSignonUi(const SignonUi* table) {
    return inForce.exchange(table != nullptr ? table : &kStandIn, std::memory_order_acq_rel);
}

const SignonUi& standInSignonUi() { return kStandIn; }

}  // namespace hlx::security
