// The security object's signon: which user ID and password a signon uses (the caller's, the password
// cache, the default user, the process user's logon, a Kerberos ticket or the signon dialog), whether
// the host is asked at all, and the validation with the host, inline or on a worker thread watched by
// the signon-wait dialog.
//
// Every clear password held here (the caller's, the cached one, the logon's, the worker's copy) lives
// in a buffer that is wiped on every way out.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "config/pi_co_comm_cfg.h"
#include "os/ansi_case.h"
#include "os/thread.h"
#include "os/wait.h"
#include "platform/signon_cache_age.h"
#include "platform/wiped_bytes.h"
#include "security/pi_sy_sec.h"
#include "security/sec_scope.h"
#include "security/signon_codes.h"
#include "security/signon_ui.h"
#include "service/trace_stream.h"
#include "transport/pi_co_callback.h"
#include "transport/pi_co_system_attrs.h"

namespace so = hlx::signon;
using hlx::security::SecScope;
using hlx::security::signonUi;

namespace {

constexpr uint32_t kMaxUserID = 10;
constexpr uint32_t kPollMilliseconds = 500;
constexpr uint32_t kPromptAlways = 1;
constexpr uint32_t kPromptNever = 2;
constexpr uint32_t kValidateAlways = 1;
constexpr uint32_t kValidateNever = 101;
constexpr uint32_t kOriginSignonDialog = 1;
constexpr uint32_t kOriginDefaultUser = 2;
constexpr uint32_t kOriginWinlogon = 3;
constexpr uint32_t kOriginKerberos = 4;

// Milliseconds a threaded validation may run before the wait dialog appears. Atomic because it can
// be exchanged while another thread reads it.
std::atomic<uint32_t> waitDialogDelay{3000};

size_t textLength(const char16_t* text) { return text != nullptr ? std::char_traits<char16_t>::length(text) : 0; }

// A clear password of kPasswordUnits units, wiped when it goes.
struct ClearPassword {
    // Zeroed, so a buffer that was never filled reads as an empty password.
    char16_t text[PiSySec::kPasswordUnits] = {};
    // Wipes the whole buffer, not just the current text, so the tail of a longer earlier value
    // goes too.
    ~ClearPassword() { hlx::platform::wipe(text, sizeof text); }
};

// A user ID held for one flow (the object's own field may change under it).
struct HeldUserID {
    char16_t text[PiSySec::kUserIDSize] = {};
    explicit HeldUserID(const char16_t* from = nullptr) {
        // At most 10 units are copied, so a longer ID is cut. A null pointer gives an empty ID.
        if (from != nullptr) std::copy_n(from, std::min<size_t>(textLength(from), kMaxUserID), text);
    }
};

// Null counts as empty. The lengths are compared first, which settles most mismatches without
// converting; uppercasing works in place and keeps the length.
bool sameIgnoringCase(const char16_t* a, const char16_t* b) {
    std::u16string x(a != nullptr ? a : u""), y(b != nullptr ? b : u"");
    if (x.size() != y.size()) return false;
    hlx::os::charUpperBuffW(x.data(), static_cast<uint32_t>(x.size()));
    hlx::os::charUpperBuffW(y.data(), static_cast<uint32_t>(y.size()));
    return x == y;
}

// Passwords compare exactly: at host password levels 2 and 3 they are case-sensitive, and at levels
// 0 and 1 a difference in case costs at most one host exchange.
bool samePassword(const char16_t* a, const char16_t* b) { return std::u16string_view(a) == std::u16string_view(b); }

// What the worker of one threaded validation works on, on the stack of the validating thread. The
// worker runs nothing until the validating thread has recorded its thread ID as the owner of the
// named mutex (the start gate), so that the worker never takes the mutex for itself.
struct ValidateThreadBlock {
    using Work = uint32_t (*)(const char16_t* userID, const char16_t* password, PiCoCallback* callback,
                              PiSySec* security);

