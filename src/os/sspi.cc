/*
 * Answers a small SSPI function table by calling MIT GSSAPI. A caller gets in through the
 * registered module: resolveEntry gives initSecurityInterface, which gives gTable, whose entries
 * do the work. acquireCredentials turns a principal or an identity into a GSSAPI credential and
 * files it under an id; initializeContext looks that id up, produces the first token and files the
 * context in the same way. The two free calls take the object out of its map and release it. Both
 * maps share one mutex and one id counter.
 */
#include "os/sspi.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "os/ascii_case.h"
#include "os/builtin_module.h"
#include "os/fault_slot.h"
#include "os/init_order.h"

namespace hlx::os::sspi {

namespace {

// The kind goes into the upper half of a handle, so a credential handle passed to deleteContext is
// refused before its id is looked up.
constexpr uintptr_t kCredentialKind = 1;
constexpr uintptr_t kContextKind = 2;

// The slot is built on first use, so it exists even for a call made during static initialisation.
FaultSlot<Faults>& faultSlot() {
    static FaultSlot<Faults> slot;
    return slot;
}
Faults currentFaults() {
    return faultSlot().get();
}

// The live credentials and contexts by id; an id is never handed out twice.
struct Handles {
    // Guards the counter and both maps. Callers name a map without the lock, but only to pass a
    // reference; its contents are touched under the lock.
    std::mutex lock;
    uint32_t lastId = 0;
    std::map<uint32_t, gss_cred_id_t> credentials;
    std::map<uint32_t, gss_ctx_id_t> contexts;
};
Handles& handles() {
    static Handles table;
    return table;
}

// Files an object the caller owns and writes its id and kind into the handle; releasing it then
// falls to the free call for that kind. `map` must be one of the table's own, because the lock
// taken is the table's.
template <class Object>
void putHandle(std::map<uint32_t, Object>& map, Object object, uintptr_t kind, SecHandle* handle) {
    Handles& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    // Runs again only when the increment wraps to 0, so no object is filed under id 0.
    do {
        ++table.lastId;
    } while (table.lastId == 0);
    map.emplace(table.lastId, object);
    handle->lower = table.lastId;
    handle->upper = kind;
}

// The handle's object, removed from the map when `take`; false when the handle names none of this
// kind.
template <class Object>
bool lookUpHandle(std::map<uint32_t, Object>& map, const SecHandle* handle, uintptr_t kind, Object* object,
                  bool take) {
    // The range is checked before the id is narrowed: a lower half of 0x100000001 would otherwise
    // become 1 and match another object.
    if (handle == nullptr || handle->upper != kind || handle->lower > UINT32_MAX) return false;
    Handles& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = map.find(static_cast<uint32_t>(handle->lower));
    if (it == map.end()) return false;
    *object = it->second;
    // Finding and removing share one lock, so when two threads free the same handle only one gets
    // the object and the other gets false.
    if (take) map.erase(it);
    return true;
}

// Both acquire calls pass this one-element set, which limits the credential to the krb5 mechanism.
gss_OID_set_desc& kerberosMechanisms() {
    static gss_OID_set_desc set{1, const_cast<gss_OID>(gss_mech_krb5)};
    return set;
}

// The Windows status for a failed GSSAPI call: the Kerberos error beneath it where there is one.
SecurityStatus statusOf(OM_uint32 major, OM_uint32 minor, bool naming) {
    // The minor status is tried first because it is more specific than the major one. The cast
    // restores the sign: krb5 library errors are negative 32-bit numbers, while OM_uint32 is
    // unsigned.
    switch (static_cast<krb5_error_code>(minor)) {
        case KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN:
            return kTargetUnknown;
        case KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN:
            return kUnknownCredentials;
        // A wrong password can surface as failed preauthentication or as a reply that does not
        // decrypt, so both give the same result as a revoked client or an expired key.
        case KRB5KDC_ERR_PREAUTH_FAILED:
        case KRB5KRB_AP_ERR_BAD_INTEGRITY:
        case KRB5KDC_ERR_CLIENT_REVOKED:
        case KRB5KDC_ERR_KEY_EXP:
        case KRB5KDC_ERR_POLICY:
            return kLogonDenied;
        case KRB5_KDC_UNREACH:
        case KRB5_REALM_UNKNOWN:
        case KRB5_REALM_CANT_RESOLVE:
        case KRB5_CONFIG_NODEFREALM:
            return kNoAuthenticatingAuthority;
        case KRB5_FCC_NOFILE:
        case KRB5_CC_NOTFOUND:
        case KRB5_CC_END:
        case KRB5KRB_AP_ERR_TKT_EXPIRED:
        case KRB5_KT_NOTFOUND:
            return kNoCredentials;
        case ENOMEM:
            return kInsufficientMemory;
        default:
            break;
    }
    // Keeps only the routine-error field of `major`, so that calling errors and supplementary bits
    // do not upset the match.
    switch (GSS_ROUTINE_ERROR(major)) {
        case GSS_S_NO_CRED:
        case GSS_S_CREDENTIALS_EXPIRED:
        case GSS_S_DEFECTIVE_CREDENTIAL:
            return kNoCredentials;
        case GSS_S_BAD_NAME:
        case GSS_S_BAD_NAMETYPE:
            // `naming` is true in initializeContext, where the name at issue is the service's, and
            // false in acquireCredentials, where it is the user's.
            return naming ? kTargetUnknown : kUnknownCredentials;
        case GSS_S_BAD_MECH:
            return kPackageNotFound;
        default:
            return kInternalError;
    }
}

TimeStamp expiryOf(OM_uint32 seconds) {
    // GSS_C_INDEFINITE is the largest OM_uint32; added as seconds it would read as an expiry some
    // 136 years away.
    if (seconds == GSS_C_INDEFINITE) return INT64_MAX;
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    // At Unix time 0 with 3600 seconds left this gives (11644473600 + 3600) * 10000000 =
    // 116444772000000000. The sum is 64-bit because the first operand is cast.
    return (static_cast<int64_t>(std::time(nullptr)) + kSecondsFrom1601To1970 + seconds) * 10000000;
}

// The text is passed with its length and needs no terminator. The caller must release the name
// returned; on failure it gets GSS_C_NO_NAME, with both codes left for statusOf.
gss_name_t importPrincipal(std::string_view name, OM_uint32* major, OM_uint32* minor) {
    gss_buffer_desc text{name.size(), const_cast<char*>(name.data())};
    gss_name_t imported = GSS_C_NO_NAME;
    *major = gss_import_name(minor, &text, GSS_KRB5_NT_PRINCIPAL_NAME, &imported);
    return GSS_ERROR(*major) ? GSS_C_NO_NAME : imported;
}

// explicit_bzero is used because a plain memset just before the memory is freed may be optimised
// away.
void wipe(void* data, size_t length) {
    if (data != nullptr && length > 0) explicit_bzero(data, length);
}

SecurityStatus enumeratePackages(uint32_t* count, SecPkgInfoA** packages) {
    if (count == nullptr || packages == nullptr) return kInvalidParameter;
    *count = 0;
    *packages = nullptr;
    Faults fault = currentFaults();
    if (fault.enumerateStatus != 0) return fault.enumerateStatus;
    OM_uint32 minor = 0;
    gss_OID_set mechanisms = GSS_C_NO_OID_SET;
    OM_uint32 major = gss_indicate_mechs(&minor, &mechanisms);
    if (GSS_ERROR(major)) return statusOf(major, minor, false);
    int present = 0;
    gss_test_oid_set_member(&minor, const_cast<gss_OID>(gss_mech_krb5), mechanisms, &present);
    gss_release_oid_set(&minor, &mechanisms);
    // Without the krb5 mechanism the call still succeeds, with a count of 0 and a null list.
    if (!present) return kOk;
    // One block: the record, then its name and comment.
    std::string name = fault.packageName != nullptr ? fault.packageName : kKerberosPackage;
    static const char kComment[] = "Kerberos through MIT GSSAPI";
    // For the name "Kerberos" the texts add 9 + 28 = 37 bytes to the record, both terminators
    // included; sizeof already counts the comment's.
    size_t size = sizeof(SecPkgInfoA) + name.size() + 1 + sizeof kComment;
    // Zeroed, so `capabilities`, which is not set below, reads 0. It must come from the malloc
    // family because freeContextBuffer releases it with free.
    auto* block = static_cast<char*>(std::calloc(1, size));
    if (block == nullptr) return kInsufficientMemory;
    auto* info = reinterpret_cast<SecPkgInfoA*>(block);
    info->version = 1;
    info->rpcId = 16;  // RPC_C_AUTHN_GSS_KERBEROS
    info->maxToken = kKerberosMaxToken;
    info->name = block + sizeof(SecPkgInfoA);
    std::memcpy(info->name, name.c_str(), name.size() + 1);
    info->comment = info->name + name.size() + 1;
    std::memcpy(info->comment, kComment, sizeof kComment);
    *packages = info;
    *count = 1;
    return kOk;
}

// A user in the identity replaces `principal`. A password selects the password call; without one,
// existing credentials are sought for the name, or the default ones when the name is empty. The
// handle is written only on success.
SecurityStatus acquireCredentials(const char* principal, const char* package, uint32_t credentialUse,
                                  void* logonId, void* authData, void* getKey, void* /*getKeyArgument*/,
                                  SecHandle* credentials, TimeStamp* expiry) {
    if (credentials == nullptr) return kInvalidParameter;
    if (package == nullptr || !equalsIgnoringAsciiCase(package, kKerberosPackage)) return kPackageNotFound;
    if (credentialUse != kCredentialsOutbound || logonId != nullptr || getKey != nullptr)
        return kUnsupportedFunction;

    std::string name = principal != nullptr ? principal : "";
    std::string_view password;
    bool withPassword = false;
    if (authData != nullptr) {
        const auto* identity = static_cast<const AuthIdentityExA*>(authData);
        // The texts are read as single bytes below, so an identity not marked as ANSI is refused.
        if (identity->version != kIdentityVersion || (identity->flags & kIdentityAnsi) == 0)
            return kUnknownCredentials;
        if (identity->user != nullptr && identity->userLength > 0) {
            name.assign(identity->user, identity->userLength);
            // A user without a realm takes the domain's, in upper case as realms are written.
            if (name.find('@') == std::string::npos && identity->domain != nullptr &&
                identity->domainLength > 0) {
                name += '@';
                for (uint32_t i = 0; i < identity->domainLength; ++i) {
                    char c = identity->domain[i];
                    name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
                }
            }
        }
        // A null password means none was given; a non-null one of length 0 still takes the
        // password path. The view points into the caller's identity and makes no copy.
        if (identity->password != nullptr) {
            password = std::string_view(identity->password, identity->passwordLength);
            withPassword = true;
        }
    }

    OM_uint32 major = GSS_S_COMPLETE;
    OM_uint32 minor = 0;
    gss_name_t desired = GSS_C_NO_NAME;
    if (!name.empty()) {
        desired = importPrincipal(name, &major, &minor);
        if (desired == GSS_C_NO_NAME) return statusOf(major, minor, false);
    } else if (withPassword) {
        return kUnknownCredentials;  // a password needs the user it belongs to
    }
    gss_cred_id_t acquired = GSS_C_NO_CREDENTIAL;
    OM_uint32 lifetime = 0;
    if (withPassword) {
        // The library reads the password where it lies; it keeps no copy of it beyond the call.
        gss_buffer_desc secret{password.size(), const_cast<char*>(password.data())};
        major =
            gss_acquire_cred_with_password(&minor, desired, &secret, GSS_C_INDEFINITE, &kerberosMechanisms(),
                                           GSS_C_INITIATE, &acquired, nullptr, &lifetime);
    } else {
        major = gss_acquire_cred(&minor, desired, GSS_C_INDEFINITE, &kerberosMechanisms(), GSS_C_INITIATE,
                                 &acquired, nullptr, &lifetime);
    }
    OM_uint32 ignored = 0;
    // Clean-up calls write their minor status to `ignored`, so `minor` still holds the code that
    // statusOf needs.
    if (desired != GSS_C_NO_NAME) gss_release_name(&ignored, &desired);
    if (GSS_ERROR(major)) return statusOf(major, minor, false);
    // MIT acquires lazily: ask for the lifetime, which reads the cache, so that an empty or missing
    // cache fails here, as Windows reports credentials that are not there.
    if (!withPassword) {
        major = gss_inquire_cred(&minor, acquired, nullptr, &lifetime, nullptr, nullptr);
        if (GSS_ERROR(major)) {
            // No handle refers to the credential yet, so it has to be released here.
            gss_release_cred(&ignored, &acquired);
            return statusOf(major, minor, false);
        }
    }
    putHandle(handles().credentials, acquired, kCredentialKind, credentials);
    if (expiry != nullptr) *expiry = expiryOf(lifetime);
    return kOk;
}

SecurityStatus freeCredentials(SecHandle* credentials) {
    gss_cred_id_t held = GSS_C_NO_CREDENTIAL;
    // Taking the entry out first makes a second free of the same handle return kInvalidHandle
    // instead of releasing twice.
    if (!lookUpHandle(handles().credentials, credentials, kCredentialKind, &held, true))
        return kInvalidHandle;
    OM_uint32 minor = 0;
    gss_release_cred(&minor, &held);
    return kOk;
}

OM_uint32 gssFlagsOf(uint32_t requestFlags) {
    OM_uint32 flags = 0;
    // Windows delegates only to a service that the domain trusts for it: the policy form.
    if (requestFlags & kDelegate) flags |= GSS_C_DELEG_POLICY_FLAG;
    if (requestFlags & kMutualAuth) flags |= GSS_C_MUTUAL_FLAG;
    if (requestFlags & kReplayDetect) flags |= GSS_C_REPLAY_FLAG;
    if (requestFlags & kSequenceDetect) flags |= GSS_C_SEQUENCE_FLAG;
    if (requestFlags & kConfidentiality) flags |= GSS_C_CONF_FLAG;
    if (requestFlags & kIntegrity) flags |= GSS_C_INTEG_FLAG;
    return flags;
}

// Reports what GSSAPI granted, not what was asked. kConnection has no GSSAPI flag and is copied
// from the request: a request of 0x802 with mutual authentication not granted gives 0x800.
uint32_t attributesOf(OM_uint32 gssFlags, uint32_t requestFlags) {
    uint32_t attributes = requestFlags & kConnection;
    // The request sets the policy flag, but GSS_C_DELEG_FLAG is what tells whether delegation took
    // place.
    if (gssFlags & GSS_C_DELEG_FLAG) attributes |= kDelegate;
    if (gssFlags & GSS_C_MUTUAL_FLAG) attributes |= kMutualAuth;
    if (gssFlags & GSS_C_REPLAY_FLAG) attributes |= kReplayDetect;
    if (gssFlags & GSS_C_SEQUENCE_FLAG) attributes |= kSequenceDetect;
    if (gssFlags & GSS_C_CONF_FLAG) attributes |= kConfidentiality;
    if (gssFlags & GSS_C_INTEG_FLAG) attributes |= kIntegrity;
    return attributes;
}

SecurityStatus initializeContext(SecHandle* credentials, SecHandle* context, const char* targetName,
                                 uint32_t requestFlags, uint32_t /*reserved1*/, uint32_t /*dataRep*/,
                                 SecBufferDesc* input, uint32_t /*reserved2*/, SecHandle* newContext,
                                 SecBufferDesc* output, uint32_t* contextAttributes, TimeStamp* expiry) {
    if (context != nullptr || input != nullptr || (requestFlags & kAllocateMemory) != 0)
        return kUnsupportedFunction;
    if (newContext == nullptr || output == nullptr) return kInvalidParameter;
    SecBuffer* token = nullptr;
    if (output->buffers != nullptr) {
        for (uint32_t i = 0; i < output->count; ++i) {
            if (output->buffers[i].type == kTokenBuffer) {
                token = &output->buffers[i];
                break;
            }
        }
    }
    // Null data is accepted only with a size of 0; a token that is not empty then ends in
    // kBufferTooSmall.
    if (token == nullptr || (token->data == nullptr && token->size > 0)) return kInvalidToken;
    gss_cred_id_t held = GSS_C_NO_CREDENTIAL;
    // The credential stays in the table, so one credential can serve several contexts.
    if (!lookUpHandle(handles().credentials, credentials, kCredentialKind, &held, false))
        return kInvalidHandle;
    if (targetName == nullptr || targetName[0] == '\0') return kTargetUnknown;

    OM_uint32 major = GSS_S_COMPLETE;
    OM_uint32 minor = 0;
    gss_name_t target = importPrincipal(targetName, &major, &minor);
    if (target == GSS_C_NO_NAME) return statusOf(major, minor, true);
    gss_ctx_id_t made = GSS_C_NO_CONTEXT;
    gss_buffer_desc produced{0, nullptr};
    OM_uint32 gssFlags = 0;
    OM_uint32 lifetime = 0;
    major = gss_init_sec_context(&minor, held, &made, target, const_cast<gss_OID>(gss_mech_krb5),
                                 gssFlagsOf(requestFlags), GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS,
                                 GSS_C_NO_BUFFER, nullptr, &produced, &gssFlags, &lifetime);
    OM_uint32 ignored = 0;
    gss_release_name(&ignored, &target);
    SecurityStatus status = kOk;
    if (GSS_ERROR(major)) {
        status = statusOf(major, minor, true);
    } else if (produced.length > token->size) {
        // The caller's `size` is left as it was, so it does not tell the length needed.
        status = kBufferTooSmall;
    } else {
        if (produced.length > 0) std::memcpy(token->data, produced.value, produced.length);
        token->size = static_cast<uint32_t>(produced.length);
        // kContinueNeeded counts as success: the token is delivered and the context kept, as when
        // mutual authentication still awaits the service's reply.
        status = (major & GSS_S_CONTINUE_NEEDED) != 0 ? kContinueNeeded : kOk;
    }
    // The token may carry a delegated ticket: no copy stays behind.
    wipe(produced.value, produced.length);
    // Has to follow the wipe, since it frees the memory and clears `produced`.
    gss_release_buffer(&ignored, &produced);
    if (status != kOk && status != kContinueNeeded) {
        // A context can exist even on failure, for instance when its token did not fit; without a
        // handle nothing else could delete it.
        if (made != GSS_C_NO_CONTEXT) gss_delete_sec_context(&ignored, &made, GSS_C_NO_BUFFER);
        return status;
    }
    putHandle(handles().contexts, made, kContextKind, newContext);
    if (contextAttributes != nullptr) *contextAttributes = attributesOf(gssFlags, requestFlags);
    if (expiry != nullptr) *expiry = expiryOf(lifetime);
    return status;
}

SecurityStatus deleteContext(SecHandle* context) {
    gss_ctx_id_t held = GSS_C_NO_CONTEXT;
    if (!lookUpHandle(handles().contexts, context, kContextKind, &held, true)) return kInvalidHandle;
    OM_uint32 minor = 0;
    // GSS_C_NO_BUFFER means that no closing token for the peer is asked for.
    gss_delete_sec_context(&minor, &held, GSS_C_NO_BUFFER);
    return kOk;
}

// Meant for the block from enumeratePackages, whose record and texts go in this one free; null is
// accepted.
SecurityStatus freeContextBuffer(void* buffer) {
    std::free(buffer);
    return kOk;
}

// The entries are matched to FunctionTableA by position, so their order must follow its fields.
FunctionTableA gTable{
    1,
    enumeratePackages,
    acquireCredentials,
    freeCredentials,
    initializeContext,
    deleteContext,
    freeContextBuffer,
};

FunctionTableA* initSecurityInterface() {
    return currentFaults().tableMissing ? nullptr : &gTable;
}

bool modulePresent() {
    return !currentFaults().moduleMissing;
}

void* resolveEntry(const char* name) {
    // The entry name must match in case, unlike the package name in acquireCredentials.
    if (std::strcmp(name, kInitEntryName) != 0 || currentFaults().entryMissing) return nullptr;
    return reinterpret_cast<void*>(&initSecurityInterface);
}

// Built before, and destroyed after, every object that may hold a load of the module.
__attribute__((init_priority(hlx::init::kBuiltInModules)))
const BuiltInModule kModule(kModuleName, modulePresent, resolveEntry);

}  // namespace

// `packageName` is a bare pointer, so its text must outlive the calls that read it.
void setFaultsForTesting(const Faults& fault) {
    faultSlot().set(fault);
}

void clearFaultsForTesting() {
    setFaultsForTesting(Faults{});
}

// Both sizes are read under one lock, so the sum belongs to a single moment.
uint32_t liveHandleCount() {
    Handles& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    return static_cast<uint32_t>(table.credentials.size() + table.contexts.size());
}

}  // namespace hlx::os::sspi
