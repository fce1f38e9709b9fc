// Cached passwords: sealing and opening the 266-byte record (both scrambling layers and the check of
// its text), and reading a cached password through PiCoCommCfg (a new object, the key test, the
// binary read, both layers undone) beside a plain registry read of the same stored value, in the same
// run. The registry stand-in lives under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/password_record.h"
#include "config/pi_co_comm_cfg.h"
#include "os/registry.h"
#include "support/bench_root.h"

namespace {

const char16_t* kPlace =
    u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\Communication\\Time Stamps\\SYS1\\USER1";

struct Root {
    hlx::test::BenchRoot place{"passwords"};
    Root() {
        PiCoCommCfg cfg;
        cfg.setCachedPasswordW(u"SYS1", u"USER1", u"a password of some length", 1);
    }
};

Root& root() {
    static Root instance;
    return instance;
}

void BM_SealAndOpenRecord(benchmark::State& state) {
    uint8_t record[hlx::config::kPasswordRecordSize];
    char16_t password[hlx::config::kMaxPasswordLength + 1];
    uint32_t time = 0;
    for (auto _ : state) {
        hlx::config::sealPasswordRecord(u"a password of some length", 1, 2, record);
        benchmark::DoNotOptimize(hlx::config::openPasswordRecord(record, password, &time));
    }
}
BENCHMARK(BM_SealAndOpenRecord);

void BM_CachedPasswordRead(benchmark::State& state) {
    root();
    char16_t password[PiCoCommCfg::kPasswordCapacity];
    uint32_t time = 0;
    for (auto _ : state) {
        PiCoCommCfg cfg;
        benchmark::DoNotOptimize(cfg.getCachedPasswordW(u"SYS1", u"USER1", password, &time));
    }
}
BENCHMARK(BM_CachedPasswordRead);

void BM_PlainRegistryReadOfTheRecord(benchmark::State& state) {
    root();
    uint8_t data[512];
    for (auto _ : state) {
        hlx::os::HKEY key = 0;
        hlx::os::regOpenKeyExW(hlx::os::kHkeyCurrentUser, kPlace, 0, hlx::os::reg::kQueryValue, &key);
        uint32_t size = sizeof data;
        benchmark::DoNotOptimize(hlx::os::regQueryValueExW(key, u"Function Admin Timestamp", nullptr, data, &size));
        hlx::os::regCloseKey(key);
    }
}
BENCHMARK(BM_PlainRegistryReadOfTheRecord);

}  // namespace
