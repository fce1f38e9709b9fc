// Kerberos service tickets: the package lookup, the status mapping, and tickets from a real KDC on
// loopback, checked on the acceptor side with the service's keytab.
#include <gtest/gtest.h>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "config/pi_co_comm_cfg.h"
#include "os/builtin_module.h"
#include "os/module.h"
#include "os/process_identity.h"
#include "os/sspi.h"
#include "platform/trace_capture.h"
#include "security/kerb.h"
#include "support/hex_bytes.h"
#include "support/kerberos_realm.h"
#include "support/test_root.h"

namespace {

namespace sspi = hlx::os::sspi;
using hlx::test::KerberosRealm;

// Runs the ticket class against a security package whose faults can be switched on, and later
// against a real KDC. The first tests need no realm: they cover the status mapping, the package
// lookup with its module reference, and the argument checks. The KerberosKdc tests start a realm,
// request a ticket and hand it to accept, which plays the service and tells whose ticket it is and
// for which principal. Trace records serve as evidence throughout, and this function counts those
// that contain a text, so that a line written twice is noticed as well as a missing one.
size_t countContaining(const std::vector<std::string>& records, const std::string& text) {
    return static_cast<size_t>(std::count_if(records.begin(), records.end(), [&](const std::string& r) {
        return r.find(text) != std::string::npos;
    }));
}

// Clears the stand-in's faults when the test ends.
struct FaultScope {
    // The faults are set through a free function and hold beyond the object under test. They must
    // be in place before a kerb is first asked, because it keeps its first answer.
    explicit FaultScope(const sspi::Faults& faults) { sspi::setFaultsForTesting(faults); }
    ~FaultScope() { sspi::clearFaultsForTesting(); }
};

// Statuses outside the named ones, including the positive 1, fall back to 8051, and their trace
// line shows the number in hex without leading zeros: 0x00090312 appears as 0x90312.
TEST(Kerberos, StatusesMapToTheLibraryCodesWithTheirTraceNames) {
    struct Case {
        uint32_t status;
        uint32_t code;
        const char* trace;
    };
    const Case cases[] = {
        {0x80090300, 111, "sec_e_insufficient_memory -> hlx_buffer_overflow"},
        {0x80090301, 6, "sec_e_invalid_handle -> hlx_invalid_handle"},
        {0x80090302, 8998, "sec_e_unsupported_function -> hlx_unsupported_function"},
        {0x80090303, 8052, "sec_e_target_unknown -> hlx_kerb_service_ticket_not_found"},
        {0x80090304, 8999, "sec_e_internal_error -> hlx_intenal_error"},
        {0x80090305, 8055, "sec_e_secpkg_not_found -> hlx_kerb_not_available"},
        {0x80090306, 8051, "sec_e_not_owner -> hlx_kerb_client_credentials_not_found"},
        {0x8009030C, 8052, "sec_e_logon_denied -> hlx_kerb_service_ticket_not_found"},
        {0x8009030D, 8051, "sec_e_unknown_credentials -> hlx_kerb_client_credentials_not_found"},
        {0x8009030E, 8051, "sec_e_no_credentials -> hlx_kerb_client_credentials_not_found"},
        {0x80090311, 8053, "sec_e_no_authenticating_authority -> hlx_kerb_server_cannot_be_contacted"},
        {0x80090321, 111, "sec_e_buffer_too_small -> hlx_buffer_overflow"},
        {0x80090308, 8051, "0x80090308 -> kerberos error"},
        {0x00090312, 8051, "0x90312 -> kerberos error"},
        {0x00000001, 8051, "0x1 -> kerberos error"},
    };
    for (const Case& c : cases) {
        // A new capture for each row, so that the count of one line refers to this call alone.
        hlx::test::TraceCapture capture;
        // The failing statuses have their top bit set and are negative as the signed type that the
        // function takes, so the table holds them unsigned and converts here.
        EXPECT_EQ(mapSSPItoRC(static_cast<int32_t>(c.status)), c.code) << std::hex << c.status;
        std::vector<std::string> lines = capture.of("Security");
        ASSERT_EQ(lines.size(), 1u) << std::hex << c.status;
        EXPECT_NE(lines[0].find(std::string("kerb::mapSSPItoRC: ") + c.trace), std::string::npos) << lines[0];
    }
    hlx::test::TraceCapture capture;
    // Success maps to 0 and leaves no trace line.
    EXPECT_EQ(mapSSPItoRC(0), 0u);
    EXPECT_TRUE(capture.of("Security").empty());
}

// Each row breaks the lookup at a different step. The outcome is the same for all: not available,
// 8055 for a ticket request, and no reference to the module left behind.
TEST(Kerberos, WithoutThePackageNoTicketIsOfferedAndTheModuleIsNotHeld) {
    struct Case {
        const char* name;
        sspi::Faults faults;
        const char* trace;  // the line the lookup writes, or null
    };
    // The rows follow the lookup: loading the module, finding its entry, getting the function
    // table, listing the packages, matching the name. Kerberos5 in the last row shows that the
    // whole name is compared and not just its beginning.
    const Case cases[] = {
        {"no module", {true, false, false, 0, nullptr}, nullptr},
        {"no entry", {false, true, false, 0, nullptr}, nullptr},
        {"no table",
         {false, false, true, 0, nullptr},
         "kerb::InitSecurityInterface() returned NULL for SSPI function table"},
        {"no package list",
         {false, false, false, static_cast<int32_t>(0x80090300), nullptr},
         "kerb::EnumerateSecurityPackages() failed rc=0x80090300"},
        {"another package", {false, false, false, 0, "Kerberos5"}, nullptr},
    };
    for (const Case& c : cases) {
        FaultScope faults(c.faults);
        hlx::test::TraceCapture capture;
        kerb tickets;
        EXPECT_EQ(tickets.isKerberosAvailable(), 0u) << c.name;
        uint8_t ticket[64];
        uint32_t length = sizeof ticket;
        EXPECT_EQ(tickets.getKerberosTicket("sysa.example.com", ticket, &length), 8055u) << c.name;
        // A refused request leaves the caller's length as it was, so it still states the room of
        // the buffer.
        EXPECT_EQ(length, sizeof ticket) << c.name;
        // The object is still alive here, so a lookup that fails after loading the module has to
        // release it at once and not in the destructor.
        EXPECT_EQ(hlx::os::builtInModuleLoadCount(sspi::kModuleName), 0) << c.name;
        std::vector<std::string> lines = capture.of("Security");
        // A row without a trace text does not demand silence; it is only checked for the absence
        // of the success line.
        if (c.trace != nullptr) {
            EXPECT_EQ(countContaining(lines, c.trace), 1u) << c.name;
        }
        EXPECT_EQ(countContaining(lines, "package found"), 0u) << c.name;
        // The answer stands: the package appearing later changes nothing for this object.
        sspi::clearFaultsForTesting();
        // The faults are gone by now, so a fresh lookup would succeed. The 0 therefore comes from
        // the remembered answer.
        EXPECT_EQ(tickets.isKerberosAvailable(), 0u) << c.name;
    }
}

// No fault is switched on except the package name in capitals, so the lookup runs to its end. The
// inner block ends the object before the last check.
TEST(Kerberos, ThePackageIsFoundWithoutRegardToCaseAndItsModuleHeldUntilTheObjectEnds) {
    FaultScope faults({false, false, false, 0, "KERBEROS"});
    hlx::test::TraceCapture capture;
    {
        kerb tickets;
        EXPECT_EQ(tickets.isKerberosAvailable(), 1u);
        EXPECT_EQ(hlx::os::builtInModuleLoadCount(sspi::kModuleName), 1);
        std::vector<std::string> lines = capture.of("Security");
        EXPECT_EQ(countContaining(lines, "kerb::Kerberos security package found, max token size=48000"), 1u);
        // Asked again, it does not look again.
        EXPECT_EQ(tickets.loadSSPI(), 1u);
        // A second lookup would write its success line again, so an unchanged number of records
        // shows that none took place.
        EXPECT_EQ(capture.of("Security").size(), lines.size());
        EXPECT_EQ(hlx::os::builtInModuleLoadCount(sspi::kModuleName), 1);
    }
    // Read after the inner block, when the destructor has given back the one reference.
    EXPECT_EQ(hlx::os::builtInModuleLoadCount(sspi::kModuleName), 0);
}

// Only the first question of an object can race, so each round builds a new one. Twenty rounds
// give an unlucky order of the threads more chances to show.
TEST(Kerberos, ConcurrentFirstQuestionsShareOneLookupAndNoneSeesAFalseAnswer) {
    for (int round = 0; round < 20; ++round) {
        kerb tickets;
        // 99 is neither of the two answers, so a slot that no thread wrote would be noticed. Each
        // thread writes only its own element, and the answers are read after all joins, so the
        // vector needs no lock.
        std::vector<uint32_t> answers(8, 99);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < answers.size(); ++i) {
            threads.emplace_back([&, i] { answers[i] = tickets.isKerberosAvailable(); });
        }
        for (std::thread& t : threads) t.join();
        for (uint32_t answer : answers) EXPECT_EQ(answer, 1u);
        // Eight askers share one reference to the module. The object of the round before has been
        // destroyed by now and does not add to the count.
        EXPECT_EQ(hlx::os::builtInModuleLoadCount(sspi::kModuleName), 1);
    }
}

