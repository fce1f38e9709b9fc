/*
 * Fetches a Kerberos service ticket for a host through the SSPI function table. The first request
 * loads the SSPI module, looks for the Kerberos package and remembers the answer, yes or no. A
 * ticket is then tried with the default credentials and, if an SSPI step fails, once more with the
 * cached Windows logon; only the second failure is mapped to a return code. The module and its
 * table are set up under lookupLock_ and published through available_, so a caller has to pass
 * isKerberosAvailable before it uses functions_.
 */
#include "security/kerb.h"

#include <cstring>
#include <optional>
#include <string>

#include "config/pi_co_comm_cfg.h"
#include "os/ascii_case.h"
#include "os/init_order.h"
#include "os/module.h"
#include "os/workstation_user.h"
#include "platform/pi_string.h"
#include "platform/return_codes.h"
#include "platform/wiped_bytes.h"
#include "security/signon_codes.h"
#include "service/trace_stream.h"

namespace sspi = hlx::os::sspi;

// The priority fixes the construction order among static objects, and destruction runs in reverse,
// which decides when the module is released at exit.
__attribute__((init_priority(hlx::init::kKerberosState))) kerb kerbInstance;

namespace {

constexpr uint32_t kBufferOverflow = hlx::rc::kBufferTooSmall;
using hlx::rc::kInvalidParameter;
using hlx::rc::kNullPointer;
constexpr uint32_t kClientCredentialsNotFound = hlx::signon::kRcClientCredentialsNotFound;
constexpr uint32_t kServiceTicketNotFound = hlx::signon::kRcServiceTicketNotFound;
constexpr uint32_t kServerCannotBeContacted = hlx::signon::kRcServerCannotBeContacted;
constexpr uint32_t kKerberosNotAvailable = hlx::signon::kRcKerberosNotAvailable;
constexpr uint32_t kUnsupportedFunction = hlx::signon::kRcUnsupportedFunction;
constexpr uint32_t kInternalError = hlx::signon::kRcUnexpected;
using hlx::rc::kInvalidHandle;

constexpr const char* kServicePrefix = "krbsvrtarvos/";
// The principal name's buffer, in characters with its terminator.
constexpr size_t kPrincipalCapacity = 512;
// Delegation and mutual authentication are requests; what was granted comes back in attributes,
// which getTicket traces.
constexpr uint32_t kRequestFlags = sspi::kDelegate | sspi::kMutualAuth | sspi::kConnection;

bool traceOn() {
    return dTraceSecurity.isActive();
}

// The explicit identity of the retry: the Windows logon of the password cache and the workstation's
// logon domain. The password is wiped when the object ends.
class LogonIdentity {
  public:
    // Collects the logon into members and points the SSPI record at them. An empty user, domain or
    // password is passed as a null pointer with length 0, and a failed domain lookup leaves the
    // domain empty in the same way.
    LogonIdentity() {
        PiCoCommCfg config;
        config.getWindowsLogon(user_, password_);
        std::u16string domain;
        if (hlx::os::workstationLogonDomain(&domain) == 0) domain_ = PiWString(domain).toNarrow();
        uint32_t userLength = static_cast<uint32_t>(std::strlen(user_));
        uint32_t passwordLength = static_cast<uint32_t>(std::strlen(password_));
        record_ = sspi::AuthIdentityExA{};
        record_.version = sspi::kIdentityVersion;
        record_.length = sspi::kIdentityRecordLength;
        record_.user = userLength > 0 ? user_ : nullptr;
        record_.userLength = userLength;
        record_.domain = domain_.empty() ? nullptr : domain_.c_str();
        record_.domainLength = static_cast<uint32_t>(domain_.size());
        record_.password = passwordLength > 0 ? password_ : nullptr;
        record_.passwordLength = passwordLength;
        // The ANSI flag has to match the char strings above; SSPI would otherwise read them as
        // UTF-16.
        record_.flags = sspi::kIdentityAnsi | sspi::kIdentityOnly;
        record_.packageList = sspi::kKerberosPackage;
        record_.packageListLength = static_cast<uint32_t>(std::strlen(sspi::kKerberosPackage));
    }
    ~LogonIdentity() { hlx::platform::wipe(password_, sizeof password_); }
    // record_ points into user_, password_ and domain_, so a copy would refer to another object's
    // memory and leave a second password around.
    LogonIdentity(const LogonIdentity&) = delete;
    LogonIdentity& operator=(const LogonIdentity&) = delete;

    sspi::AuthIdentityExA* record() { return &record_; }

    void trace() const {
        if (!traceOn()) return;
        dTraceSecurity << "kerb::AuthData: Domain\\User='" << domain_.c_str() << "\\" << user_ << "'"
                       << std::endl;
        dTraceSecurity << "kerb::AuthData: Password="
                       << (record_.password == nullptr ? "(NULL)" : "(not null)") << std::endl;
    }