    // The worker gets its own copies of the pair, so changes to the object's fields during
    // validation do not reach the text it is working on.
    PiWString userID;
    PiWString password;
    PiCoCallback* callback = nullptr;
    Work work = nullptr;
    PiSySec* security = nullptr;
    // Written by the worker without a lock. The validating thread may read it only after waiting
    // for the worker to end.
    uint32_t result = 0;

    // Guards workerThreadId and open, the two halves of the start gate.
    std::mutex gateLock;
    std::condition_variable gate;
    // 0 means that the worker has not reported yet.
    uint32_t workerThreadId = 0;
    bool open = false;

    ~ValidateThreadBlock() {
        hlx::platform::wipeText(userID);
        hlx::platform::wipeText(password);
    }
};

uint32_t validateThreadWork(const char16_t* userID, const char16_t* password, PiCoCallback* callback,
                            PiSySec* security) {
    return security->validateW(userID, password, callback);
}

// Reports its thread ID, waits for the gate to open and then runs the work. The thread's own
// return value carries nothing; the outcome goes back through block->result.
uint32_t threadProc(void* argument) {
    auto* block = static_cast<ValidateThreadBlock*>(argument);
    {
        std::unique_lock<std::mutex> guard(block->gateLock);
        block->workerThreadId = hlx::os::currentThreadId();
        block->gate.notify_all();
        // The condition is rechecked on each wake-up, so a spurious wake-up or a notification sent
        // before the wait does no harm.
        block->gate.wait(guard, [&] { return block->open; });
    }
    // The gate lock has been released by now, so the validating thread is not held up while the
    // host is asked.
    block->result = block->work(block->userID.c_str(), block->password.c_str(), block->callback, block->security);
    return 0;
}

}  // namespace

// Returns the previous delay, so the caller can put it back.
uint32_t PiSySec::setWaitDialogDelayForTesting(uint32_t milliseconds) { return waitDialogDelay.exchange(milliseconds); }

uint32_t PiSySec::isSignonCacheExpired(uint32_t stamp) { return sec::isSignonCacheExpired(stamp); }

void PiSySec::takeMessageUserID(const sock& client) {
    char user[kUserIDSize] = {};
    // Copied only on success: if the client has no user ID to give, the messages keep the one set
    // before.
    if (client.getUserID(user) == 0) std::memcpy(messageUserID_, user, kUserIDSize);
}

int32_t PiSySec::errorPopupW(uint32_t code, const char16_t* userID) { return signonUi().errorPopupW(*this, code, userID); }

// ---- sec::signon ----

template <typename UseCache>
uint32_t PiSySec::cacheTest(PiCoCommCfg& cfg, uint32_t branch, const char16_t* userID, const char16_t* password,
                            uint32_t stamp, UseCache&& useCache) {
    // One of four reasons is enough to ask the host: the entry is too old, no signon data is
    // cached for this user, the mode demands validation, or it was forced. useCache is then not
    // run, since keepValidated stores the pair after a success.
    if (isSignonCacheExpired(stamp) != 0 || isSignonDataCached(cfg, userID) != 1 || validateMode_ == kValidateAlways ||
        forceValidation_ != 0)
        return validateSignonInfoW(userID, password);
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << ": sec::signon - cache not expired, use it: " << branch << std::endl;
    // Takes over the cached pair before the host's values are read. The callers pass a function
    // that sets just what the object does not hold yet.
    useCache();
    setSignonUserIDW(userID);
    uint32_t vrm = 0;
    getHostVRM(&vrm);
    // Without the host's VRM nothing of the host is known yet: ask it after all.
    if (vrm == 0) return validateSignonInfoW(userID, password);
    return 0;
}

