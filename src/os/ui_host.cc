#include "os/ui_host.h"

#include <fcntl.h>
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

// Talks to a user on a terminal: a message box is its caption, text and numbered buttons; a dialog
// shows its texts, asks for each edit field in turn and then for a button.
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
        write("\n" + utf8(request.caption) + "\n" + utf8(request.text) + "\n");
        for (;;) {
            std::string prompt;
            for (size_t i = 0; i < buttons.size(); ++i) {
                prompt += "[" + std::to_string(i + 1) + "] " + buttons[i].label + "  ";
            }
            write(prompt + "> ");
            std::string line;
            if (!readLine(&line, false)) return buttons.back().id;  // end of input: the last (safest) button
            for (size_t i = 0; i < buttons.size(); ++i) {
                if (line == std::to_string(i + 1) || (!line.empty() && (line[0] | 0x20) == (buttons[i].label[0] | 0x20))) {
                    return buttons[i].id;
                }
            }
        }
    }

    intptr_t runDialog(Hwnd dialog) override {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        write("\n" + utf8(windowText(dialog)) + "\n");
        std::vector<Hwnd> controls;
        enumChildWindows(dialog, collect, reinterpret_cast<intptr_t>(&controls));
        std::u16string label;
        std::vector<Hwnd> buttons;
        for (Hwnd c : controls) {
            const std::string cls = windowClass(c);
            if (cls == "Static") {
                label = windowText(c);
                write(utf8(label) + "\n");
            } else if (cls == "Edit") {
                const bool password = (getWindowLong(c, kGwlStyle) & kEsPassword) != 0;
                write(utf8(label) + "> ");
                std::string line;
                if (!readLine(&line, password)) return endAsCancel(dialog);
                if (password) write("\n");
                std::u16string typed = fromUtf8(line);
                setWindowTextW(c, typed.c_str());
                // What was typed into a password field leaves no copy here.
                std::fill(line.begin(), line.end(), '\0');
                std::fill(typed.begin(), typed.end(), u'\0');
            } else if (cls == "Button" && (getWindowLong(c, kGwlStyle) & 0xF) <= 1) {
                buttons.push_back(c);
            }
        }
        intptr_t result = 0;
        while (!dialogEnded(dialog, &result)) {
            if (buttons.empty()) return endAsCancel(dialog);
            std::string prompt;
            for (size_t i = 0; i < buttons.size(); ++i) {
                prompt += "[" + std::to_string(i + 1) + "] " + utf8(windowText(buttons[i])) + "  ";
            }
            write(prompt + "> ");
            std::string line;
            if (!readLine(&line, false)) return endAsCancel(dialog);
            for (size_t i = 0; i < buttons.size(); ++i) {
                if (line == std::to_string(i + 1)) clickButton(dialog, getDlgCtrlID(buttons[i]));
            }
        }
        return result;
    }

private:
    static BOOL collect(Hwnd window, intptr_t list) {
        reinterpret_cast<std::vector<Hwnd>*>(list)->push_back(window);
        return kTrue;
    }

    // The user closed the dialog: the handler gets Cancel, and the dialog ends with it if it does not end.
    intptr_t endAsCancel(Hwnd dialog) {
        clickButton(dialog, kIdCancel);
        intptr_t result = kIdCancel;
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

    // One line without its end; false at the end of input. Echo is off while a hidden field is read.
    bool readLine(std::string* line, bool hidden) {
        termios saved{};
        const bool restore = hidden && isatty(in_) && tcgetattr(in_, &saved) == 0;
        if (restore) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(in_, TCSAFLUSH, &quiet);
        }
        line->clear();
        line->reserve(4096);  // never reallocated while read, so no part of a hidden field is left behind
        bool any = false;
        for (;;) {
            char c;
            const ssize_t n = read(in_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            any = true;
            if (c == '\n') break;
            if (c != '\r' && line->size() < 4096) line->push_back(c);
        }
        if (restore) tcsetattr(in_, TCSAFLUSH, &saved);
        return any;
    }

    std::recursive_mutex lock_;  // a dialog's handler may show a message box while the dialog runs
    int in_;
    int out_;
    bool owns_;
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
