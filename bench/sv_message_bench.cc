// The cost of reporting a message (a copy into the process-wide list under its lock, the history log
// off), of the identifier extraction that every text setter runs, and of one lock and unlock of a
// named lock beside a plain in-process mutex in the same run. Runs under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/pi_named_lock.h"
#include "service/sv_message.h"
#include "support/bench_root.h"

namespace {

const hlx::test::BenchRoot gRoot("sv-message");

void BM_LogMessage(benchmark::State& state) {
    SvMessage message("Velmora", "Communication", "HLXCO1234 - The connection to the system failed.", 2);
    int listed = 0;
    for (auto _ : state) {
        message.log(16);
        if (++listed == 16) {
            state.PauseTiming();
            SvMessage::clearMessageList();
            listed = 0;
            state.ResumeTiming();
        }
    }
    SvMessage::clearMessageList();
}
BENCHMARK(BM_LogMessage);

void BM_SetTextWithIdentifier(benchmark::State& state) {
    SvMessage message;
    const char16_t text[] = u"HLXCO1234 - The connection to the system failed.";
    for (auto _ : state) {
        message.setText(text, static_cast<uint32_t>(std::size(text) - 1));
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_SetTextWithIdentifier);

void BM_NamedLockRoundTrip(benchmark::State& state) {
    PiNamedLock* lock = nullptr;
    PiNamedLock::create(&lock, "bench");
    for (auto _ : state) {
        PiNamedLock::lock(lock);
        PiNamedLock::unlock(lock);
    }
    PiNamedLock::destroy(lock);
}
BENCHMARK(BM_NamedLockRoundTrip);

void BM_PlainMutexRoundTrip(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_PlainMutexRoundTrip);

}  // namespace
