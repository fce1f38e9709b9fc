// A Kerberos service ticket through the library (kerb over the security-package stand-in) beside the
// same ticket made with GSSAPI directly, against a throw-away KDC on loopback. After the first
// request the service ticket comes from the credential cache, so both measure the local work.
#include <benchmark/benchmark.h>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "security/kerb.h"
#include "support/bench_root.h"
#include "support/kerberos_realm.h"

namespace {

constexpr const char* kHost = "sysa.example.com";

// The realm for the whole run; null (with the reason printed) when it cannot be made.
hlx::test::KerberosRealm* realm() {
    static hlx::test::BenchRoot root("kerberos");
    static std::unique_ptr<hlx::test::KerberosRealm> made = [] {
        auto r = std::make_unique<hlx::test::KerberosRealm>();
        std::string why;
        if (!r->start(&why) || !r->addWithKeytab("alice", r->path("user.keytab"), &why) ||
            !r->addWithKeytab(std::string("krbsvrtarvos/") + kHost, r->path("service.keytab"), &why) ||
            !r->kinit("alice", r->path("user.keytab"), &why)) {
            std::fprintf(stderr, "no realm: %s\n", why.c_str());
            r.reset();
        }
        return r;
    }();
    return made.get();
}

void BM_TicketThroughTheLibrary(benchmark::State& state) {
    if (realm() == nullptr) {
        state.SkipWithError("no realm");
        return;
    }
    kerb tickets;
    std::vector<uint8_t> ticket(131072);
    for (auto _ : state) {
        uint32_t length = static_cast<uint32_t>(ticket.size());
        if (tickets.getKerberosTicket(kHost, ticket.data(), &length) != 0) {
            state.SkipWithError("no ticket");
            return;
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_TicketThroughTheLibrary);

void BM_TicketThroughGssapi(benchmark::State& state) {
    if (realm() == nullptr) {
        state.SkipWithError("no realm");
        return;
    }
    std::string name = std::string("krbsvrtarvos/") + kHost;
    gss_OID_set_desc mechanisms{1, const_cast<gss_OID>(gss_mech_krb5)};
    for (auto _ : state) {
        OM_uint32 minor = 0;
        gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
        gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms, GSS_C_INITIATE, &credentials,
                         nullptr, nullptr);
        gss_buffer_desc text{name.size(), name.data()};
        gss_name_t target = GSS_C_NO_NAME;
        gss_import_name(&minor, &text, GSS_KRB5_NT_PRINCIPAL_NAME, &target);
        gss_ctx_id_t context = GSS_C_NO_CONTEXT;
        gss_buffer_desc token{0, nullptr};
        OM_uint32 major = gss_init_sec_context(
            &minor, credentials, &context, target, const_cast<gss_OID>(gss_mech_krb5),
            GSS_C_MUTUAL_FLAG | GSS_C_DELEG_POLICY_FLAG, GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS,
            GSS_C_NO_BUFFER, nullptr, &token, nullptr, nullptr);
        if (GSS_ERROR(major)) {
            state.SkipWithError("no ticket");
            return;
        }
        benchmark::DoNotOptimize(token.length);
        gss_release_buffer(&minor, &token);
        gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
        gss_release_name(&minor, &target);
        gss_release_cred(&minor, &credentials);
    }
}
BENCHMARK(BM_TicketThroughGssapi);

}  // namespace