// Signs on once and remembers it in validated_, so later calls return 0 without asking again. A
// held user ID leads to signonWithUserID, none to signonWithoutUserID. The named mutex is held
// from here to the end, also while dialogs are open.
uint32_t PiSySec::signon() {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::signon", &rc);
    const uint32_t took = lock();
    // This mode reports success without validating, and validated_ is not set by it.
    if (validateMode_ == kValidateNever) {
        rc = 0;
    } else if (validated_ == 1 && forceValidation_ == 0) {
        trace(": sec::signon - userID/pwd already validated");
        rc = 0;
    } else {
        // Cleared before the attempt, so a signon that fails does not leave an earlier success
        // standing.
        validated_ = 0;
        setPromptMode(promptMode_);
        // One configuration object for every value this signon reads.
        PiCoCommCfg cfg;
        if (userIDW_[0] != 0) {
            // A held user ID means a signon with a password, so Kerberos is switched off before
            // the sock is used.
            setKerberos(0);
            rc = signonWithUserID(cfg);
        } else {
            rc = signonWithoutUserID(cfg);
        }
    }
    // A forced validation counts for one signon and is used up even when that signon fails.
    forceValidation_ = 0;
    // validated_ is still 1 when the signon was skipped as already done, so the origin is reported
    // once for each real signon and not on every call.
    if (rc == 0 && validated_ == 0 && validateMode_ != kValidateNever) {
        validated_ = 1;
        userIDOrigin();
    }
    // Released only if this call took it; an outer call that holds the mutex keeps it.
    if (took != 0) unlock();
    return rc;
}

// Settles the default user mode first, from the object, then the configuration, then the dialog,
// and then signs on in that mode.
uint32_t PiSySec::signonWithoutUserID(PiCoCommCfg& cfg) {
    trace(": sec::signon - no userID set, determine signon mode");
    passwordFromAPI_ = 0;
    if (defaultUserMode_ == 0) {
        uint32_t stored = 0;
        // A mode that cannot be read is treated like one that was never stored.
        if (cfg.getDefaultUserModeW(systemNameW_.c_str(), &stored) != 0) stored = 0;
        if (stored == 0) {
            if (promptMode_ == kPromptNever) return setError(so::kRcUserIDTooLong);
            // The dialog sets defaultUserMode_ through setDefaultUserMode, so the switch below
            // sees the user's choice. A cancelled or failed dialog ends the signon here.
            if (uint32_t rc = defaultUserPrompt(); rc != 0) return rc;
        } else {
            // A refused value keeps the held one; the refusal's message is added and the signon goes on.
            setDefaultUserMode(stored);
            if (stored == 1) {
                char16_t user[PiCoCommCfg::kTextCapacity] = {};
                if (cfg.getDefaultUserIDW(systemNameW_.c_str(), user) == 0) setDefaultUserIDW(user);
            } else if (stored == 2) {
                setPromptMode(kPromptAlways);
            }
        }
    }

    switch (defaultUserMode_) {
    case 1: {
        trace(": sec::signon - Mode: Use default userID");
        userIDOrigin_ = kOriginDefaultUser;
        const HeldUserID user(defaultUserIDW_);
        // Comes before the cache lookup: with prompting always on, a cached password is not used.
        if (promptMode_ == kPromptAlways) return signonPromptW(user.text);
        ClearPassword cached;
        uint32_t stamp = 0;
        if (getCachedPwd(cfg, user.text, cached.text, &stamp) == 1) {
            // The object takes over this pair only when the cache entry is accepted. Otherwise the
            // pair goes to validation, which stores it on success.
            return cacheTest(cfg, 4, user.text, cached.text, stamp, [&] {
                setUserIDW(user.text);
                setPasswordW(cached.text);
            });
        }
        // Without a password and without a dialog, the host is asked with an empty password and
        // its answer becomes the result.
        if (promptMode_ == kPromptNever) return validateSignonInfoW(user.text, u"");
        return signonPromptW(user.text);
    }
    case 2:
        trace(": sec::signon - Mode: Always prompt");
        userIDOrigin_ = kOriginSignonDialog;
        if (promptMode_ == kPromptNever) return setError(so::kRcUserIDTooLong);
        return signonPromptW(u"");
    case 3: {
        trace(": sec::signon - Mode: Use Windows logon");
        userIDOrigin_ = kOriginWinlogon;
        char16_t user[PiCoCommCfg::kUserNameCapacity] = {};
        ClearPassword logon;
        const uint32_t read = cfg.getWindowsLogonW(user, logon.text);
        if (read == 0 && textLength(user) <= kMaxUserID) {
            ClearPassword cached;
            uint32_t stamp = 0;
            // The cache counts only while it matches the logon password. After a change of the
            // Windows password the two differ, and the new one goes to the host.
            if (getCachedPwd(cfg, user, cached.text, &stamp) == 1 && samePassword(cached.text, logon.text)) {
                return cacheTest(cfg, 3, user, cached.text, stamp, [&] {
                    setUserIDW(user);
                    setPasswordW(cached.text);
                });
            }
            return validateSignonInfoW(user, logon.text);
        }
        // A read that succeeded gets here only because the name is too long: a logon name of 12
        // units exceeds 10 and is reported as kRcUserIDUnknown.
        const uint32_t failure = read == 0 ? so::kRcUserIDUnknown : read;
        if (promptMode_ == kPromptNever) return setError(failure, user);
        if (errorPopupW(failure, user) == hlx::security::kAnswerYes) {
            // The name is offered in the dialog when the read failed but still may have supplied
            // one. A name that is too long (read is 0) is not offered, as it could not be used.
            const bool offerUser = read != 0 && read != so::kRcNoLogonUserName;
            return signonPromptW(offerUser ? user : u"");
        }
        return failure;
    }
    case 4:
        trace(": sec::signon - Mode: Use kerberos principal");
        userIDOrigin_ = kOriginKerberos;
        // Both are empty because the ticket identifies the user; keepValidated fetches the
        // resulting user ID from the sock afterwards.
        return validateSignonInfoW(u"", u"");
    default:
        return setError(so::kRcUserIDTooLong);
    }
}