// Null arguments give 4014, while a host name that is too long gives 87.
TEST(Kerberos, BadArgumentsAreRefusedBeforeThePackageIsAsked) {
    kerb tickets;
    uint8_t ticket[16];
    uint32_t length = sizeof ticket;
    EXPECT_EQ(tickets.getKerberosTicket(nullptr, ticket, &length), 4014u);
    EXPECT_EQ(tickets.getKerberosTicket("host", nullptr, &length), 4014u);
    EXPECT_EQ(tickets.getKerberosTicket("host", ticket, nullptr), 4014u);
    // The prefix and the host name must fit 512 characters with the terminator.
    hlx::test::TraceCapture capture;
    // The prefix krbsvrtarvos/ has 13 characters, so 499 more make 512 and leave no place for the
    // terminator. A name of 498 characters would be the longest to fit.
    EXPECT_EQ(tickets.getKerberosTicket(std::string(499, 'h').c_str(), ticket, &length), 87u);
    // The trace has no line for acquiring credentials, which shows that the length is checked
    // before the package is used.
    EXPECT_EQ(countContaining(capture.of("Security"), "AcquireCredentialsHandle"), 0u);
    EXPECT_EQ(length, sizeof ticket);
}

// What the service sees of a token, through the service's keytab.
struct Accepted {
    // Starts as a failure, with empty names and no flags, so a token that is refused cannot be
    // taken for an accepted one.
    OM_uint32 major = GSS_S_FAILURE;
    std::string client;
    std::string service;
    OM_uint32 flags = 0;
};

