// PiSySec: the security object of one system object, built and destroyed with it. It holds who the
// user is on that host and how a signon is obtained (system name, user ID, the password held
// scrambled, default user ID, resource text, the prompt, default-user, validate and persistence
// modes, the validate state and the user ID's origin), the signon-server client `sock` through which
// its exchanges run, and a named mutex that serialises one host system's security state across all
// processes of the user.
//
// Every operation is traced as "sec::" and its name on the "Security" stream, each line led by the
// owning system object's number (labelText). Setters and getters run on the caller's thread and take
// no lock; a refused setter leaves its field as it was and returns its code through setError. Narrow
// and wide forms of a text are converted with the thread's ANSI code page; every "upper-cased" is the
// ANSI code page's rule (os/ansi_case.h).
//
// The password never stays in the clear: it is kept scrambled over all 514 bytes (256 UTF-16 units,
// little-endian, and the terminator) and unscrambled into a caller's buffer only for one call; every
// local clear copy is wiped.
//
// The signon values of the last replies (dates, host values) are answered from the embedded sock
// first and from the communication values of the configuration (PiCoCommCfg) second; see the
// signon-data operations below. The cache stamp is 32 bits of unsigned seconds since 1970, good until
// the year 2106.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "os/ui_types.h"
#include "os/win_types.h"
#include "platform/pi_co_mutex.h"
#include "platform/pi_string.h"
#include "security/sock.h"
#include "transport/pi_co_security_link.h"
#include "transport/transport_codes.h"

class PiCoCommCfg;
class PiCoServer;
class SvMessage;
struct PiCoSystemAttrs;

namespace hlx::security {

// A name with room for 50 characters inline that grows on demand; always terminated.
template <typename Char>
class GrowableName {
  public:
    static constexpr size_t kInline = 50;
    GrowableName() { inline_[0] = 0; }
    void assign(const Char* text, size_t length);
    const Char* c_str() const { return grown_.empty() ? inline_ : grown_.data(); }
    size_t size() const { return length_; }

  private:
    Char inline_[kInline + 1];
    std::vector<Char> grown_;
    size_t length_ = 0;
};

}  // namespace hlx::security

class HLX_EXPORT PiSySec final : public PiCoSecurityLink {
  public:
    static constexpr uint32_t kUserIDSize = 11;          // 10 characters and the terminator
    static constexpr uint32_t kScrambledSize = 514;      // 256 UTF-16 units and the terminator
    static constexpr uint32_t kPasswordUnits = 257;      // a password's characters and the terminator
    static constexpr uint32_t kMaxPassword = 256;
    static constexpr uint32_t kResourceTextSize = 261;   // 260 characters and the terminator
    static constexpr uint32_t kMaxSystemName = 255;
    static constexpr uint32_t kNoExpiry = 0xFFFFFFFF;    // daysUntilPasswordExpires without a date
    static constexpr uint32_t kPromptNever = 2;          // hlxCO_PromptMode Never

    // Prompt mode 0 through setPromptMode, so a process without a visible desktop starts with Never.
    PiSySec();
    PiSySec(const PiSySec&) = delete;
    PiSySec& operator=(const PiSySec&) = delete;
    ~PiSySec();

    // ---- Messages of failures (every message joins the process-wide list only while it holds
    // fewer than 16, and goes to the history log) ----
    // The failure path of every operation: adds the code's message, product "Velmora", component
    // "Security", with its texts (the message user ID, the system name, text, the host return-code
    // text of currentSock), and returns the code unchanged. text: the inserted text of the message
    // (a parameter or type name, a system name), or null. A code without a message adds none.
    // setError goes through the signon table in force (SignonUi::setError), whose default is
    // reportError, which does the above.
    uint32_t setError(uint32_t code, const char16_t* text = nullptr);
    uint32_t reportError(uint32_t code, const char16_t* text = nullptr);
    // One message of the id of "hlxcomsg.dll": each given text (converted to the ANSI code page, ""
    // when it cannot be) replaces the first "%1" to "%4"; a marker without a text stays.
    void addMessage(uint32_t id, const char16_t* s1, const char16_t* s2, const char16_t* s3, const char16_t* s4,
                    uint32_t messageClass);
    // Whether a message is to be logged. While a start-server exchange reports its failure
    // (failedServer set), the message goes to that connection's callback in force and to the log
    // only for a Kerberos signon, or with a user ID set and an id other than 1421.
    bool notifyCallback(SvMessage& message, uint32_t id);
    // A message with a ready text and no id.
    void addPopupMessage(const char16_t* text, uint32_t messageClass);
    // Shows the failure in the product message box owned by windowHandle and returns its button
    // (1 OK, 6 Yes, 7 No): the code's text, for some codes a question below it (Yes/No box). The text
    // without the question is logged. userID (possibly empty) becomes the message user ID, else the
    // last reply's user ID does. Modal. With prompt mode Never no box is shown (0, the text still
    // logged). The failure box of the signon table in force unless a table replaces it.
    int32_t showErrorPopupW(uint32_t code, const char16_t* userID);