uint32_t PiSySec::signonWithUserID(PiCoCommCfg& cfg) {
    // A copy, because validation writes userIDW_ while this ID is still in use.
    const HeldUserID user(userIDW_);
    ClearPassword cached;
    uint32_t stamp = 0;
    if (passwordSet_ == 1) {
        ClearPassword held;
        getPasswordW(held.text);
        trace(": sec::signon - userID/pwd are set");
        if (getCachedPwd(cfg, user.text, cached.text, &stamp) == 1) {
            // The object already holds both values, so there is nothing to take over from the
            // cache.
            if (samePassword(cached.text, held.text)) return cacheTest(cfg, 1, user.text, held.text, stamp, [] {});
            // When the held and the cached password differ, one given through the API wins.
            // Otherwise the cached one is tried, as it may be newer than what the object holds.
            return validateSignonInfoW(user.text, passwordFromAPI_ == 1 ? held.text : cached.text);
        }
        return validateSignonInfoW(user.text, held.text);
    }
    trace(": sec::signon - userID set, no pwd, check cache");
    // Applies only without a held password; a complete pair was handled above without a dialog.
    if (promptMode_ == kPromptAlways) return signonPromptW(user.text);
    if (getCachedPwd(cfg, user.text, cached.text, &stamp) == 1)
        return cacheTest(cfg, 2, user.text, cached.text, stamp, [&] { setPasswordW(cached.text); });
    trace(": sec::signon - userID set, pwd not in cache");
    if (promptMode_ == kPromptNever) return validateSignonInfoW(user.text, u"");
    return signonPromptW(user.text);
}

// ---- Validation ----

void PiSySec::keepValidated(const char16_t* userID, const char16_t* password, PiCoCallback* callback) {
    // A Kerberos signon has no password to keep: the user ID comes from the sock, and neither the
    // held nor the cached password is touched.
    if (sock_.isKerberos() == 1) {
        char16_t host[kUserIDSize] = {};
        sock_.getUserIDW(host);
        setUserIDW(host);
        saveSignonDataW(host);
        return;
    }
    // The pair is set before the central server is asked, because that connection starts with the
    // object's user ID and password.
    setUserIDW(userID);
    setPasswordW(password);
    updateCachedPwdW(userID, password);
    // Its result is not looked at: the central server only completes the host's values.
    if (!sock_.isCCSIDFromSignon()) sock_.exchangeAttrCentral(*systemAttrs_, callback);
    saveSignonDataW(userID);
}

