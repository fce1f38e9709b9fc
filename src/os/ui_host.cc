#include "os/ui_host.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "os/ansi_text.h"
#include "os/code_pages.h"
#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_dialogs.h"
#include "os/ui_message_loop.h"
#include "os/ui_progress_bar.h"
#include "os/ui_tree_view.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

class HeadlessHost : public UiHost {
public:
    bool hasDesktop() override { return false; }
    int32_t messageBox(const MessageBoxRequest&) override {
        setLastError(err::kRequiresInteractiveWindowStation);
        return 0;
    }
    intptr_t runDialog(Hwnd) override {
        setLastError(err::kRequiresInteractiveWindowStation);
        return -1;
    }
};

std::string utf8(std::u16string_view text) {
    if (text.empty()) return {};
    const auto units = static_cast<int32_t>(std::min<size_t>(text.size(), 0x1FFFFFFF));  // * 3 fits 32 bits
    std::string out(static_cast<size_t>(units) * 3, '\0');
    const int32_t n = wideCharToMultiByte(kCpUtf8, 0, text.data(), units, out.data(), units * 3, nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), 0x7FFFFFFF));
    std::u16string out(static_cast<size_t>(length), u'\0');
    const int32_t n = multiByteToWideChar(kCpUtf8, 0, text.data(), length, out.data(), length);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

struct Choice {
    int32_t id;
    const char* label;
};

std::vector<Choice> buttonsOf(uint32_t type) {
    switch (type & 0xF) {
        case kMbOkCancel: return {{kIdOk, "OK"}, {kIdCancel, "Cancel"}};
        case kMbAbortRetryIgnore: return {{kIdAbort, "Abort"}, {kIdRetry, "Retry"}, {kIdIgnore, "Ignore"}};
        case kMbYesNoCancel: return {{kIdYes, "Yes"}, {kIdNo, "No"}, {kIdCancel, "Cancel"}};
        case kMbYesNo: return {{kIdYes, "Yes"}, {kIdNo, "No"}};
        case kMbRetryCancel: return {{kIdRetry, "Retry"}, {kIdCancel, "Cancel"}};
        default: return {{kIdOk, "OK"}};
    }
}

// What a terminal shows of a text: control characters other than line feed and tab (C0, DEL, C1)
// become U+FFFD, so that a text that came from a host cannot send the terminal escape sequences.
std::string shown(std::u16string_view text) {
    std::u16string safe(text);
    for (char16_t& c : safe) {
        if ((c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F)) c = u'\uFFFD';
    }
    return utf8(safe);
}

bool isRadioButton(uint32_t style) {
    const uint32_t type = style & 0xF;
    return type == 0x4 || type == 0x9;  // BS_RADIOBUTTON, BS_AUTORADIOBUTTON
}

// Talks to a user on a terminal: a message box is its caption, text and numbered buttons; a dialog
// shows its texts, offers its radio buttons as a numbered choice, asks for each edit field it may
// change (an empty answer keeps a proposed value) and then for its enabled buttons. A button that
// leaves the dialog open brings the fields round again, and so does a change of the enabled buttons
// while the host waits for one. Input is polled, so the dialog's posted messages and timers are
// delivered while the host waits (os/ui_message_loop.h); tree items are printed as they are
// inserted (indented by their depth) and a progress bar when it moves.
class TerminalHost : public UiHost {
public:
    TerminalHost(int inFd, int outFd, bool owns) : in_(inFd), out_(outFd), owns_(owns) {}
    ~TerminalHost() override {
        if (!owns_) return;
        if (in_ >= 0) close(in_);
        if (out_ >= 0 && out_ != in_) close(out_);
    }

    bool hasDesktop() override { return in_ >= 0 && out_ >= 0; }
    // A font cannot be chosen from a list of typefaces on a terminal.
    bool showsFontDialogs() override { return false; }

