/*
 * Obtains a key-database password, with the password cache of PiCoSslCfg as the link between the
 * steps. findKeyDbPassword tries the cached password, then the configured default, and then may
 * prompt through a temporary system object. That prompt goes by handle through
 * hlxCO_PromptSSLKeyDatabase to promptSslKeyDatabase, which picks the dialog loop, the Windows
 * logon or no action from the configured mode. An accepted password comes back through the cache
 * rather than as a result, so findKeyDbPassword reads the cache again afterwards.
 */
#include "comm/keydb/key_db_password.h"

#include <string>

#include "comm/pi_co_system.h"
#include "config/pi_co_comm_cfg.h"
#include "config/toolkit_install.h"
#include "os/ui_host.h"
#include "platform/message_box_provider.h"
#include "platform/return_codes.h"
#include "platform/wiped_bytes.h"
#include "security/gui_dialogs.h"
#include "service/call_frame.h"
#include "service/pi_nl_mri_dll.h"
#include "service/trace_stream.h"
#include "transport/pi_co_ssl_cfg.h"
#include "transport/ssl_toolkit_info.h"

namespace {

using hlx::os::ui::Hwnd;

// A toolkit code, not yet a result: TSQtoRC adds 20000, so 16 is returned as 20016, the value of
// kNoPasswordRc.
constexpr int32_t kNoPassword = 16;
constexpr uint32_t kWrongPassword = 20019;
constexpr uint32_t kNoPasswordRc = 20016;
constexpr uint32_t kCancelled = 8013;
constexpr uint32_t kNeverPrompt = 2;
constexpr uint32_t kBoxCaption = 1320;
constexpr uint32_t kBoxWrongPassword = 1157;
constexpr uint32_t kTextChars = 300;
constexpr uint32_t kSystemNameChars = 512;
constexpr uint32_t kRcTextBytes = 1024;
constexpr char kUpdateSystem[] = "#SSLUPDATE#";

// The explanation of the prompt by reason, 0 for a reason that has none.
uint32_t explanationOf(uint32_t reason) {
    // Zero doubles as the mark of an invalid reason, on which promptSslKeyDatabase gives up.
    // findKeyDbPassword passes 3 and so gets text 1356.
    switch (reason) {
        case 1: return 1317;
        case 2: return 1318;
        case 3: return 1356;
        default: return 0;
    }
}

std::string catalogueText(uint32_t number) {
    char text[kTextChars] = {};
    hlxMsgbDll.loadString(number, text, sizeof(text));
    return text;
}

// The box with the text of the code (hlxCO_RcToMsg) and the caption 1320.
void showCodeBox(uint32_t system, Hwnd window, uint32_t code) {
    char text[kRcTextBytes] = {};
    uint32_t length = sizeof(text);
    hlxCO_RcToMsg(system, code, text, &length);
    hlx::platform::productMessageBoxA(window, text, catalogueText(kBoxCaption).c_str(), hlx::os::ui::kMbOk);
}

// Stores a password that opens the file as the cached one: 0, else the test's code.
uint32_t cacheIfItOpens(const KeyMgmtLibrary& km, const char* file, const char* password) {
    // The cache is written after the test, so a rejected password does not replace the one held
    // there.
    uint32_t rc = 0;
    if (!km.passwordOpens(file, password, &rc)) return rc;
    PiCoSslCfg().setCachedKeyDbPassword(password);
    return 0;
}

uint32_t promptLoop(const KeyMgmtLibrary& km, uint32_t system, PiCoSystem& object, const char* file, Hwnd window,
                    uint32_t explanation) {
    const PiWString fileW = PiString(file).toWide();
    char16_t systemName[kSystemNameChars] = {};
    uint32_t size = sizeof(systemName);
    hlxCO_GetSystemNameW(system, systemName, &size);
    (void)object;
    for (;;) {
        // The buffer belongs to one attempt, so a rejected password is not carried into the next
        // dialog. Its size is in bytes, two for each char16_t.
        hlx::platform::WipedBytes<PiCoCommCfg::kPasswordCapacity * sizeof(char16_t)> buffer;
        char16_t* password = reinterpret_cast<char16_t*>(buffer.bytes);
        const uint32_t dialog =
            hlx::security::gui::sslPwdDialogW(window, systemName, fileW.c_str(), password, explanation);
        if (dialog == kCancelled) return kCancelled;
        PiString narrow = PiWString(password).toNarrow();
        const uint32_t rc = cacheIfItOpens(km, file, narrow.c_str());
        // Wiped before any message box opens, since a box can stay up for as long as the user
        // likes.
        hlx::platform::wipeText(narrow);
        if (rc == 0) return 0;
        // Toolkit code 19 arrives as 20019 and leads to the retry box; a code such as 20005 is
        // shown and returned at once.
        if (rc != kNoPasswordRc && rc != kWrongPassword) {
            showCodeBox(system, window, rc);
            return rc;
        }
        const int32_t answer = hlx::platform::productMessageBoxA(window, catalogueText(kBoxWrongPassword).c_str(),
                                                                 catalogueText(kBoxCaption).c_str(),
                                                                 hlx::os::ui::kMbRetryCancel);
        // Only Retry asks again: a box that cannot be shown ends the prompt as Cancel does.
        if (answer != hlx::os::ui::kIdRetry) return kCancelled;
    }
}

uint32_t promptSslKeyDatabase(uint32_t system, uint32_t reason) {
    char file[hlx::transport::kKeyDatabaseChars] = {};
    // Passwords are tested against the configured key database, because the caller passes just a
    // system handle and a reason.
    if (uint32_t rc = hlxCO_GetSSLKeyDatabaseA(file, nullptr, nullptr)) return rc;
    PiCoSystem* object = nullptr;
    if (uint32_t rc = PiCoSystem::getObject(system, &object)) return rc;
    // Gives the object back on every return below. It is set up after getObject has succeeded, so
    // a failed lookup releases nothing.
    struct Release {
        PiCoSystem* object;
        ~Release() { PiCoSystem::releaseObject(object); }
    } release{object};
    uint32_t promptMode = 0;
    uint32_t window = 0;
    hlxCO_GetPromptMode(system, &promptMode);
    hlxCO_GetWindowHandle(system, &window);
    const uint32_t explanation = explanationOf(reason);
    // Checked before loadKeyMgmt, so an invalid reason does not load the library.
    if (explanation == 0) return hlx::rc::kInvalidParameter;
    KeyMgmtLibrary km;
    if (uint32_t rc = loadKeyMgmt(km)) return rc;

    PiCoSslCfg config;
    PiString cached;
    // Just the presence of a cached password matters for the choice below, so the value itself is
    // wiped at once.
    const bool haveCached = config.getCachedKeyDbPassword(cached);
    hlx::platform::wipeText(cached);
    const uint32_t mode = config.getKDBPromptMode();
    if (mode == PiCoSslCfg::kPromptAlways || (mode == PiCoSslCfg::kPromptWhenNotCached && !haveCached)) {
        // Replaces the cached password before asking, so a cancelled prompt does not leave the
        // earlier one in place.
        config.setCachedKeyDbPassword(PiString());
        if (promptMode == kNeverPrompt) return TSQtoRC(kNoPassword, "promptsslkdb");
        return promptLoop(km, system, *object, file, window, explanation);
    }
    // The logon password gets a single test and no retry. If it opens the file it is cached like a
    // typed one; a missing or empty one gives 20016 without a test.
    if (mode == PiCoSslCfg::kPromptUseWindowsLogon && !haveCached) {
        char user[PiCoCommCfg::kPasswordCapacity] = {};
        hlx::platform::WipedBytes<PiCoCommCfg::kPasswordCapacity> logon;
        char* password = reinterpret_cast<char*>(logon.bytes);
        if (PiCoCommCfg().getWindowsLogon(user, password) != 0 || password[0] == '\0') return kNoPasswordRc;
        const uint32_t rc = cacheIfItOpens(km, file, password);
        if (rc != 0 && promptMode != kNeverPrompt) showCodeBox(system, window, rc);
        return rc;
    }
    // Reached when a password is cached already or the mode is none of those above; 0 here does
    // not mean that a password was tested.
    return 0;
}

}  // namespace