uint32_t PiSySec::validateSignonInfoW(const char16_t* userID, const char16_t* password) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::validateSignonInfoW", &rc);
    if (systemAttrs_ == nullptr) return rc = setError(so::kRcUnexpected);
    // The threaded way shows dialogs, so it is taken only when prompting is allowed. It reports
    // its failures itself, and its result is returned without another setError.
    if (promptMode_ != kPromptNever && useWaitDialog_ != 0) return rc = validateThreaded(userID, password);
    rc = sock_.validateSignonInfoW(*systemAttrs_, userID, password, nullptr);
    if (rc == 0) keepValidated(userID, password, nullptr);
    else takeMessageUserID(sock_);
    return rc = setError(rc);
}

// Runs validateW on a worker so that this thread can show the wait dialog, then turns the outcome
// into a popup and, if the user agrees, a new prompt or a password change. A new prompt validates
// again and can come back here with a block of its own.
uint32_t PiSySec::validateThreaded(const char16_t* userID, const char16_t* password) {
    // The worker may change the object's fields that userID points to; the dialogs after it need
    // the ID that was validated.
    const HeldUserID user(userID);
    PiCoCallback callback;
    ValidateThreadBlock block;
    block.userID = userID != nullptr ? userID : u"";
    block.password = password != nullptr ? password : u"";
    block.callback = &callback;
    block.work = &validateThreadWork;
    block.security = this;

    // Remembered so that ownership of the mutex can go back to this thread's side once the worker
    // has ended.
    const uint32_t owner = mutexOwner();
    std::unique_ptr<hlx::os::Thread> worker = hlx::os::Thread::start(&threadProc, &block);
    if (!worker) return setError(so::kRcOutOfMemory);
    {
        std::unique_lock<std::mutex> guard(block.gateLock);
        block.gate.wait(guard, [&] { return block.workerThreadId != 0; });
        // Must happen before the gate opens. This thread holds the mutex while it waits for the
        // worker, so a worker not recorded as the owner would block on it and neither would go on.
        setMutexOwner(block.workerThreadId);
        block.open = true;
        block.gate.notify_all();
    }
    uint32_t shown = 0;
    // Quick validations show no dialog: with the delay of 3000, a worker that ends after 800
    // milliseconds makes this wait return early and shown stays 0.
    if (worker->wait(waitDialogDelay.load()) == hlx::os::kWaitTimeout) {
        shown = signonUi().signonWaitDialogW(windowHandle_, systemNameW_.c_str(), user.text, kPollMilliseconds,
                                             &callback, worker.get());
    }
    // The block lives on this stack: the worker has ended before anything else happens, whatever the
    // dialog answered (also when it could not be shown).
    worker->wait(hlx::os::kInfinite);
    worker.reset();
    setMutexOwner(owner);
    // A cancelled dialog wins over the worker's result, even if the validation succeeded in the
    // meantime.
    if (shown == so::kRcCancelled || shown == so::kRcUnexpected) return setError(shown);

    const uint32_t result = block.result;
    if (result == 0) return 0;
    const int32_t answer = errorPopupW(result, user.text);
    // Declining is no failure when the password merely expires soon: the signon has succeeded and
    // 0 is returned. Other results stay errors.
    if (answer == hlx::security::kAnswerOk || answer == hlx::security::kAnswerNo)
        return result == so::kRcPasswordExpiresSoon ? 0 : result;
    if (answer != hlx::security::kAnswerYes) return result;
    // Yes leads to the step that suits the failure: a doubtful user ID gives an empty prompt, a
    // doubtful password a prompt with the ID filled in, and expiry the change-password dialog.
    switch (result) {
    case so::kRcUserIDUnknown:
    case so::kRcUserIDDisabled:
    case so::kRcUserIDTooLong:
    case so::kRcHostUserIDRefused:
        return signonPromptW(u"");
    case so::kRcPasswordIncorrect:
    case so::kRcPasswordTooLong:
    case so::kRcHostPasswordRefused:
        return signonPromptW(user.text);
    case so::kRcPasswordExpired:
    case so::kRcPasswordExpiresSoon: {
        uint32_t changed = signonUi().changePasswordDialogW(windowHandle_, systemNameW_.c_str(), user.text, 1,
                                                            &PiSySec::changePwdCallback, this);
        if (changed == 0) {
            setUserIDW(user.text);
            // newPassword_ was filled by changePwdW, which the dialog reaches through the
            // callback. It has to be taken over before wipeNewPassword below.
            setPasswordW(newPassword_);
        } else if (changed == so::kRcCancelled) {
            // Cancelling the change leaves an expired password an error, while one that only
            // expires soon still allows the signon.
            changed = result == so::kRcPasswordExpired ? so::kRcPasswordExpired : 0;
        }
        wipeNewPassword();
        return changed;
    }
    default:
        return result;
    }
}