// The GSSAPI library allocates the text, so it is copied into a string and then released. A
// failure gives an empty string, which matches no expected principal.
std::string displayName(gss_name_t name) {
    OM_uint32 minor = 0;
    gss_buffer_desc text{0, nullptr};
    if (GSS_ERROR(gss_display_name(&minor, name, &text, nullptr))) return "";
    std::string out(static_cast<const char*>(text.value), text.length);
    gss_release_buffer(&minor, &text);
    return out;
}

// Plays the service for one token: acquires acceptor credentials from the given keytab, accepts
// the context and reads out who asked and for whom. The keytab is named in a credential store
// passed to the call, so no environment variable has to be changed between tests.
Accepted accept(const std::string& keytab, const uint8_t* token, uint32_t length) {
    Accepted result;
    OM_uint32 minor = 0;
    gss_key_value_element_desc element{"keytab", keytab.c_str()};
    gss_key_value_set_desc store{1, &element};
    gss_OID_set_desc mechanisms{1, const_cast<gss_OID>(gss_mech_krb5)};
    gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
    result.major = gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms, GSS_C_ACCEPT,
                                         &store, &credentials, nullptr, nullptr);
    if (GSS_ERROR(result.major)) return result;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    gss_buffer_desc input{length, const_cast<uint8_t*>(token)};
    gss_buffer_desc reply{0, nullptr};
    gss_name_t client = GSS_C_NO_NAME;
    gss_cred_id_t delegated = GSS_C_NO_CREDENTIAL;
    result.major = gss_accept_sec_context(&minor, &context, credentials, &input, GSS_C_NO_CHANNEL_BINDINGS,
                                          &client, nullptr, &reply, &result.flags, nullptr, &delegated);
    // GSS_ERROR looks at the error bits only, so a context that still needs another step would
    // pass as well. A test that requires completion compares major with GSS_S_COMPLETE.
    if (!GSS_ERROR(result.major)) {
        result.client = displayName(client);
        gss_name_t service = GSS_C_NO_NAME;
        // The fourth argument returns the acceptor's name, that is, the principal the ticket was
        // issued for.
        gss_inquire_context(&minor, context, nullptr, &service, nullptr, nullptr, nullptr, nullptr, nullptr);
        result.service = displayName(service);
        gss_release_name(&minor, &service);
    }
    // Runs after a refusal too. The handles start out as the GSSAPI's empty values, which the
    // release calls accept, so no separate path for failure is needed.
    gss_release_name(&minor, &client);
    gss_release_cred(&minor, &delegated);
    gss_release_buffer(&minor, &reply);
    gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    gss_release_cred(&minor, &credentials);
    return result;
}

