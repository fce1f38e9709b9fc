// The security operations a system object forwards to its security object (the user's signon data,
// the check of a user ID and password, password changes, profile tokens), and the record of flows
// through which it runs them (comm/security_flows.h).
#include <atomic>
#include <string>

#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "comm/security_flows.h"
#include "os/ansi_text.h"
#include "platform/pi_string.h"
#include "platform/wiped_bytes.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"

using namespace hlx::comm::rc;

namespace {

// The security object's flows. The signon, password and token exchanges are the security object's
// own; until it offers them these answer 8999 and a forced validation marks the next signon.
uint32_t notOffered(PiSySec&) { return kUnexpected; }
void forceValidate(PiSySec& sec) { sec.setForceValidation(1); }
uint32_t notOfferedVerify(PiSySec&, const char16_t*, const char16_t*) { return kUnexpected; }
uint32_t notOfferedChange(PiSySec&, const char16_t*, const char16_t*, const char16_t*) { return kUnexpected; }
uint32_t notOfferedPrompt(PiSySec&, const char16_t*) { return kUnexpected; }
uint32_t notOfferedToken(PiSySec&, uint8_t, uint32_t, const uint8_t*, uint8_t*) { return kUnexpected; }

// The entries are matched to the members of SecurityFlows by position, so their order must follow
// its declaration.
constexpr hlx::comm::SecurityFlows kSecurityObject{&notOffered,       &forceValidate,    &notOfferedVerify,
                                                   &notOfferedChange, &notOfferedPrompt, &notOfferedToken};

// Holds only the address of the installed record, never a copy, and is never null: it starts with
// the defaults, and setSecurityFlows puts them back when given null.
std::atomic<const hlx::comm::SecurityFlows*> installedFlows{&kSecurityObject};

// A wide copy of a narrow text in the thread's ANSI code page, wiped when it ends; null stays null.
class WideText {
  public:
    // Whether a text was given is kept apart from the text itself, so that an empty text and a
    // null one stay different for the wide call.
    explicit WideText(const char* text) : given_(text != nullptr) {
        if (given_) text_ = hlx::os::ansiToWide(text);
    }
    // Not copyable, so the converted password is held by one object only, the one that wipes it.
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    // Runs on every way out of the calling method, exceptions included.
    ~WideText() { hlx::platform::wipeText(text_); }
    // The pointer is good only while this object lives, which is why the narrow forms keep their
    // conversions in locals until the wide call has returned.
    const char16_t* get() const { return given_ ? text_.c_str() : nullptr; }

  private:
    bool given_;
    std::u16string text_;
};

// Lets the trace say whether a password was passed without showing it. Only the pointer is tested,
// so an empty password counts as given.
const char* given(const void* password, const char* none, const char* some) {
    return password != nullptr ? some : none;
}

// A user ID for the trace ("(NULL)" for none).
std::string userIdText(const char16_t* userId) {
    return userId != nullptr ? PiWString(userId).toNarrow() : std::string("(NULL)");
}

}  // namespace

namespace hlx::comm {

// Returns the record installed before, so that a caller can put it back later; null reinstalls the
// defaults. The record is used in place and must outlive its installation, including calls on
// other threads that are still copying it. The release order lets those threads see its finished
// contents.
const SecurityFlows* setSecurityFlows(const SecurityFlows* flows) {
    return installedFlows.exchange(flows != nullptr ? flows : &kSecurityObject, std::memory_order_acq_rel);
}

// The reference leads to this thread's copy, which the next call on the same thread overwrites.
// Callers should pick their flow at once and not keep the reference.
const SecurityFlows& securityFlows() {
    // The installed record completed by the defaults, per thread so that no caller sees another's
    // half-written copy.
    thread_local SecurityFlows flows;
    // Copied afresh on each call, so a newly installed record counts from the next operation on
    // and no default filled in earlier is left behind.
    flows = *installedFlows.load(std::memory_order_acquire);
    // Each missing entry is filled in separately: a record that sets only signon still answers a
    // password check with kUnexpected.
    if (flows.signon == nullptr) flows.signon = kSecurityObject.signon;
    if (flows.forceValidate == nullptr) flows.forceValidate = kSecurityObject.forceValidate;
    if (flows.verifyUserIDPasswordW == nullptr) flows.verifyUserIDPasswordW = kSecurityObject.verifyUserIDPasswordW;
    if (flows.changePasswordW == nullptr) flows.changePasswordW = kSecurityObject.changePasswordW;
    if (flows.changePasswordPromptW == nullptr) flows.changePasswordPromptW = kSecurityObject.changePasswordPromptW;
    if (flows.generateProfileToken == nullptr) flows.generateProfileToken = kSecurityObject.generateProfileToken;
    return flows;
}

}  // namespace hlx::comm

