// A UI host for tests: message boxes are answered and dialogs acted on from a script, and each is
// recorded.
//
// A message box takes the next queued answer; a dialog the next queued script, which acts on the live
// dialog (setWindowTextW on its controls, clickButton) and should end it. Before the script runs, the
// messages the dialog posted to itself while it was made are delivered (os/ui_message_loop.h), as a
// modal loop would; a script waits for a timer or a state with pumpUntil. With nothing queued, or a
// script that leaves the dialog running, the host answers as the headless one does (0 or -1, 1459).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "os/ui_host.h"

namespace hlx::os::ui {

class ScriptedUiHost : public UiHost {
public:
    using DialogScript = std::function<void(Hwnd dialog)>;

    explicit ScriptedUiHost(bool desktop = true) : desktop_(desktop) {}

    // Runs the dialog's message loop until the condition holds or the dialog ends (true when the
    // condition held), for at most timeoutMilliseconds.
    static bool pumpUntil(Hwnd dialog, const std::function<bool()>& condition, uint32_t timeoutMilliseconds = 10000);

    void queueMessageBoxAnswer(int32_t answer);
    void queueDialogScript(DialogScript script);

    std::vector<MessageBoxRequest> messageBoxes() const;  // every box asked for, oldest first
    std::vector<std::u16string> dialogCaptions() const;  // every dialog run, oldest first

    bool hasDesktop() override { return desktop_; }
    int32_t messageBox(const MessageBoxRequest& request) override;
    intptr_t runDialog(Hwnd dialog) override;

private:
    const bool desktop_;
    mutable std::mutex lock_;
    std::deque<int32_t> answers_;
    std::deque<DialogScript> scripts_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<std::u16string> dialogs_;
};

}  // namespace hlx::os::ui