    // ---- Binding to the system object ----
    // Stores the block, takes the digits its labelNumber points to (else those of its trace label)
    // as labelText and hands them to the sock as its trace label. 0. Called once, before the system
    // name is set.
    uint32_t setSysObjID(PiCoSystemAttrs* attrs);
    PiCoSystemAttrs* getSysObjID() const { return systemAttrs_; }
    const PiCoSystemAttrs* getSystemAttrs() const { return systemAttrs_; }
    const char* labelText() const { return labelText_; }
    const char* getLabelText() const { return labelText_; }

    // ---- System name ----
    // 8014 for a null, empty, blank- or backslash-holding name or one of 256 characters or more
    // (bytes for the narrow form); else held upper-cased, `validated` cleared when it changed
    // (ignoring case), the named mutex made anew, and the system object's block pointed at it.
    uint32_t setSystemName(const char* name);
    uint32_t setSystemNameW(const char16_t* name);
    const char* getSystemName() const override { return systemName_.c_str(); }
    const char16_t* getSystemNameW() const override { return systemNameW_.c_str(); }
    // The seed exchange and start-server request of a connection that opens, on a sock of its own over
    // the server's connection, with the user ID and password the last signon left; takes no lock of
    // the object's named mutex. A failure is reported with failedServer set to the server.
    uint32_t flowStartServerSecurity(PiCoServer* server) override;

    // ---- User ID, password, default user ID ----
    // 8015 for more than 10 characters (bytes narrow); null or empty clears; clears `validated`.
    uint32_t setUserID(const char* userID);
    uint32_t setUserIDW(const char16_t* userID);
    // The plain setter, then the origin: 8 (API) for a user ID, 0 (NotSet) for none.
    uint32_t setUserIDEx(const char* userID);
    uint32_t setUserIDExW(const char16_t* userID);
    // 8004 for more than 256 characters; null counts as empty; sets isPasswordSet, clears `validated`.
    uint32_t setPassword(const char* password);
    uint32_t setPasswordW(const char16_t* password);
    // The plain setter, then the password counts as the caller's own: never cached.
    uint32_t setPasswordEx(const char* password);
    uint32_t setPasswordExW(const char16_t* password);
    // A block as getScrambledPassword gives it; null does nothing. Always 0.
    uint32_t setScrambledPassword(const uint8_t* block);
    uint32_t setDefaultUserID(const char* userID);
    uint32_t setDefaultUserIDW(const char16_t* userID);
    uint32_t setMessageUserIDW(const char16_t* userID);

    // Out-buffers of kUserIDSize; 4014 for null.
    uint32_t getUserID(char* out) const;
    uint32_t getUserIDW(char16_t* out) const;
    uint32_t getDefaultUserID(char* out) const;
    uint32_t getDefaultUserIDW(char16_t* out) const;
    const char16_t* userIDW() const { return userIDW_; }
    const char16_t* defaultUserIDW() const { return defaultUserIDW_; }
    const char16_t* signonUserIDW() const { return signonUserIDW_; }
    const char* messageUserID() const { return messageUserID_; }
    // out: room for kPasswordUnits units; 4014 for null; an empty text when no password is held.
    uint32_t getPasswordW(char16_t* out) const;
    // out: room for kPasswordUnits bytes; 4014 for null; 111, writing nothing, when the password's
    // ANSI form does not fit them (possible in a multi-byte code page).
    uint32_t getPassword(char* out) const;
    uint32_t isPasswordSet() const { return passwordSet_; }
    uint32_t isPasswordFromAPI() const { return passwordFromAPI_; }
    // 4014 for null; 8004 (without a message) when no password is held; else the 514 bytes.
    uint32_t getScrambledPassword(uint8_t* out) const;