    int32_t messageBox(const MessageBoxRequest& request) override {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const std::vector<Choice> buttons = buttonsOf(request.type);
        write("\n" + shown(request.caption) + "\n" + shown(request.text) + "\n");
        for (;;) {
            std::string prompt;
            for (size_t i = 0; i < buttons.size(); ++i) {
                prompt += "[" + std::to_string(i + 1) + "] " + buttons[i].label + "  ";
            }
            write(prompt + "> ");
            std::string line;
            if (readLine(&line, false, 0) != Input::Line) return buttons.back().id;  // end of input: the safest button
            for (size_t i = 0; i < buttons.size(); ++i) {
                if (line == std::to_string(i + 1) || (!line.empty() && (line[0] | 0x20) == (buttons[i].label[0] | 0x20))) {
                    return buttons[i].id;
                }
            }
        }
    }

    intptr_t runDialog(Hwnd dialog) override {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        ended_ = false;
        offered_.clear();
        pumpMessages(dialog, 0);
        intptr_t result = 0;
        while (!dialogEnded(dialog, &result)) {
            if (!isWindow(dialog)) return -1;
            write("\n" + shown(windowText(dialog)) + "\n");
            reportControls(dialog);
            std::vector<Hwnd> controls;
            enumChildWindows(dialog, collect, reinterpret_cast<intptr_t>(&controls));
            const Input choice = askChoice(dialog, controls);
            if (choice == Input::End) return endAsCancel(dialog);
            if (choice == Input::Ended || askFields(dialog, controls) == Input::Ended) continue;
            if (ended_) return endAsCancel(dialog);
            std::vector<Hwnd> buttons;
            for (Hwnd c : controls) {
                const uint32_t style = getWindowLong(c, kGwlStyle);
                if (windowClass(c) == "Button" && (style & 0xF) <= 1 && usable(c)) buttons.push_back(c);
            }
            if (buttons.empty()) return endAsCancel(dialog);
            std::string prompt;
            for (size_t i = 0; i < buttons.size(); ++i) {
                prompt += "[" + std::to_string(i + 1) + "] " + shown(windowText(buttons[i])) + "  ";
            }
            write(prompt + "> ");
            std::string line;
            offered_ = buttons;
            const Input input = readLine(&line, false, dialog);
            offered_.clear();
            if (input == Input::End) return endAsCancel(dialog);
            if (input == Input::Ended) continue;
            for (size_t i = 0; i < buttons.size(); ++i) {
                if (line == std::to_string(i + 1)) clickButton(dialog, getDlgCtrlID(buttons[i]));
            }
            pumpMessages(dialog, 0);
        }
        return result;
    }

private:
    enum class Input { Line, End, Ended };  // a line read, the end of input, the dialog ended meanwhile

    static BOOL collect(Hwnd window, intptr_t list) {
        reinterpret_cast<std::vector<Hwnd>*>(list)->push_back(window);
        return kTrue;
    }

    static bool usable(Hwnd control) { return isWindowVisible(control) && isWindowEnabled(control); }

    // Whether the buttons offered are still the dialog's enabled ones.
    bool offerChanged(Hwnd dialog) {
        if (offered_.empty()) return false;
        std::vector<Hwnd> controls;
        enumChildWindows(dialog, collect, reinterpret_cast<intptr_t>(&controls));
        std::vector<Hwnd> now;
        for (Hwnd c : controls) {
            const uint32_t style = getWindowLong(c, kGwlStyle);
            if (windowClass(c) == "Button" && (style & 0xF) <= 1 && usable(c)) now.push_back(c);
        }
        return now != offered_;
    }

    // The tree items inserted and the progress bars moved since the host last looked.
    void reportControls(Hwnd dialog) {
        std::vector<Hwnd> controls;
        enumChildWindows(dialog, collect, reinterpret_cast<intptr_t>(&controls));
        for (Hwnd c : controls) {
            const std::string cls = windowClass(c);
            if (cls == "SysTreeView32") {
                for (const TreeItemView& item : takeNewTreeItems(c)) {
                    write(std::string(2 * (item.depth + 1), ' ') + shown(item.text) + "\n");
                }
            } else if (cls == "msctls_progress32") {
                ProgressView bar;
                if (takeProgressMove(c, &bar) && bar.high > bar.low) {
                    const int64_t percent = (static_cast<int64_t>(bar.position) - bar.low) * 100 / (bar.high - bar.low);
                    write("  [" + std::to_string(percent) + "%]\n");
                }
            }
        }
    }