// Converts both texts and leaves the tracing and the check to the wide form; null arguments arrive
// there as null.
uint32_t PiCoSystem::verifyUserIDPassword(const char* userId, const char* password) {
    const WideText wideUser(userId), widePassword(password);
    return verifyUserIDPasswordW(wideUser.get(), widePassword.get());
}

uint32_t PiCoSystem::verifyUserIDPasswordW(const char16_t* userId, const char16_t* password) {
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : verifyUserIDPassword called with uid=" << userIdText(userId)
                         << ", " << given(password, "NULL pwd", "non-NULL pwd") << std::endl;
    }
    const uint32_t rc = hlx::comm::securityFlows().verifyUserIDPasswordW(sec_, userId, password);
    // Only success empties the message list, so messages left by a failed check remain for the
    // caller to read.
    if (rc == 0) SvMessage::clearMessageList();
    return rc;
}

// All three converted texts, both passwords among them, are wiped when this returns, whatever the
// result.
uint32_t PiCoSystem::changePassword(const char* userId, const char* oldPassword, const char* newPassword) {
    const WideText wideUser(userId), wideOld(oldPassword), wideNew(newPassword);
    return changePasswordW(wideUser.get(), wideOld.get(), wideNew.get());
}

uint32_t PiCoSystem::changePasswordW(const char16_t* userId, const char16_t* oldPassword,
                                     const char16_t* newPassword) {
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : changePassword() called with uid=" << userIdText(userId)
                         << ", " << given(oldPassword, "NULL oldpwd", "non-NULL oldpwd") << ", "
                         << given(newPassword, "NULL newpwd", "non-NULL newpwd") << std::endl;
    }
    // The flow gets the arguments unchecked, nulls included, and its code goes back unchanged.
    const uint32_t rc = hlx::comm::securityFlows().changePasswordW(sec_, userId, oldPassword, newPassword);
    if (rc == 0) SvMessage::clearMessageList();
    return rc;
}

uint32_t PiCoSystem::changePasswordPrompt(const char* userId) {
    const WideText wideUser(userId);
    return changePasswordPromptW(wideUser.get());
}

uint32_t PiCoSystem::changePasswordPromptW(const char16_t* userId) {
    return hlx::comm::securityFlows().changePasswordPromptW(sec_, userId);
}

// Passes everything on unchecked, so what a null existingToken or token means is up to the
// installed flow.
uint32_t PiCoSystem::generateProfileToken(uint8_t type, uint32_t timeout, const uint8_t* existingToken,
                                          uint8_t* token) {
    return hlx::comm::securityFlows().generateProfileToken(sec_, type, timeout, existingToken, token);
}

// This and the queries below ask the security object directly and bypass the flows, so an
// installed record does not change their answers.
uint32_t PiCoSystem::getSignonDate(uint8_t date[8]) { return sec_.getSignonDate(date); }

uint32_t PiCoSystem::getPrevSignonDate(uint8_t date[8]) { return sec_.getPrevSignonDate(date); }

uint32_t PiCoSystem::getPasswordExpireDate(uint8_t date[8]) { return sec_.getPasswordExpireDate(date); }

uint32_t PiCoSystem::getFailedSignons(uint16_t* count) { return sec_.getFailedSignons(count); }

uint32_t PiCoSystem::getAdminTimeStamps(uint8_t profileUsage[8], uint8_t functionUsage[8],
                                        uint8_t functionHierarchy[8]) {
    return sec_.getAdminTimeStamps(profileUsage, functionUsage, functionHierarchy);
}

uint32_t PiCoSystem::getAppAdminInfo(uint8_t* record) { return sec_.getAppAdminInfo(record); }

uint32_t PiCoSystem::getAppAdminInfoW(uint8_t* record) { return sec_.getAppAdminInfoW(record); }