    // ---- Resource text and flags ----
    uint32_t setResourceSignon(uint32_t flag);
    uint32_t getResourceSignon() const { return resourceSignon_; }
    // 87 ("resourceText") for more than 260 characters (bytes narrow), 8 without memory.
    uint32_t setResourceText(const char* text);
    uint32_t setResourceTextW(const char16_t* text);
    const char* getResourceText() const { return resourceText_ ? resourceText_.get() : ""; }
    const char16_t* getResourceTextW() const { return resourceTextW_ ? resourceTextW_.get() : u""; }

    // ---- Modes; 87 with the type's name for a value out of range ----
    uint32_t setPromptMode(uint32_t mode);
    uint32_t setDefaultUserMode(uint32_t mode);
    uint32_t setValidateMode(uint32_t mode);
    uint32_t setPersistenceMode(uint32_t mode);
    uint32_t setUserIDOrigin(uint32_t origin);
    uint32_t getPromptMode() const { return promptMode_; }
    uint32_t getDefaultUserMode() const { return defaultUserMode_; }
    uint32_t getValidateMode() const { return validateMode_; }
    uint32_t getPersistenceMode() const { return persistenceMode_; }
    uint32_t getUserIDOrigin() const { return userIDOrigin_; }
    uint32_t setWindowHandle(hlx::os::ui::Hwnd window);
    hlx::os::ui::Hwnd getWindowHandle() const { return windowHandle_; }
    uint32_t setValidateState(uint32_t validated);
    uint32_t getValidateState() const { return validated_; }
    void setUseWaitDialog(uint8_t flag) { useWaitDialog_ = flag; }
    uint8_t getUseWaitDialog() const { return useWaitDialog_; }

    // ---- Named mutex "HLXCO::PiSySec@<system name>" ----
    // Closes a held one, then creates or opens the one of the held name; without it the object works
    // on (lock and unlock then only keep the owner).
    void createMutex();
    void closeMutex();
    bool hasMutex() const { return mutex_.hasHandle(); }
    // 0 when the calling thread is the owner already; else waits, records the thread, 1.
    uint32_t lock();
    void unlock();
    uint32_t mutexOwner() const { return mutexOwner_.load(); }
    // The owner while a validation worker holds the mutex for the caller.
    void setMutexOwner(uint32_t threadId) { mutexOwner_.store(threadId); }

    // ---- Signon data and host values (sock first, configuration second) ----
    // 4014 for a null out-pointer; 8402 when neither holds the value or no user ID is known.
    uint32_t getSignonDate(uint8_t date[8]);
    uint32_t getPrevSignonDate(uint8_t date[8]);
    uint32_t getPasswordExpireDate(uint8_t date[8]);
    uint32_t getFailedSignons(uint16_t* count);
    uint32_t getHostCCSID(uint32_t* ccsid);
    uint32_t getHostPasswordLevel(uint32_t* level);
    // From the sock alone (0 with result 0 before any value).
    uint32_t getAdminSystemIndicator(uint32_t* indicator);
    uint32_t getHostVRM(uint32_t* vrm);
    // User profile usage, function usage, function hierarchy: 8050, writing nothing, when any is the
    // 0xFF marker of a date the host did not return.
    uint32_t getAdminTimeStamps(uint8_t profileUsage[8], uint8_t functionUsage[8], uint8_t functionHierarchy[8]);
    // The packed records of kAppAdminInfoSize / kAppAdminInfoWSize bytes, the size in their first
    // 32 bits (little-endian): 4014 null, 4011 another size.
    static constexpr uint32_t kAppAdminInfoSize = 71;
    static constexpr uint32_t kAppAdminInfoWSize = 93;
    uint32_t getAppAdminInfo(uint8_t* record);
    uint32_t getAppAdminInfoW(uint8_t* record);
    uint32_t setHostVRM(uint32_t vrm);
    uint32_t setAdminSystemIndicator(uint32_t indicator);
    uint32_t setHostCCSID(uint32_t ccsid);
    // Stores what the sock's last replies carried for the user and system, then logs the host's
    // deferred messages.
    void saveSignonDataW(const char16_t* userID);
    // 1 when a non-empty password is cached for the user (password: kPasswordUnits units, stamp out).
    uint32_t getCachedPwd(const char16_t* userID, char16_t* password, uint32_t* stamp);
    // The same through a configuration object the caller holds (one signon reads through one).
    uint32_t getCachedPwd(PiCoCommCfg& cfg, const char16_t* userID, char16_t* password, uint32_t* stamp);
    uint32_t getCachedPwdTime(const char16_t* userID);
    // Never while the password is the caller's own (setPasswordEx).
    void updateCachedPwdW(const char16_t* userID, const char16_t* password);
    uint32_t isSignonDataCached(const char16_t* userID);
    uint32_t isSignonDataCached(PiCoCommCfg& cfg, const char16_t* userID);
    uint32_t daysUntilPasswordExpires(const char16_t* userID);
    uint32_t passwordWarningInterval();
    // Local midnight of the date's day (no daylight saving) in seconds since 1970; -1 unless the
    // month is 1 to 12, the day 1 to 31 and the year 1970 to 9999 (so for eight zero bytes and for
    // the 0xFF marker).
    static int64_t dateToTime(const uint8_t date[8]);