uint32_t findKeyDbPassword(const KeyMgmtLibrary& km, const char* file, Hwnd window, bool prompting,
                           PiString& password) {
    PiCoSslCfg config;
    uint32_t rc = 0;
    // A cached password that fails the test is no error: its code is dropped and the default is
    // tried next.
    if (config.getCachedKeyDbPassword(password) && km.passwordOpens(file, password.c_str(), &rc)) {
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "Used cached ssl pwd" << std::endl;
        return 0;
    }
    hlx::platform::wipeText(password);
    if (hlx::config::defaultKeyDbPassword(password) && km.passwordOpens(file, password.c_str(), &rc)) {
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "Used default ssl pwd" << std::endl;
        return 0;
    }
    hlx::platform::wipeText(password);
    // Starts afresh, so the failure returns below do not hand a rejected password to the caller.
    password = PiString();
    PiCoSystem* object = nullptr;
    if ((rc = PiCoSystem::create(&object, kUpdateSystem, nullptr)) != 0) return rc;
    struct Destroy {
        PiCoSystem* object;
        ~Destroy() { PiCoSystem::destroy(object); }
    } destroy{object};
    // Window and prompt mode are set before the prompt, which asks for both through the handle.
    // Mode 0 differs from kNeverPrompt, so dialogs are allowed.
    object->setWindowHandle(window);
    object->setPromptMode(0);
    if (prompting) {
        uint32_t handle = 0;
        PiCoSystem::getHandle(object, &handle);
        if ((rc = hlxCO_PromptSSLKeyDatabase(handle, 3)) != 0) return rc;
    }
    // The prompt call returns just a code, so the password is fetched from the cache; if there is
    // none, the result is 20016.
    if (!config.getCachedKeyDbPassword(password)) return TSQtoRC(kNoPassword, "getkdbpwd");
    return 0;
}

extern "C" uint32_t hlxCO_PromptSSLKeyDatabase(uint32_t system, uint32_t reason) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_PromptSSLKeyDatabase");
    return traced(frame, [&] { return promptSslKeyDatabase(system, reason); });
}
