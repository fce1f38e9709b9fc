// The Security Support Provider Interface of "security.dll", as the library calls it (the ANSI
// function table), over MIT GSSAPI.
//
// The stand-in registers itself as the module "security.dll" (os/builtin_module.h): the code loads
// it by name and asks for "InitSecurityInterfaceA", which gives the function table. It offers one
// package, "Kerberos" (the krb5 mechanism of GSSAPI), and what a client needs of it: outbound
// credentials, either those of the default credential cache (KRB5CCNAME) or those of an explicit
// identity, and the first token of a client context for a service principal name "service/host"
// (a Kerberos principal name; without a realm, the default realm). Results are the Windows status
// codes below. Handles are 32-bit ids of live objects kept here, never addresses; each is freed by
// its free call. Tokens are copied into the caller's buffer and the library's own copy wiped.
//
// The MIT library reads its configuration and caches from the environment (KRB5_CONFIG,
// KRB5CCNAME, KRB5_CLIENT_KTNAME) at each call.
#pragma once

#include <cstdint>

namespace hlx::os::sspi {

using SecurityStatus = int32_t;

inline constexpr SecurityStatus kOk = 0;
inline constexpr SecurityStatus kContinueNeeded = 0x00090312;
inline constexpr SecurityStatus kInsufficientMemory = static_cast<int32_t>(0x80090300);
inline constexpr SecurityStatus kInvalidHandle = static_cast<int32_t>(0x80090301);
inline constexpr SecurityStatus kUnsupportedFunction = static_cast<int32_t>(0x80090302);
inline constexpr SecurityStatus kTargetUnknown = static_cast<int32_t>(0x80090303);
inline constexpr SecurityStatus kInternalError = static_cast<int32_t>(0x80090304);
inline constexpr SecurityStatus kPackageNotFound = static_cast<int32_t>(0x80090305);
inline constexpr SecurityStatus kNotOwner = static_cast<int32_t>(0x80090306);
inline constexpr SecurityStatus kInvalidToken = static_cast<int32_t>(0x80090308);
inline constexpr SecurityStatus kLogonDenied = static_cast<int32_t>(0x8009030C);
inline constexpr SecurityStatus kUnknownCredentials = static_cast<int32_t>(0x8009030D);
inline constexpr SecurityStatus kNoCredentials = static_cast<int32_t>(0x8009030E);
inline constexpr SecurityStatus kNoAuthenticatingAuthority = static_cast<int32_t>(0x80090311);
inline constexpr SecurityStatus kBufferTooSmall = static_cast<int32_t>(0x80090321);
inline constexpr SecurityStatus kInvalidParameter = static_cast<int32_t>(0x8009035D);

inline constexpr uint32_t kCredentialsOutbound = 2;    // SECPKG_CRED_OUTBOUND
inline constexpr uint32_t kTokenBuffer = 2;            // SECBUFFER_TOKEN
inline constexpr uint32_t kBufferVersion = 0;          // SECBUFFER_VERSION
inline constexpr uint32_t kNativeDataRep = 0x10;       // SECURITY_NATIVE_DREP
inline constexpr uint32_t kIdentityVersion = 0x200;    // SEC_WINNT_AUTH_IDENTITY_VERSION
inline constexpr uint32_t kIdentityRecordLength = 44;  // the record's size in the 32-bit interface
inline constexpr uint32_t kIdentityAnsi = 1;           // SEC_WINNT_AUTH_IDENTITY_ANSI
inline constexpr uint32_t kIdentityOnly = 8;           // SEC_WINNT_AUTH_IDENTITY_ONLY

// Request flags (ISC_REQ_*) and the same bits of the context attributes (ISC_RET_*).
inline constexpr uint32_t kDelegate = 0x1;
inline constexpr uint32_t kMutualAuth = 0x2;
inline constexpr uint32_t kReplayDetect = 0x4;
inline constexpr uint32_t kSequenceDetect = 0x8;
inline constexpr uint32_t kConfidentiality = 0x10;
inline constexpr uint32_t kAllocateMemory = 0x100;
inline constexpr uint32_t kConnection = 0x800;
inline constexpr uint32_t kIntegrity = 0x10000;

inline constexpr const char* kModuleName = "security.dll";
inline constexpr const char* kInitEntryName = "InitSecurityInterfaceA";
inline constexpr const char* kKerberosPackage = "Kerberos";
// The Kerberos package's maximum token size on current Windows.
inline constexpr uint32_t kKerberosMaxToken = 48000;

struct SecHandle {
    uintptr_t lower = 0;  // the object's id
    uintptr_t upper = 0;  // its kind
};

// 100-ns intervals since 1601 (a FILETIME), as a 64-bit count.
using TimeStamp = int64_t;

struct SecBuffer {
    uint32_t size;  // in: the room; out: the bytes written
    uint32_t type;
    void* data;
};

struct SecBufferDesc {
    uint32_t version;
    uint32_t count;
    SecBuffer* buffers;
};

struct SecPkgInfoA {
    uint32_t capabilities;
    uint16_t version;
    uint16_t rpcId;
    uint32_t maxToken;
    char* name;
    char* comment;
};

// SEC_WINNT_AUTH_IDENTITY_EXA. Lengths are in characters, without the terminator; a null text is
// none.
struct AuthIdentityExA {
    uint32_t version;
    uint32_t length;
    const char* user;
    uint32_t userLength;
    const char* domain;
    uint32_t domainLength;
    const char* password;
    uint32_t passwordLength;
    uint32_t flags;
    const char* packageList;
    uint32_t packageListLength;
};

// The entries of the ANSI function table that the library calls.
struct FunctionTableA {
    uint32_t version;
    // The installed packages, in one buffer that FreeContextBuffer releases.
    SecurityStatus (*EnumerateSecurityPackagesA)(uint32_t* count, SecPkgInfoA** packages);
    // `authData` is an AuthIdentityExA or null (the default credentials); `logonId`, `getKey` and
    // `getKeyArgument` must be null. Only outbound credentials are offered.
    SecurityStatus (*AcquireCredentialsHandleA)(const char* principal, const char* package,
                                                uint32_t credentialUse, void* logonId, void* authData,
                                                void* getKey, void* getKeyArgument, SecHandle* credentials,
                                                TimeStamp* expiry);
    SecurityStatus (*FreeCredentialsHandle)(SecHandle* credentials);
    // A new client context only (`context` and `input` null). The output holds one token buffer; a
    // token larger than its room gives kBufferTooSmall and no context.
    SecurityStatus (*InitializeSecurityContextA)(SecHandle* credentials, SecHandle* context,
                                                 const char* targetName, uint32_t requestFlags,
                                                 uint32_t reserved1, uint32_t dataRep, SecBufferDesc* input,
                                                 uint32_t reserved2, SecHandle* newContext,
                                                 SecBufferDesc* output, uint32_t* contextAttributes,
                                                 TimeStamp* expiry);
    SecurityStatus (*DeleteSecurityContext)(SecHandle* context);
    SecurityStatus (*FreeContextBuffer)(void* buffer);
};

using InitSecurityInterfaceCall = FunctionTableA* (*)();

// Faults for tests, applied to the next calls.
struct Faults {
    bool moduleMissing = false;          // "security.dll" cannot be loaded
    bool entryMissing = false;           // it has no "InitSecurityInterfaceA"
    bool tableMissing = false;           // "InitSecurityInterfaceA" returns null
    SecurityStatus enumerateStatus = 0;  // when not 0, the result of EnumerateSecurityPackagesA
    const char* packageName = nullptr;   // the name listed for the Kerberos package (null: "Kerberos")
};
void setFaultsForTesting(const Faults& faults);
void clearFaultsForTesting();

// The live credentials and contexts, for tests.
uint32_t liveHandleCount();

}  // namespace hlx::os::sspi