  private:
    char user_[PiCoCommCfg::kUserNameCapacity] = {};
    char password_[PiCoCommCfg::kPasswordCapacity] = {};
    PiString domain_;
    sspi::AuthIdentityExA record_{};
};

struct StatusName {
    uint32_t status;
    const char* name;
    const char* clientName;
    uint32_t result;
};

// Several statuses share one result: 0x80090306, 0x8009030D and 0x8009030E all report that client
// credentials were not found.
constexpr StatusName kStatusNames[] = {
    {0x80090300, "sec_e_insufficient_memory", "hlx_buffer_overflow", kBufferOverflow},
    {0x80090301, "sec_e_invalid_handle", "hlx_invalid_handle", kInvalidHandle},
    {0x80090302, "sec_e_unsupported_function", "hlx_unsupported_function", kUnsupportedFunction},
    {0x80090303, "sec_e_target_unknown", "hlx_kerb_service_ticket_not_found", kServiceTicketNotFound},
    {0x80090304, "sec_e_internal_error", "hlx_intenal_error", kInternalError},
    {0x80090305, "sec_e_secpkg_not_found", "hlx_kerb_not_available", kKerberosNotAvailable},
    {0x80090306, "sec_e_not_owner", "hlx_kerb_client_credentials_not_found", kClientCredentialsNotFound},
    {0x8009030C, "sec_e_logon_denied", "hlx_kerb_service_ticket_not_found", kServiceTicketNotFound},
    {0x8009030D, "sec_e_unknown_credentials", "hlx_kerb_client_credentials_not_found",
     kClientCredentialsNotFound},
    {0x8009030E, "sec_e_no_credentials", "hlx_kerb_client_credentials_not_found", kClientCredentialsNotFound},
    {0x80090311, "sec_e_no_authenticating_authority", "hlx_kerb_server_cannot_be_contacted",
     kServerCannotBeContacted},
    {0x80090321, "sec_e_buffer_too_small", "hlx_buffer_overflow", kBufferOverflow},
};

}  // namespace

uint32_t mapSSPItoRC(int32_t status) {
    if (status == 0) return 0;
    for (const StatusName& entry : kStatusNames) {
        // SSPI failures are negative as int32_t, so the comparison is made unsigned: -2146893053
        // matches 0x80090303 and gives kServiceTicketNotFound.
        if (entry.status != static_cast<uint32_t>(status)) continue;
        if (traceOn())
            dTraceSecurity << "kerb::mapSSPItoRC: " << entry.name << " -> " << entry.clientName << std::endl;
        return entry.result;
    }
    if (traceOn())
        dTraceSecurity << "kerb::mapSSPItoRC: " << toHex(status) << " -> kerberos error" << std::endl;
    // A status outside the table is reported as missing client credentials.
    return kClientCredentialsNotFound;
}

kerb::~kerb() {
    releaseModule();
}

// Can run repeatedly, as moduleHeld_ lets the library be freed once per load. functions_ is
// cleared with it, because the table belongs to the module.
void kerb::releaseModule() {
    if (moduleHeld_) hlx::os::freeLibrary(module_.module());
    moduleHeld_ = false;
    module_ = PiCoLibrary();
    functions_ = nullptr;
}

// 0xFFFFFFFF means not looked up yet; 0 and 1 are final answers, returned without taking the lock.
uint32_t kerb::isKerberosAvailable() {
    uint32_t known = available_.load(std::memory_order_acquire);
    return known != 0xFFFFFFFF ? known : loadSSPI();
}

uint32_t kerb::loadSSPI() {
    std::lock_guard<std::mutex> guard(lookupLock_);
    // Checked again under the lock: another thread may have finished the lookup while this one
    // waited.
    uint32_t known = available_.load(std::memory_order_acquire);
    if (known != 0xFFFFFFFF) return known;
    // Published only when complete, so that no caller sees an answer before the lookup has one.
    uint32_t found = lookUp();
    // The release store pairs with the acquire load in isKerberosAvailable, so a thread that reads
    // 1 also sees functions_ and maxTokenSize_.
    available_.store(found, std::memory_order_release);
    return found;
}

// Runs under lookupLock_. A failure after loading releases the module, and the answer 0 is kept by
// loadSSPI, so the lookup is not repeated. On success the module stays loaded, since getTicket
// calls through its table.
uint32_t kerb::lookUp() {
    if (module_.LoadLibrary(sspi::kModuleName) != 0) return 0;
    moduleHeld_ = true;
    void* entry = nullptr;
    if (module_.GetProcAddress(sspi::kInitEntryName, &entry) != 0) {
        releaseModule();
        return 0;
    }
    functions_ = reinterpret_cast<sspi::InitSecurityInterfaceCall>(entry)();
    if (functions_ == nullptr) {
        if (traceOn())
            dTraceSecurity << "kerb::InitSecurityInterface() returned NULL for SSPI function table"
                           << std::endl;
        releaseModule();
        return 0;
    }
    uint32_t count = 0;
    sspi::SecPkgInfoA* packages = nullptr;
    sspi::SecurityStatus status = functions_->EnumerateSecurityPackagesA(&count, &packages);
    if (status != sspi::kOk) {
        if (traceOn())
            dTraceSecurity << "kerb::EnumerateSecurityPackages() failed rc=" << toHex(status) << std::endl;
        releaseModule();
        return 0;
    }
    uint32_t found = 0;
    for (uint32_t i = 0; packages != nullptr && i < count; ++i) {
        const char* name = packages[i].name;
        if (name == nullptr || !hlx::os::equalsIgnoringAsciiCase(name, sspi::kKerberosPackage)) continue;
        found = 1;
        maxTokenSize_ = packages[i].maxToken;
        if (traceOn()) {
            dTraceSecurity << "kerb::Kerberos security package found, max token size=" << maxTokenSize_
                           << std::endl;
        }
        break;
    }
    // The list must be freed before releaseModule, which clears the table this call goes through.
    if (packages != nullptr) functions_->FreeContextBuffer(packages);
    if (found == 0) releaseModule();
    return found;
}

