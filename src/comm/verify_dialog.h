// The verify dialog: a worker thread verifies a system (comm/full_verify.h) while the dialog lists
// its reports in a tree, one group per service with an icon for its outcome, moves a progress bar,
// lets the user cancel and returns the verification's result when the user closes it.
//
// The worker reaches the dialog only by posted window messages: kVerifyDoneMessage (wParam the
// result) when it ends, and kVerifyLineMessage for each report: the low 16 bits of wParam 1 for a
// group boundary, 0 for a line; the high 16 bits the boundary's step, or for a line 1 when its
// step differs from the previous line's; lParam a heap copy of the message, which the dialog
// deletes. Copies that a dialog never took (it ended while the worker ran) are deleted by the
// callback once the worker is joined. The dialog runs on the caller's thread and never ends while
// the worker runs unless its host ends it (then the worker is cancelled and joined before
// hlxCO_VerifySystem returns).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "os/thread.h"
#include "os/ui_image_lists.h"
#include "os/ui_tree_view.h"
#include "os/ui_types.h"
#include "transport/pi_co_callback.h"

class PiCoSystem;
class SvMessage;

namespace hlx::comm {

inline constexpr uint32_t kVerifyTemplate = 1198;  // "IDD_VERIFYCOM" of "hlxcomsg.dll"
inline constexpr uint32_t kVerifyTree = 1194;
inline constexpr uint32_t kVerifyProgress = 1189;
inline constexpr uint32_t kVerifyDetails = 1188;
inline constexpr uint32_t kVerifyDoneMessage = hlx::os::ui::kWmUser + 51;
inline constexpr uint32_t kVerifyLineMessage = hlx::os::ui::kWmUser + 52;

// The dialog's callback: every report becomes a posted copy. Cancel is kept once asked for: the
// connection of each service clears the cancel word when it starts, so the callback sets it again
// on every report, and a Cancel between two services stops the next one.
class VerifyDialogCallback : public PiCoCallback {
  public:
    ~VerifyDialogCallback() override;

    // steps = n; the progress bar's range 0 to n x 10. 0.
    uint32_t setSteps(uint32_t n) override;
    // A given message is posted as a line (a step change marked); the cancel word.
    uint32_t message(uint32_t step, SvMessage* message) override;
    // A group boundary with a copy of the message, or without one a "checking" line (1151). The
    // cancel word.
    uint32_t stepDone(uint32_t step, SvMessage* message) override;

    // Cancel asked for by the user (or by the end of a dialog that its host closed): 8013.
    void requestCancel();
    // The copy posted in lParam, now the caller's (null for anything this callback did not post).
    std::unique_ptr<SvMessage> take(intptr_t lParam);
    // Deletes the copies no dialog took; the worker must have ended.
    void deleteUntaken();

    std::atomic<hlx::os::ui::Hwnd> dialog{0};
    uint32_t lastStep = 0;  // the worker's only

  private:
    void post(uint32_t wParam, const SvMessage* message);

    std::atomic<bool> cancelRequested_{false};
    std::mutex copiesLock_;
    std::set<SvMessage*> copies_;
};

// The dialog's state, on the stack of hlxCO_VerifySystem.
struct VerifyDialogContext {
    uint32_t result = 0;
    PiCoSystem* system = nullptr;
    uint32_t service = 0;
    VerifyDialogCallback* callback = nullptr;
    std::unique_ptr<hlx::os::Thread> thread;  // while the worker runs, as the dialog sees it
    hlx::os::ui::Htreeitem currentGroup = hlx::os::ui::kTviRoot;
    hlx::os::ui::Himagelist imageList = 0;
    hlx::os::ui::Hwnd owner = 0;
    std::atomic<uint32_t> workerResult{0};  // the worker's result, also when the dialog never saw it
    std::atomic<bool> workerReported{false};
};

// The worker: verifies (no signon copied, no name, no port), posts the result to the dialog; 0.
uint32_t verifyThreadProc(void* context);
// The dialog procedure of template 1198.
intptr_t verifyDlgProc(hlx::os::ui::Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Registers template 1198 for "hlxcomsg.dll" (once).
void registerVerifyTemplate();

// The dialog over the object: the verification's result; 8999 when the dialog could not be shown
// or the worker could not start (after the fall-back box).
uint32_t verifySystemInDialog(PiCoSystem& system, uint32_t service);

}  // namespace hlx::comm