    // ---- Signon and validation ----
    // Signs on as the modes say (the caller's user ID and password, the password cache, the default
    // user, the process user's logon, a Kerberos ticket or the signon dialog), under the named mutex;
    // 0 when the object is signed on.
    uint32_t signon();
    // Validates the pair with the host (empty texts for Kerberos): inline when the prompt mode is
    // Never or the wait dialog is off, else on a worker thread watched by the signon-wait dialog.
    // The worker has always ended when this returns.
    uint32_t validateSignonInfoW(const char16_t* userID, const char16_t* password);
    // The worker's validation (callback null inline); adds no message; 8005 for the expiry warning.
    uint32_t validateW(const char16_t* userID, const char16_t* password, PiCoCallback* callback);
    // Checks the pair with the host, leaving the held user ID, password and validate state as they
    // were (a held password that was not set stays empty after a central-server exchange).
    uint32_t verifyUserIDPasswordW(const char16_t* userID, const char16_t* password);
    // The next signon asks the host; in Kerberos mode the user ID is emptied too.
    void forceValidate();
    static uint32_t isSignonCacheExpired(uint32_t stamp);
    uint32_t signonPromptW(const char16_t* userID);
    uint32_t defaultUserPrompt();
    // Traces the user ID's origin; for Kerberos reports 8059 with the host's user ID.
    void userIDOrigin();
    // The failure box of the code (SignonUi); the button, 0 when none was shown.
    int32_t errorPopupW(uint32_t code, const char16_t* userID);

    // ---- Password change and profile token ----
    // 8500 when password changes are restricted (3401), then 8015, 8004, 4014, 8004 for the texts, then
    // the change on the host. Changes neither the held pair nor the validate state.
    uint32_t changePasswordW(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword);
    // The change-password dialog with an editable user ID; its result (0, 8013).
    uint32_t changePasswordPromptW(const char16_t* userID);
    uint32_t changePwdW(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword);
    // The dialog's change callback (context: the PiSySec); the level is written only when the sock
    // holds one.
    static uint32_t changePwdCallback(const char16_t* userID, const char16_t* oldPassword,
                                      const char16_t* newPassword, uint32_t* passwordLevel, void* context);
    uint32_t changePwdCallbackW(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword,
                                uint32_t* passwordLevel);
    // token: 32 bytes of an existing token or null; outToken: 32 bytes. 8022 when the object is not
    // signed on and no token is given. Takes no lock of the named mutex.
    uint32_t generateProfileToken(uint8_t tokenType, uint32_t timeout, const uint8_t* token, uint8_t* outToken);

    // The held user ID and password, copied together under the object's small credentials lock (which
    // every setter of them takes), with the sock's Kerberos flag: what the flows that take no named
    // mutex read while a signon may run on another thread.
    void copyCredentials(char16_t userID[kUserIDSize], char16_t password[kPasswordUnits], uint32_t* kerberos) const;
    void setKerberos(uint32_t flag);

    // Tests: how long a threaded validation runs before the wait dialog is shown (default 3,000 ms);
    // returns the previous value.
    static uint32_t setWaitDialogDelayForTesting(uint32_t milliseconds);

    // ---- The embedded client ----
    sock& signonClient() { return sock_; }
    sock& getSock() { return sock_; }
    const sock& signonClient() const { return sock_; }
    sock* currentSock() const { return currentSock_; }
    void setCurrentSock(sock* current) { currentSock_ = current != nullptr ? current : &sock_; }
    PiCoServer* failedServer() const { return failedServer_; }
    void setFailedServer(PiCoServer* server) { failedServer_ = server; }
    uint32_t daysToExpiry() const { return daysToExpiry_; }
    void setDaysToExpiry(uint32_t days) { daysToExpiry_ = days; }
    uint32_t getForceValidation() const { return forceValidation_; }
    void setForceValidation(uint32_t flag) { forceValidation_ = flag; }
    void setApiPasswordChange(uint32_t flag) { apiPasswordChange_ = flag; }
    uint32_t getApiPasswordChange() const { return apiPasswordChange_; }
    void clearPasswordFromAPI() { passwordFromAPI_ = 0; }
    void setSignonUserIDW(const char16_t* userID);
    // The new password of the last change; wiped at the end of every change flow.
    char16_t* newPassword() { return newPassword_; }
    void wipeNewPassword();

