// A scripted user for the security object's dialogs and failure boxes (security/signon_ui.h): each
// dialog takes the next queued answer and is counted; the failure box answers from a queue; every
// reported failure is recorded with what the object held while it was reported.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "os/thread.h"
#include "security/pi_sy_sec.h"
#include "security/signon_ui.h"
#include "transport/pi_co_callback.h"

namespace hlx::test {

class SignonUiScript {
  public:
    struct SignonAnswer {
        uint32_t rc = 0;
        std::u16string userID;
        std::u16string password;
    };
    // What the change-password dialog does: the callback with the texts, then 0; or just a code.
    struct ChangeAnswer {
        uint32_t rc = 0;  // 8013: cancelled without calling back
        std::u16string oldPassword;
        std::u16string newPassword;
    };
    // Watch waits for the worker and returns 0, Cancel asks it to stop but still waits for it, and
    // CannotShow returns 8999 without waiting at all.
    enum class Wait { Watch, Cancel, CannotShow };
    struct Report {
        uint32_t code;
        std::u16string text;
        PiCoServer* failedServer;
        bool embeddedSock;
    };

    SignonUiScript() : previous_(hlx::security::setSignonUi(&table_)) { current() = this; }
    ~SignonUiScript() {
        // The old interface goes back before the pointer is cleared, because the dialog functions
        // dereference current() without a null check.
        hlx::security::setSignonUi(previous_);
        current() = nullptr;
    }
    SignonUiScript(const SignonUiScript&) = delete;
    SignonUiScript& operator=(const SignonUiScript&) = delete;

    std::deque<SignonAnswer> signonAnswers;
    std::deque<ChangeAnswer> changeAnswers;
    std::deque<std::pair<uint32_t, std::u16string>> defaultUserAnswers;  // choice, user ID
    std::deque<int32_t> popupAnswers;
    Wait wait = Wait::Watch;
    // The object whose mutex owner the wait dialog notes, with its own thread's ID.
    PiSySec* watched = nullptr;
    // Stays 0 unless watched is set; comparing it with waitingThread tells whether the waiting
    // thread held the mutex.
    uint32_t ownerDuringWait = 0;
    uint32_t waitingThread = 0;

    int signonDialogs = 0, waitDialogs = 0, changeDialogs = 0, defaultUserDialogs = 0;
    std::vector<uint32_t> changeUserIDFixed;
    std::vector<uint32_t> popups;  // the codes shown
    // Gets an entry only when the callback ran, so it can be shorter than changeDialogs, which
    // also counts cancelled dialogs.
    std::vector<uint32_t> changeResults;

    // Returns a copy made under the lock, so a caller can walk it while another thread reports.
    std::vector<Report> reports() const {
        std::lock_guard<std::mutex> guard(lock_);
        return reports_;
    }
    bool reported(uint32_t code) const {
        for (const Report& r : reports())
            if (r.code == code) return true;
        return false;
    }

  private:
    using Hwnd = hlx::os::ui::Hwnd;
    static SignonUiScript*& current() {
        static SignonUiScript* script = nullptr;
        return script;
    }
    static uint32_t signon(Hwnd, const char16_t*, char16_t* userID, char16_t* password, uint32_t, const char16_t*) {
        SignonUiScript& s = *current();
        ++s.signonDialogs;
        if (s.signonAnswers.empty()) return 8013;
        SignonAnswer a = s.signonAnswers.front();
        s.signonAnswers.pop_front();
        if (a.rc != 0) return a.rc;
        // copy() writes no terminator, so the next line adds one: a 12-character ID is cut to 10
        // and the null goes to index 10. The caller's buffers need room for 11 and 257 characters.
        std::u16string(a.userID).copy(userID, 10);
        userID[std::min<size_t>(a.userID.size(), 10)] = 0;
        a.password.copy(password, 256);
        password[std::min<size_t>(a.password.size(), 256)] = 0;
        return 0;
    }
    static uint32_t waitDialog(Hwnd, const char16_t*, const char16_t*, uint32_t poll, PiCoCallback* sink,
                               hlx::os::Thread* worker) {
        SignonUiScript& s = *current();
        ++s.waitDialogs;
        if (s.watched != nullptr) s.ownerDuringWait = s.watched->mutexOwner();
        s.waitingThread = hlx::os::currentThreadId();
        if (s.wait == Wait::CannotShow) return 8999;
        // The cancel code is stored before the loop, so that the worker can see it while this
        // thread waits for it to end.
        if (s.wait == Wait::Cancel) sink->cancel.store(8013);
        while (worker->wait(poll) != hlx::os::kWaitObject0) {
        }
        return s.wait == Wait::Cancel ? 8013 : 0;
    }
    static uint32_t change(Hwnd, const char16_t*, const char16_t* userID, uint32_t fixed,
                           hlx::security::ChangePasswordProc callback, void* context) {
        SignonUiScript& s = *current();
        ++s.changeDialogs;
        s.changeUserIDFixed.push_back(fixed);
        if (s.changeAnswers.empty()) return 8013;
        ChangeAnswer a = s.changeAnswers.front();
        s.changeAnswers.pop_front();
        // A nonzero code ends the dialog before the callback, so nothing is added to
        // changeResults.
        if (a.rc != 0) return a.rc;
        uint32_t level = 0xFFFF;
        uint32_t rc = callback(userID, a.oldPassword.c_str(), a.newPassword.c_str(), &level, context);
        s.changeResults.push_back(rc);
        return rc;
    }
    static uint32_t defaultUser(Hwnd, const char16_t*, char16_t* userID, uint32_t* choice, uint32_t,
                                const char16_t*) {
        SignonUiScript& s = *current();
        ++s.defaultUserDialogs;
        if (s.defaultUserAnswers.empty()) return 8013;
        auto [c, user] = s.defaultUserAnswers.front();
        s.defaultUserAnswers.pop_front();
        *choice = c;
        user.copy(userID, 10);
        userID[std::min<size_t>(user.size(), 10)] = 0;
        return 0;
    }
    static int32_t popup(PiSySec&, uint32_t code, const char16_t*) {
        SignonUiScript& s = *current();
        s.popups.push_back(code);
        if (s.popupAnswers.empty()) return 1;
        int32_t a = s.popupAnswers.front();
        s.popupAnswers.pop_front();
        return a;
    }
    static uint32_t report(PiSySec& security, uint32_t code, const char16_t* text) {
        SignonUiScript* s = current();
        if (s != nullptr && code != 0) {
            std::lock_guard<std::mutex> guard(s->lock_);
            // Taken before setError runs, so the entry shows the state at the time of the report.
            // The guard's scope ends before that call, so lock_ is not held during it.
            s->reports_.push_back(
                {code, text != nullptr ? text : u"", security.failedServer(), security.currentSock() == &security.getSock()});
        }
        return hlx::security::standInSignonUi().setError(security, code, text);
    }

    // Must stay declared before previous_: members are initialized in declaration order, and
    // previous_'s initializer passes this table's address to setSignonUi.
    hlx::security::SignonUi table_{&signon, &waitDialog, &change, &defaultUser, &popup, &report};
    const hlx::security::SignonUi* previous_;
    mutable std::mutex lock_;
    std::vector<Report> reports_;
};

}  // namespace hlx::test