constexpr const char* kUser = "alice";
constexpr const char* kHost = "sysa.example.com";
// The trace check of the ticket test spells this size out as 131072, so the two have to change
// together.
constexpr uint32_t kRoom = 131072;

// A realm with the user alice (keytab), the service principal of the host (keytab) and the
// process's own user with a generated password, stored as the cached Windows logon when asked.
class KerberosKdc : public hlx::test::TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        std::string missing = KerberosRealm::missingTools();
        if (!missing.empty()) GTEST_SKIP() << "the Kerberos KDC programs are not installed: " << missing;
    }

    // Starts a realm: with a ticket-granting ticket for alice when `signedOn`, with the Windows logon
    // of the process's user cached when `logonCached`.
    void startRealm(KerberosRealm& realm, bool signedOn, bool logonCached) {
        // ASSERT_TRUE can only be used in a function that returns void, so the realm is filled in
        // through a reference and not returned.
        std::string why;
        ASSERT_TRUE(realm.start(&why)) << why;
        ASSERT_TRUE(realm.addWithKeytab(kUser, realm.path("user.keytab"), &why)) << why;
        ASSERT_TRUE(realm.addWithKeytab(std::string("krbsvrtarvos/") + kHost, serviceKeytab(realm), &why))
            << why;
        logonUser_ = hlx::os::currentUserName();
        // Random for each realm, so finding this text in a trace record can only mean that the
        // password was written there.
        logonPassword_ = KerberosRealm::randomText(12);
        ASSERT_TRUE(realm.addWithPassword(logonUser_, logonPassword_, &why)) << why;
        if (signedOn) {
            ASSERT_TRUE(realm.kinit(kUser, realm.path("user.keytab"), &why)) << why;
        }
        if (logonCached) {
            // The logon belongs to the process's user and the ticket-granting ticket to alice. The
            // client name in an accepted ticket thus reveals which of the two credentials was
            // used.
            PiCoCommCfg config;
            ASSERT_EQ(config.setWindowsLogon(logonUser_.c_str(), logonPassword_.c_str()), 0u);
        }
    }

    static std::string serviceKeytab(const KerberosRealm& realm) { return realm.path("service.keytab"); }

    std::string logonUser_;
    std::string logonPassword_;
};