  private:
    template <typename Char> uint32_t setSystemNameAny(const Char* name);
    template <typename Char> uint32_t setUserIDAny(const Char* userID, char* narrow, char16_t* wide, bool clearsValidated,
                                                   const char* traceName);
    template <typename Char> uint32_t setPasswordAny(const Char* password);
    template <typename Char> uint32_t setResourceTextAny(const Char* text);
    void publishSystemName();
    // The held password into out (kPasswordUnits units); the caller holds credentialsLock_.
    void unscrambleInto(char16_t* out) const;
    // Hands a copy to notifyCallback and logs the message when it answers yes.
    void deliver(SvMessage& message, uint32_t id);
    void trace(const char* text) const;
    // The user under whom per-user values are kept: signonUserIDW, else userIDW; null when neither.
    const char16_t* valueUserW() const;
    // A per-user date: the sock's, else the configuration's under valueUserW().
    // The cache test of a signon branch: the cached pair without the host when the stamp is fresh,
    // signon data are stored, the validate mode is not Always and no validation is forced (then
    // useCache runs); else, and when the host VRM is not known, validateSignonInfoW (user, password).
    template <typename UseCache>
    uint32_t cacheTest(PiCoCommCfg& cfg, uint32_t branch, const char16_t* userID, const char16_t* password, uint32_t stamp,
                       UseCache&& useCache);
    uint32_t signonWithoutUserID(PiCoCommCfg& cfg);
    uint32_t signonWithUserID(PiCoCommCfg& cfg);
    uint32_t validateThreaded(const char16_t* userID, const char16_t* password);
    // What a successful validation keeps (the inline and the worker's form).
    void keepValidated(const char16_t* userID, const char16_t* password, PiCoCallback* callback);
    void takeMessageUserID(const sock& client);
    uint32_t perUserDate(uint8_t* date, uint32_t (sock::*fromSock)(uint8_t*) const,
                         uint32_t (PiCoCommCfg::*fromConfig)(const char16_t*, const char16_t*, unsigned char*));

    uint8_t useWaitDialog_ = 1;
    std::atomic<uint32_t> mutexOwner_{0};
    hlx::security::GrowableName<char> systemName_;
    hlx::security::GrowableName<char16_t> systemNameW_;
    char userID_[kUserIDSize] = {};
    char16_t userIDW_[kUserIDSize] = {};
    char defaultUserID_[kUserIDSize] = {};
    char16_t defaultUserIDW_[kUserIDSize] = {};
    char16_t signonUserIDW_[kUserIDSize] = {};
    char messageUserID_[kUserIDSize] = {};
    uint8_t scrambledPassword_[kScrambledSize] = {};
    char16_t newPassword_[kPasswordUnits] = {};
    char labelText_[6] = {};
    std::unique_ptr<char[]> resourceText_;
    std::unique_ptr<char16_t[]> resourceTextW_;
    uint32_t promptMode_ = 0;
    uint32_t defaultUserMode_ = 0;
    uint32_t validateMode_ = 0;
    uint32_t persistenceMode_ = 0;
    uint32_t userIDOrigin_ = 0;
    uint32_t validated_ = 0;
    uint32_t forceValidation_ = 0;
    uint32_t passwordSet_ = 0;
    uint32_t resourceSignon_ = 0;
    uint32_t passwordFromAPI_ = 0;
    uint32_t apiPasswordChange_ = 0;
    uint32_t daysToExpiry_ = 0;
    PiCoSystemAttrs* systemAttrs_ = nullptr;
    PiCoServer* failedServer_ = nullptr;
    sock* currentSock_ = nullptr;
    hlx::os::ui::Hwnd windowHandle_ = 0;
    sock sock_;
    PiCoMutex mutex_;
    // Guards userID_, userIDW_, scrambledPassword_, passwordSet_ and the sock's Kerberos flag against
    // the readers on other threads (copyCredentials); never held across anything else.
    mutable std::mutex credentialsLock_;
};