uint32_t kerb::getKerberosTicket(const char* hostName, uint8_t* ticket, uint32_t* length) {
    return getTicket(hostName, ticket, length, false);
}

// On entry *length is the size of the ticket buffer, on success the size of the ticket; a failure
// leaves it unchanged, so the retry sees the full capacity again. The retry calls this method with
// shortTicket true and cannot repeat, which limits it to two attempts.
uint32_t kerb::getTicket(const char* hostName, uint8_t* ticket, uint32_t* length, bool shortTicket) {
    // Tested first, so missing Kerberos is reported even when an argument is null.
    if (isKerberosAvailable() == 0) return kKerberosNotAvailable;
    if (hostName == nullptr || ticket == nullptr || length == nullptr) return kNullPointer;
    std::string principal = std::string(kServicePrefix) + hostName;
    // The prefix has 13 characters, so a host name of up to 498 fits: 13 + 498 = 511, and the
    // terminator makes 512.
    if (principal.size() >= kPrincipalCapacity) {
        if (traceOn())
            dTraceSecurity << "kerb::host name too long for the service principal name" << std::endl;
        return kInvalidParameter;
    }
    // The host "SYS1" becomes "krbsvrtarvos/sys1".
    for (char& c : principal) c = hlx::os::asciiLower(c);

    // The retry names the cached Windows logon; the first attempt uses the default credentials.
    std::optional<LogonIdentity> identity;
    if (shortTicket) {
        if (traceOn()) {
            dTraceSecurity << "kerb::First attempt at kerberos failed. Retrying with short ticket. Ticket "
                              "reuse may fail."
                           << std::endl;
        }
        identity.emplace();
        identity->trace();
    }
    sspi::SecHandle credentials;
    sspi::TimeStamp expiry = 0;
    sspi::SecurityStatus status = functions_->AcquireCredentialsHandleA(
        nullptr, sspi::kKerberosPackage, sspi::kCredentialsOutbound, nullptr,
        identity ? identity->record() : nullptr, nullptr, nullptr, &credentials, &expiry);
    // The identity is needed only for the call above, so its password is wiped here, before the
    // next step and on either outcome.
    identity.reset();
    if (status != sspi::kOk) {
        if (traceOn())
            dTraceSecurity << "kerb::AcquireCredentialsHandle() failed rc=" << toHex(status) << std::endl;
        return shortTicket ? mapSSPItoRC(status) : getTicket(hostName, ticket, length, true);
    }
    if (traceOn()) dTraceSecurity << "kerb::AcquireCredentialsHandle() rc=0" << std::endl;

    // SSPI writes the token straight into the caller's buffer and updates token.size.
    sspi::SecBuffer token{*length, sspi::kTokenBuffer, ticket};
    sspi::SecBufferDesc output{sspi::kBufferVersion, 1, &token};
    if (traceOn()) dTraceSecurity << "kerb::Kerberos ticket buffer size (input)=" << *length << std::endl;
    if (traceOn()) dTraceSecurity << "kerb::ServicePrincipalName=" << principal << std::endl;
    sspi::SecHandle context;
    uint32_t attributes = 0;
    status = functions_->InitializeSecurityContextA(&credentials, nullptr, principal.c_str(), kRequestFlags,
                                                    0, sspi::kNativeDataRep, nullptr, 0, &context, &output,
                                                    &attributes, &expiry);
    // Freed before the status is examined, so that success, failure and retry alike release the
    // handle.
    functions_->FreeCredentialsHandle(&credentials);
    // kContinueNeeded is a normal result here, as mutual authentication expects an answer from the
    // server.
    if (status == sspi::kOk || status == sspi::kContinueNeeded) {
        // Only the first token is wanted: the context is not continued.
        functions_->DeleteSecurityContext(&context);
        *length = token.size;
        if (traceOn()) {
            dTraceSecurity << "kerb::InitializeSecurityContext() rc=0 ticketLen=" << *length
                           << " context=" << toHex(attributes) << std::endl;
        }
        return 0;
    }
    if (traceOn())
        dTraceSecurity << "kerb::InitializeSecurityContext() failed rc=" << toHex(status) << std::endl;
    return shortTicket ? mapSSPItoRC(status) : getTicket(hostName, ticket, length, true);
}