    // The dialog's radio buttons as one numbered choice; an empty answer keeps the checked one.
    Input askChoice(Hwnd dialog, const std::vector<Hwnd>& controls) {
        std::vector<Hwnd> radios;
        for (Hwnd c : controls) {
            if (windowClass(c) == "Button" && isRadioButton(getWindowLong(c, kGwlStyle)) && usable(c)) radios.push_back(c);
        }
        if (radios.empty()) return Input::Line;
        std::string prompt;
        for (size_t i = 0; i < radios.size(); ++i) {
            const bool checked = sendMessage(radios[i], kBmGetCheck, 0, 0) == kBstChecked;
            prompt += "(" + std::to_string(i + 1) + ")" + (checked ? "* " : " ") + shown(windowText(radios[i])) + "\n";
        }
        write(prompt + "> ");
        std::string line;
        const Input input = readLine(&line, false, dialog);
        if (input != Input::Line) return input;
        for (size_t i = 0; i < radios.size(); ++i) {
            if (line != std::to_string(i + 1)) continue;
            for (Hwnd r : radios) sendMessage(r, kBmSetCheck, r == radios[i] ? kBstChecked : 0, 0);
            clickButton(dialog, getDlgCtrlID(radios[i]));
        }
        return dialogEnded(dialog, nullptr) ? Input::Ended : Input::Line;
    }

    // The static texts, and each edit field the user may change; hidden, disabled and read-only
    // controls are skipped.
    Input askFields(Hwnd dialog, const std::vector<Hwnd>& controls) {
        std::u16string label;
        for (Hwnd c : controls) {
            if (!isWindowVisible(c)) continue;
            const std::string cls = windowClass(c);
            const uint32_t style = getWindowLong(c, kGwlStyle);
            if (cls == "Static") {
                label = windowText(c);
                if (!label.empty()) write(shown(label) + "\n");
                continue;
            }
            if (cls != "Edit" || !isWindowEnabled(c) || (style & kEsReadOnly) != 0) continue;
            const bool password = (style & kEsPassword) != 0;
            const std::u16string proposed = password ? std::u16string() : windowText(c);
            std::string line;
            const Input input =
                readLine(&line, password, dialog, shown(label) + (proposed.empty() ? "" : " [" + shown(proposed) + "]") + "> ");
            if (password) write("\n");
            if (input == Input::Ended) return input;
            if (input == Input::End) {
                ended_ = true;
                return input;
            }
            std::u16string typed = fromUtf8(line);
            const auto limit = static_cast<size_t>(sendMessage(c, kEmGetLimitText, 0, 0));
            if (limit != 0 && typed.size() > limit) typed.resize(limit);
            if (!typed.empty() || password) setWindowTextW(c, typed.c_str());
            // What was typed into a password field leaves no copy here.
            std::fill(line.begin(), line.end(), '\0');
            std::fill(typed.begin(), typed.end(), u'\0');
        }
        return Input::Line;
    }

    // The user closed the dialog: the handler gets Cancel; a dialog that stays open for a while (the
    // wait for a worker) runs its loop until it ends, and one that never ends ends with Cancel.
    intptr_t endAsCancel(Hwnd dialog) {
        clickButton(dialog, kIdCancel);
        intptr_t result = kIdCancel;
        while (!dialogEnded(dialog, &result) && isWindow(dialog) && nextTimerDue(dialog) != UINT32_MAX) {
            pumpMessages(dialog, 100);
        }
        dialogEnded(dialog, &result);
        return result;
    }