// Runs on the worker thread and returns plain codes without setError; the validating thread shows
// and logs them through the popup.
uint32_t PiSySec::validateW(const char16_t* userID, const char16_t* password, PiCoCallback* callback) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::validateW", &rc);
    if (systemAttrs_ == nullptr) return rc = so::kRcUnexpected;
    // Read before keepValidated updates the cached password, because the warning test below is
    // about the age of the earlier entry.
    const uint32_t stamp = getCachedPwdTime(userID);
    rc = sock_.validateSignonInfoW(*systemAttrs_, userID, password, callback);
    if (rc != 0) {
        takeMessageUserID(sock_);
        return rc;
    }
    const bool kerberos = sock_.isKerberos() == 1;
    keepValidated(userID, password, callback);
    // The expiry check concerns passwords, so a Kerberos signon is done here.
    if (kerberos) return rc;
    daysToExpiry_ = daysUntilPasswordExpires(userID);
    // Unsigned: the no-expiry value never warns. Once a day while the password stays cached.
    if (daysToExpiry_ <= passwordWarningInterval() && isSignonCacheExpired(stamp) == 1)
        rc = so::kRcPasswordExpiresSoon;
    return rc;
}

// Checks a pair with the host without signing the object on: the held pair, validated_ and the
// Kerberos setting are put back afterwards. Lengths are checked first, so an overlong value never
// reaches the host.
uint32_t PiSySec::verifyUserIDPasswordW(const char16_t* userID, const char16_t* password) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::verifyUserIDPasswordW", &rc);
    const uint32_t took = lock();
    if (textLength(userID) > kMaxUserID) {
        rc = so::kRcUserIDTooLong;
    } else if (textLength(password) > kMaxPassword) {
        rc = so::kRcPasswordTooLong;
    } else if (systemAttrs_ == nullptr) {
        rc = so::kRcUnexpected;
    } else {
        // The pair is to be checked as a password signon, so Kerberos is off for the exchange and
        // restored below on success and failure alike.
        const uint32_t kerberos = sock_.isKerberos();
        setKerberos(0);
        rc = sock_.validateSignonInfoW(*systemAttrs_, userID, password, nullptr);
        if (rc == 0) {
            if (!sock_.isCCSIDFromSignon()) {
                // The central server's connection starts with the pair being verified.
                const HeldUserID heldUser(userIDW_);
                ClearPassword heldPassword;
                getPasswordW(heldPassword.text);
                const uint32_t heldValidated = validated_;
                setUserIDW(userID);
                setPasswordW(password);
                sock_.exchangeAttrCentral(*systemAttrs_, nullptr);
                setUserIDW(heldUser.text);
                setPasswordW(heldPassword.text);
                // Restored last, after the setters have run, so that nothing they do to it
                // remains.
                validated_ = heldValidated;
            }
            saveSignonDataW(userID);
        } else {
            takeMessageUserID(sock_);
        }
        setKerberos(kerberos);
    }
    rc = setError(rc);
    if (took != 0) unlock();
    return rc;
}

