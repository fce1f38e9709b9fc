// The two hot paths of the service record writer, each beside its floor in the same run:
//
// - the activity test that every trace statement makes (SvRuntimeCfg::isActive on the attached shared
//   block) beside a plain relaxed load of one word;
// - a whole record (pwsd append and write: pool storage, the queue element, give and post) delivered to
//   a daemon receiver thread of this process, at 64 B, 1 KiB and 8 KiB, beside the same bytes sent
//   over a plain SOCK_SEQPACKET socket pair to a thread that reads them.
//
// Runs under a temporary HLX_ROOT of its own.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/pwsd.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "support/daemon_receiver.h"

namespace {

class BenchRecord : public pwsd {
public:
    BenchRecord() : pwsd("Velmora", "Communication") {}
    const char* typeName() const override { return "SVTRCD"; }
    uint32_t queueWindow() const override { return SvRuntimeCfg::getQueueWindow(2); }
    const char* poolName() override { return cachedPoolName("SvDTracePool"); }
    bool isServiceActive() const override { return SvRuntimeCfg::isActive(2) != 0; }
};

std::string gRoot;
std::unique_ptr<hlx::test::DaemonReceiver> gReceiver;

void BM_ActivityTestOfATraceStatement(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SvRuntimeCfg::isActive(2));
}

void BM_PlainWordLoad(benchmark::State& state) {
    static std::atomic<uint64_t> word{0};
    for (auto _ : state) benchmark::DoNotOptimize(word.load(std::memory_order_relaxed));
}

void BM_RecordToDaemon(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    std::vector<char> bytes(size, 'r');
    BenchRecord record;
    size_t before = gReceiver->records().size();
    for (auto _ : state) {
        record.append(bytes.data(), size);
        record.write();
    }
    size_t expected = before + static_cast<size_t>(state.iterations());
    if (gReceiver->waitFor(expected).size() < expected) state.SkipWithError("records were lost");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_PlainSeqpacketSend(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<char> bytes(size, 'r');
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::atomic<uint64_t> taken{0};
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        while (recv(pair[1], buffer.data(), buffer.size(), 0) > 0) taken.fetch_add(1);
    });
    uint64_t sent = 0;
    for (auto _ : state) {
        if (send(pair[0], bytes.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
            state.SkipWithError("send failed");
            break;
        }
        ++sent;
    }
    while (taken.load() < sent) sched_yield();
    shutdown(pair[0], SHUT_RDWR);
    reader.join();
    close(pair[0]);
    close(pair[1]);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_ActivityTestOfATraceStatement);
BENCHMARK(BM_PlainWordLoad);
BENCHMARK(BM_RecordToDaemon)->Arg(64)->Arg(1024)->Arg(8192)->UseRealTime();
BENCHMARK(BM_PlainSeqpacketSend)->Arg(64)->Arg(1024)->Arg(8192)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char root[] = "/tmp/hlxbench-XXXXXX";
    if (mkdtemp(root) == nullptr) return 1;
    gRoot = root;
    setenv("HLX_ROOT", root, 1);
    attachRuntimeCfg();
    gReceiver = std::make_unique<hlx::test::DaemonReceiver>(2, "SvDTracePool", 4u << 20);
    int rc = 0;
    if (!gReceiver->ready() || svRuntimeCfgPtr.load() == &svRuntimeCfgDefault) {
        std::fprintf(stderr, "service_record_bench: no runtime block or receiver\n");
        rc = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    gReceiver.reset();
    detachRuntimeCfg();
    closeSvOpeEnv();
    nftw(gRoot.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
    return rc;
}
