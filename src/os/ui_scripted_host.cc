/*
 * Plays back queued answers and dialog scripts in the order they were queued, and records each
 * request before deciding how to answer it. One mutex guards the queues and the records, and the
 * accessors return copies taken under it. A script runs on the thread that called runDialog, and
 * the dialog's result comes from the ended dialog, not from the script.
 */
#include "os/ui_scripted_host.h"

#include "os/last_error.h"
#include <chrono>

#include "os/ui_dialogs.h"
#include "os/ui_message_loop.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

bool ScriptedUiHost::pumpUntil(Hwnd dialog, const std::function<bool()>& condition, uint32_t timeoutMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        // Tested before the dialog's end and the deadline, so a condition that already holds wins
        // even with a timeout of 0.
        if (condition()) return true;
        if (dialogEnded(dialog, nullptr) || !isWindow(dialog) || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        pumpMessages(dialog, 20);
    }
}

void ScriptedUiHost::queueMessageBoxAnswer(int32_t answer) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_.push_back(answer);
}

void ScriptedUiHost::queueDialogScript(DialogScript script) {
    std::lock_guard<std::mutex> guard(lock_);
    scripts_.push_back(std::move(script));
}

std::vector<MessageBoxRequest> ScriptedUiHost::messageBoxes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return boxes_;
}

std::vector<std::u16string> ScriptedUiHost::dialogCaptions() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dialogs_;
}

int32_t ScriptedUiHost::messageBox(const MessageBoxRequest& request) {
    std::lock_guard<std::mutex> guard(lock_);
    boxes_.push_back(request);
    // Without a desktop the queued answers stay unused, but the box has already been recorded.
    if (!desktop_ || answers_.empty()) {
        setLastError(err::kRequiresInteractiveWindowStation);
        return 0;
    }
    const int32_t answer = answers_.front();
    answers_.pop_front();
    return answer;
}

intptr_t ScriptedUiHost::runDialog(Hwnd dialog) {
    DialogScript script;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dialogs_.push_back(windowText(dialog));
        if (desktop_ && !scripts_.empty()) {
            // Moved out and popped under the lock, so each script runs for one dialog only.
            script = std::move(scripts_.front());
            scripts_.pop_front();
        }
    }
    pumpMessages(dialog, 0);
    if (script) script(dialog);  // outside the lock: the script's actions may call back into the host
    intptr_t result = 0;
    // A script that returns with the dialog still running falls through to the same failure as no
    // script.
    if (script && dialogEnded(dialog, &result)) return result;
    setLastError(err::kRequiresInteractiveWindowStation);
    return -1;
}

}  // namespace hlx::os::ui