void PiSySec::forceValidate() {
    trace(": sec::forceValidate");
    forceValidation_ = 1;
    // With the user ID cleared, the next signon goes through the default user mode. If it stayed
    // set, signon would switch Kerberos off and look for a password.
    if (sock_.isKerberos() == 1) setUserID("");
}

// ---- Dialogs ----

uint32_t PiSySec::signonPromptW(const char16_t* userID) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::signonPromptW", &rc);
    char16_t user[kUserIDSize] = {};
    // An ID that is too long is left out, not cut: the dialog then opens with an empty field
    // instead of a different user's ID.
    if (textLength(userID) <= kMaxUserID && userID != nullptr) std::copy_n(userID, textLength(userID), user);
    ClearPassword entered;
    rc = signonUi().signonDialogW(windowHandle_, systemNameW_.c_str(), user, entered.text, resourceSignon_,
                                  getResourceTextW());
    if (rc != 0) return rc;
    // The dialog filled both buffers, so their last unit is set to 0 before they are read as
    // strings.
    user[kUserIDSize - 1] = 0;
    entered.text[kPasswordUnits - 1] = 0;
    // Typing another user ID makes the dialog the origin. Confirming the offered one, even in
    // different case, keeps the origin it came from.
    if (userIDOrigin_ != kOriginSignonDialog && !sameIgnoringCase(user, userID)) userIDOrigin_ = kOriginSignonDialog;
    // A typed pair is a password signon, so Kerberos has to be off before the validation starts.
    setKerberos(0);
    return rc = validateSignonInfoW(user, entered.text);
}

uint32_t PiSySec::defaultUserPrompt() {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::defaultUserPrompt", &rc);
    char16_t user[kUserIDSize] = {};
    uint32_t choice = 0;
    rc = signonUi().defaultUserDialogW(windowHandle_, systemNameW_.c_str(), user, &choice, resourceSignon_,
                                       getResourceTextW());
    // Nothing has been changed yet, so a dialog that was cancelled leaves both the object and the
    // configuration as they were.
    if (rc != 0) return rc;
    user[kUserIDSize - 1] = 0;
    PiCoCommCfg cfg;
    // A choice outside 1 to 4 becomes 0, which signonWithoutUserID treats as no mode set.
    uint32_t mode = choice >= 1 && choice <= 4 ? choice : 0;
    setDefaultUserMode(mode);
    if (mode == 1) {
        setDefaultUserIDW(user);
        cfg.setDefaultUserIDW(systemNameW_.c_str(), user);
    } else if (mode == 2) {
        // Matches what signonWithoutUserID does for a stored mode 2, so the choice acts the same
        // now as on later signons.
        setPromptMode(kPromptAlways);
    }
    cfg.setDefaultUserModeW(systemNameW_.c_str(), &mode);
    return rc;
}

void PiSySec::userIDOrigin() {
    if (dTraceSecurity.isActive()) {
        static const char* const names[] = {"NotSet", "Prompt", "DefaultUser", "WinLogon", "Kerberos"};
        // Values 0 to 4 index the table and 8 stands apart as the API; the range test keeps the
        // values 5 to 7 and those above 8 from reading past its end.
        const char* name = userIDOrigin_ == 8 ? "API" : userIDOrigin_ <= 4 ? names[userIDOrigin_] : "NotSet";
        dTraceSecurity << labelText_ << ": sec::userIDOrigin=" << name << std::endl;
    }
    if (userIDOrigin_ == kOriginKerberos) {
        char16_t host[kUserIDSize] = {};
        sock_.getUserIDW(host);
        // Leaves a message naming the user the host assigned. The return value is not used, so the
        // signon stays successful.
        setError(so::kRcKerberosUserID, host);
    }
}
