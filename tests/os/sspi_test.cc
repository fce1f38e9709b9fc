// The security-package stand-in: what it refuses. Tickets from a real KDC are tested with their
// user, in tests/security/kerb_test.cc.
#include <gtest/gtest.h>

#include "os/module.h"
#include "os/sspi.h"

namespace {

namespace sspi = hlx::os::sspi;

// Goes the way a client does: load the module, resolve the init entry by name, call it for the
// table. Null comes back if either step fails, so callers assert on the result. The module handle
// is released before the table is used, so the table has to stay valid beyond this load.
sspi::FunctionTableA* table() {
    void* module = hlx::os::loadLibrary(sspi::kModuleName);
    if (module == nullptr) return nullptr;
    auto init = reinterpret_cast<sspi::InitSecurityInterfaceCall>(
        hlx::os::getProcAddress(module, sspi::kInitEntryName));
    sspi::FunctionTableA* functions = init != nullptr ? init() : nullptr;
    hlx::os::freeLibrary(module);
    return functions;
}

TEST(SecurityPackages, KerberosIsListedWithItsTokenSize) {
    sspi::FunctionTableA* functions = table();
    ASSERT_NE(functions, nullptr);
    uint32_t count = 0;
    sspi::SecPkgInfoA* packages = nullptr;
    ASSERT_EQ(functions->EnumerateSecurityPackagesA(&count, &packages), sspi::kOk);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(packages[0].name, "Kerberos");
    EXPECT_EQ(packages[0].maxToken, sspi::kKerberosMaxToken);
    // The list was allocated by the package code and goes back through its own release function.
    EXPECT_EQ(functions->FreeContextBuffer(packages), sspi::kOk);
}

TEST(SecurityPackages, RefusesWhatItDoesNotOffer) {
    sspi::FunctionTableA* functions = table();
    ASSERT_NE(functions, nullptr);
    sspi::SecHandle credentials;
    // Varies the three arguments under test and passes null for the other optional ones.
    auto acquire = [&](const char* package, uint32_t use, void* identity) {
        return functions->AcquireCredentialsHandleA(nullptr, package, use, nullptr, identity, nullptr,
                                                    nullptr, &credentials, nullptr);
    };
    EXPECT_EQ(acquire("NTLM", sspi::kCredentialsOutbound, nullptr), sspi::kPackageNotFound);
    // A missing package name is treated like an unknown one, with no default package.
    EXPECT_EQ(acquire(nullptr, sspi::kCredentialsOutbound, nullptr), sspi::kPackageNotFound);
    EXPECT_EQ(acquire("Kerberos", 1, nullptr), sspi::kUnsupportedFunction);
    sspi::AuthIdentityExA identity{};
    identity.version = 1;
    identity.flags = sspi::kIdentityAnsi;
    // The lower-case name passes, since the refusal concerns the identity and not the package;
    // names are therefore matched without regard to case.
    EXPECT_EQ(acquire("kerberos", sspi::kCredentialsOutbound, &identity), sspi::kUnknownCredentials);
    // With the version put right, the password is what remains to be refused.
    identity.version = sspi::kIdentityVersion;
    identity.password = "x";
    identity.passwordLength = 1;
    EXPECT_EQ(acquire("kerberos", sspi::kCredentialsOutbound, &identity), sspi::kUnknownCredentials);

    // Handles that name nothing, or an object of the other kind.
    sspi::SecHandle none{12345, 1};
    sspi::SecHandle context;
    uint8_t room[16];
    // A usable output buffer is supplied so that the handle is the one thing wrong with the first
    // call.
    sspi::SecBuffer token{sizeof room, sspi::kTokenBuffer, room};
    sspi::SecBufferDesc output{sspi::kBufferVersion, 1, &token};
    EXPECT_EQ(functions->InitializeSecurityContextA(&none, nullptr, "krbsvrtarvos/host", 0x803, 0,
                                                    sspi::kNativeDataRep, nullptr, 0, &context, &output,
                                                    nullptr, nullptr),
              sspi::kInvalidHandle);
    EXPECT_EQ(functions->FreeCredentialsHandle(&none), sspi::kInvalidHandle);
    EXPECT_EQ(functions->DeleteSecurityContext(&none), sspi::kInvalidHandle);
    EXPECT_EQ(functions->FreeCredentialsHandle(nullptr), sspi::kInvalidHandle);
    sspi::SecBufferDesc noToken{sspi::kBufferVersion, 0, nullptr};
    // The handle is as bad as before, yet the code is now kInvalidToken: the output buffers are
    // checked ahead of the handle.
    EXPECT_EQ(functions->InitializeSecurityContextA(&none, nullptr, "krbsvrtarvos/host", 0x803, 0,
                                                    sspi::kNativeDataRep, nullptr, 0, &context, &noToken,
                                                    nullptr, nullptr),
              sspi::kInvalidToken);
    // None of the refused calls may leave a handle behind.
    EXPECT_EQ(sspi::liveHandleCount(), 0u);
}

}  // namespace