TEST_F(KerberosKdc, TicketForTheHostsServicePrincipalIsAcceptedWithTheServiceKeytab) {
    KerberosRealm realm;
    startRealm(realm, true, false);
    hlx::test::TraceCapture capture;
    kerb tickets;
    // Eight bytes more than the stated room, all 0xEE. The first byte after the token must still
    // hold that value, which shows that nothing is written past the reported length.
    std::vector<uint8_t> ticket(kRoom + 8, 0xEE);
    uint32_t length = kRoom;
    // The host is given in mixed case, while the realm knows only the lower-case principal. The
    // request succeeds because the name is lowered first, as the traced principal confirms.
    ASSERT_EQ(tickets.getKerberosTicket("SYSA.Example.COM", ticket.data(), &length), 0u);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, kRoom);
    EXPECT_EQ(ticket[length], 0xEE);
    EXPECT_EQ(ticket[0], 0x60);  // the GSSAPI initial-context token

    Accepted seen = accept(serviceKeytab(realm), ticket.data(), length);
    ASSERT_FALSE(GSS_ERROR(seen.major)) << std::hex << seen.major;
    EXPECT_EQ(seen.client, std::string(kUser) + "@" + KerberosRealm::kRealm);
    EXPECT_EQ(seen.service, std::string("krbsvrtarvos/") + kHost + "@" + KerberosRealm::kRealm);
    // The ticket asks for mutual authentication, but carries no delegation, since this service is
    // not marked for it in the realm.
    EXPECT_TRUE(seen.flags & GSS_C_MUTUAL_FLAG);
    EXPECT_FALSE(seen.flags & GSS_C_DELEG_FLAG);

    std::vector<std::string> lines = capture.of("Security");
    EXPECT_EQ(countContaining(lines, "kerb::ServicePrincipalName=krbsvrtarvos/sysa.example.com"), 1u);
    EXPECT_EQ(countContaining(lines, "kerb::Kerberos ticket buffer size (input)=131072"), 1u);
    EXPECT_EQ(countContaining(lines, "kerb::AcquireCredentialsHandle() rc=0"), 1u);
    EXPECT_EQ(countContaining(lines, "kerb::InitializeSecurityContext() rc=0 ticketLen=" +
                                         std::to_string(length) + " context=0x"),
              1u);
    // A success at the first attempt must not go through the retry with the cached logon.
    EXPECT_EQ(countContaining(lines, "First attempt"), 0u);
    // The last 16 bytes of the token in hex must not appear in any record: the trace may state a
    // ticket's length but not its content.
    EXPECT_EQ(countContaining(lines, hlx::test::toHex(ticket.data() + length - 16, 16)), 0u);
    // Each request frees its credentials and its context.
    EXPECT_EQ(sspi::liveHandleCount(), 0u);
}

TEST_F(KerberosKdc, ATicketDelegatesOnlyToAServiceThatTheRealmTrustsForDelegation) {
    KerberosRealm realm;
    startRealm(realm, true, false);
    std::string why;
    const std::string trusted = "krbsvrtarvos/sysb.example.com";
    // The second service's key is added to the same keytab file, so accept can check either ticket
    // with one path.
    ASSERT_TRUE(realm.addWithKeytab(trusted, serviceKeytab(realm), &why)) << why;
    ASSERT_TRUE(realm.administer("modprinc +ok_as_delegate " + trusted, &why)) << why;
    kerb tickets;
    // Same user and same kind of request both times. Only the ok_as_delegate mark on the service
    // principal differs, so it alone decides about delegation.
    for (bool isTrusted : {false, true}) {
        std::vector<uint8_t> ticket(kRoom);
        uint32_t length = kRoom;
        ASSERT_EQ(tickets.getKerberosTicket(isTrusted ? "sysb.example.com" : kHost, ticket.data(), &length),
                  0u);
        Accepted seen = accept(serviceKeytab(realm), ticket.data(), length);
        ASSERT_FALSE(GSS_ERROR(seen.major)) << std::hex << seen.major;
        EXPECT_EQ((seen.flags & GSS_C_DELEG_FLAG) != 0, isTrusted);
    }
}