    void write(const std::string& text) {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(out_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    // One line without its end, asked for with the prompt. Echo is off while a hidden field is read. While a dialog is given,
    // its messages and timers are delivered as the input is waited for, and a dialog that ends
    // meanwhile ends the read (Input::Ended).
    Input readLine(std::string* line, bool hidden, Hwnd dialog, const std::string& prompt = {}) {
        termios saved{};
        const bool restore = hidden && isatty(in_) && tcgetattr(in_, &saved) == 0;
        if (restore) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(in_, TCSAFLUSH, &quiet);
        }
        write(prompt);  // after the echo is off, so that nothing typed in answer is echoed
        line->clear();
        line->reserve(4096);  // never reallocated while read, so no part of a hidden field is left behind
        Input result = Input::End;
        if (inputEnded_) {
            if (restore) tcsetattr(in_, TCSAFLUSH, &saved);
            return result;  // a terminal's end of input is not repeated: it ends every later read too
        }
        for (;;) {
            if (dialog != 0) {
                pumpMessages(dialog, 0);
                if (dialogEnded(dialog, nullptr) || !isWindow(dialog) || offerChanged(dialog)) {
                    result = Input::Ended;
                    break;
                }
                reportControls(dialog);
            }
            pollfd ready{in_, POLLIN, 0};
            const int waited = poll(&ready, 1, dialog != 0 ? static_cast<int>(std::min<uint32_t>(nextTimerDue(dialog), 100)) : -1);
            if (waited < 0 && errno == EINTR) continue;
            if (waited == 0) continue;
            char c;
            const ssize_t n = read(in_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                inputEnded_ = result == Input::End;
                break;
            }
            result = Input::Line;
            if (c == '\n') break;
            if (c != '\r' && line->size() < 4096) line->push_back(c);
        }
        if (restore) tcsetattr(in_, TCSAFLUSH, &saved);
        return result;
    }

    std::recursive_mutex lock_;  // a dialog's handler may show a message box while the dialog runs
    int in_;
    int out_;
    bool owns_;
    bool ended_ = false;       // the input ended inside a dialog's fields
    bool inputEnded_ = false;  // a read found the end of input
    std::vector<Hwnd> offered_;  // the buttons of the prompt being answered
};

std::shared_ptr<UiHost> hostFromSetting() {
    const char* setting = std::getenv("HLX_UI_HOST");
    if (setting != nullptr && std::string_view(setting) == "terminal") {
        const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) return makeTerminalHost(fd, fd, true);
    }
    return makeHeadlessHost();
}

struct HostSlot {
    std::mutex lock;
    std::shared_ptr<UiHost> host;
};

HostSlot& slot() {
    static HostSlot* s = keepForever(new HostSlot());
    return *s;
}

}  // namespace

std::shared_ptr<UiHost> makeHeadlessHost() { return std::make_shared<HeadlessHost>(); }

std::shared_ptr<UiHost> makeTerminalHost(int inFd, int outFd, bool ownsDescriptors) {
    return std::make_shared<TerminalHost>(inFd, outFd, ownsDescriptors);
}

std::shared_ptr<UiHost> uiHost() {
    HostSlot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.host) s.host = hostFromSetting();
    return s.host;
}

std::shared_ptr<UiHost> setUiHost(std::shared_ptr<UiHost> host) {
    if (!host) host = hostFromSetting();
    HostSlot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    std::swap(s.host, host);
    return host;
}

int32_t messageBoxExW(Hwnd owner, const char16_t* text, const char16_t* caption, uint32_t type, uint16_t language) {
    MessageBoxRequest request;
    request.owner = owner;
    if (text != nullptr) request.text = text;
    request.caption = caption != nullptr ? std::u16string(caption) : std::u16string(u"Error");
    request.type = type;
    request.language = language;
    return uiHost()->messageBox(request);
}

int32_t messageBoxW(Hwnd owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    return messageBoxExW(owner, text, caption, type, 0);
}

int32_t messageBoxExA(Hwnd owner, const char* text, const char* caption, uint32_t type, uint16_t language) {
    const std::u16string wideText = ansiToWide(text);
    const std::u16string wideCaption = ansiToWide(caption);
    return messageBoxExW(owner, wideText.c_str(), caption == nullptr ? nullptr : wideCaption.c_str(), type, language);
}

int32_t messageBoxA(Hwnd owner, const char* text, const char* caption, uint32_t type) {
    return messageBoxExA(owner, text, caption, type, 0);
}

}  // namespace hlx::os::ui