// Calls the package's function table directly, without kerb, to pin down what the two sets of
// request flags return.
TEST_F(KerberosKdc, MutualAuthenticationLeavesTheContextToBeContinuedAndItsFirstTokenIsTheTicket) {
    KerberosRealm realm;
    startRealm(realm, true, false);
    // The test takes its own reference to the module and keeps it until the loop is done, because
    // the functions in the table belong to it.
    void* module = hlx::os::loadLibrary(sspi::kModuleName);
    auto init = reinterpret_cast<sspi::InitSecurityInterfaceCall>(
        hlx::os::getProcAddress(module, sspi::kInitEntryName));
    ASSERT_NE(init, nullptr);
    sspi::FunctionTableA* functions = init();
    struct Case {
        uint32_t flags;
        sspi::SecurityStatus status;
    };
    // Without mutual authentication the client is finished after one token. With it the client
    // still expects the service's answer and returns kContinueNeeded, yet the token it has written
    // is already complete for the service.
    for (const Case& c :
         {Case{sspi::kConnection, sspi::kOk},
          Case{sspi::kDelegate | sspi::kMutualAuth | sspi::kConnection, sspi::kContinueNeeded}}) {
        sspi::SecHandle credentials;
        ASSERT_EQ(
            functions->AcquireCredentialsHandleA(nullptr, "Kerberos", sspi::kCredentialsOutbound, nullptr,
                                                 nullptr, nullptr, nullptr, &credentials, nullptr),
            sspi::kOk);
        std::vector<uint8_t> ticket(kRoom);
        // The size is the room on the way in and the token's length afterwards, which is what
        // accept is given below.
        sspi::SecBuffer token{kRoom, sspi::kTokenBuffer, ticket.data()};
        sspi::SecBufferDesc output{sspi::kBufferVersion, 1, &token};
        sspi::SecHandle context;
        uint32_t attributes = 0;
        EXPECT_EQ(functions->InitializeSecurityContextA(
                      &credentials, nullptr, "krbsvrtarvos/sysa.example.com", c.flags, 0,
                      sspi::kNativeDataRep, nullptr, 0, &context, &output, &attributes, nullptr),
                  c.status);
        // Delegation is left out of the comparison because this service is not marked for it, so
        // the request for it need not be granted.
        EXPECT_EQ(attributes & (sspi::kMutualAuth | sspi::kConnection),
                  c.flags & (sspi::kMutualAuth | sspi::kConnection));
        Accepted seen = accept(serviceKeytab(realm), ticket.data(), token.size);
        EXPECT_EQ(seen.major, GSS_S_COMPLETE);
        // A context and a credentials handle are separate, and both must be freed in each round
        // for the final handle count to reach 0.
        EXPECT_EQ(functions->DeleteSecurityContext(&context), sspi::kOk);
        EXPECT_EQ(functions->FreeCredentialsHandle(&credentials), sspi::kOk);
    }
    hlx::os::freeLibrary(module);
    EXPECT_EQ(sspi::liveHandleCount(), 0u);
}

// No kinit is run, so the first attempt finds no ticket-granting ticket, and only the stored logon
// can produce the ticket.
TEST_F(KerberosKdc, WithoutATicketGrantingTicketTheRetryUsesTheCachedWindowsLogon) {
    KerberosRealm realm;
    startRealm(realm, false, true);
    hlx::test::TraceCapture capture;
    kerb tickets;
    std::vector<uint8_t> ticket(kRoom);
    uint32_t length = kRoom;
    ASSERT_EQ(tickets.getKerberosTicket(kHost, ticket.data(), &length), 0u);

    Accepted seen = accept(serviceKeytab(realm), ticket.data(), length);
    ASSERT_FALSE(GSS_ERROR(seen.major)) << std::hex << seen.major;
    // The client is the process's user and not alice, which proves that the cached logon was used.
    EXPECT_EQ(seen.client, logonUser_ + "@" + KerberosRealm::kRealm);

    std::vector<std::string> lines = capture.of("Security");
    EXPECT_EQ(countContaining(lines, "kerb::First attempt at kerberos failed. Retrying with short ticket."),
              1u);
    EXPECT_EQ(countContaining(lines, std::string("kerb::AuthData: Domain\\User='") + KerberosRealm::kRealm +
                                         "\\" + logonUser_ + "'"),
              1u);
    // The trace states only whether a password was present. The next check makes sure that its
    // text is not written.
    EXPECT_EQ(countContaining(lines, "kerb::AuthData: Password=(not null)"), 1u);
    EXPECT_EQ(countContaining(lines, logonPassword_), 0u);
    // The retry's credentials lived in memory: no cache file was written.
    EXPECT_NE(access(realm.cacheFile().c_str(), F_OK), 0);
    EXPECT_EQ(sspi::liveHandleCount(), 0u);
}

// Each row makes both attempts fail. The code, the buffer and the trace together show that the
// caller sees the outcome of the retry alone.
TEST_F(KerberosKdc, AFailedFirstAttemptIsRetriedOnceAndTheRetrysCodeIsTheResult) {
    struct Case {
        const char* name;
        bool signedOn;
        bool logonCached;
        const char* host;
        uint32_t room;
        bool kdcStopped;
        uint32_t code;
        const char* mapping;
    };
    // Room for 64 bytes is less than any ticket of this realm needs, and nohost.example.com is a
    // principal that was never added, so good credentials do not help in these two rows.
    const Case cases[] = {
        {"no credentials", false, false, kHost, kRoom, false, 8051,
         "sec_e_no_credentials -> hlx_kerb_client_credentials_not_found"},
        {"unknown service", true, true, "nohost.example.com", kRoom, false, 8052,
         "sec_e_target_unknown -> hlx_kerb_service_ticket_not_found"},
        {"room too small", true, true, kHost, 64, false, 111,
         "sec_e_buffer_too_small -> hlx_buffer_overflow"},
        {"no KDC", false, true, kHost, kRoom, true, 8053,
         "sec_e_no_authenticating_authority -> hlx_kerb_server_cannot_be_contacted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KerberosRealm realm;
        startRealm(realm, c.signedOn, c.logonCached);
        // Stores the user with an empty password, so the retry finds no password and the trace
        // shows (NULL) where the other rows show (not null).
        if (!c.logonCached) PiCoCommCfg().setWindowsLogon(logonUser_.c_str(), "");
        // Stopped only now, because startRealm needs the running realm to add its principals. The
        // retry has a usable logon in this row but nobody to ask, hence 8053.
        if (c.kdcStopped) realm.stopKdc();
        hlx::test::TraceCapture capture;
        kerb tickets;
        // The fill pattern must survive the failure in full, so neither attempt may leave part of
        // a token in the caller's buffer, and length must still state the room.
        std::vector<uint8_t> ticket(c.room, 0xEE);
        uint32_t length = c.room;
        EXPECT_EQ(tickets.getKerberosTicket(c.host, ticket.data(), &length), c.code);
        EXPECT_EQ(length, c.room);
        EXPECT_TRUE(std::all_of(ticket.begin(), ticket.end(), [](uint8_t b) { return b == 0xEE; }));
        std::vector<std::string> lines = capture.of("Security");
        EXPECT_EQ(countContaining(lines, "First attempt at kerberos failed"), 1u);
        // Two lines for two failed attempts, but a single mapping line after them: the status of
        // the first attempt is traced and not turned into a library code.
        EXPECT_EQ(countContaining(lines, "failed rc=0x"), 2u);
        EXPECT_EQ(countContaining(lines, "kerb::mapSSPItoRC: "), 1u);
        EXPECT_EQ(countContaining(lines, c.mapping), 1u);
        EXPECT_EQ(countContaining(lines, std::string("kerb::AuthData: Password=") +
                                             (c.logonCached ? "(not null)" : "(NULL)")),
                  1u);
        EXPECT_EQ(countContaining(lines, logonPassword_), 0u);
        EXPECT_EQ(sspi::liveHandleCount(), 0u);
    }
}

}  // namespace
