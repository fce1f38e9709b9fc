// The registry stand-in under the configuration store's calls: open, query and close (a key that
// exists and one that does not), set, and the enumeration of 1,000 sub-keys, each with 1 process and
// with 8 (the measuring one and 7 copies of this program doing the same call in a loop on the same
// stores), in the user's store and in the machine store (the second argument: 0 user, 1 machine).
// Times are per call; the enumeration also reports keys per second.
//
//   build/bench/registry_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/registry_primitives.h"
#include "os/registry.h"

extern char** environ;

namespace {

constexpr int kKeys = 1000;
const char* const kLoadVariable = "HLX_REGISTRY_BENCH_LOAD";

PiString keyPath(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Bench\\K%04d", i % kKeys);
    return PiString(name);
}

// One call of each kind in the store of `scope` (0 the user's, 1 the machine's); `i` varies the key.
void callOnce(const std::string& kind, int32_t scope, int i) {
    if (kind == "hit") {
        uint32_t v = 0;
        regGetDword(scope, keyPath(i), "v", &v);
    } else if (kind == "miss") {
        uint32_t v = 0;
        regGetDword(scope, PiString("Bench\\Missing"), "v", &v);
    } else if (kind == "set") {
        regSetDword(scope, keyPath(i), "s", static_cast<uint32_t>(i), 1);
    } else if (kind == "enumerate") {
        std::vector<PiString> names;
        regGetSubKeyNames(names, scope, PiString("Bench"));
    }
}

// The keys the benchmarks read, made once per root and store.
void populate(int32_t scope) {
    uint32_t v = 0;
    if (regGetDword(scope, keyPath(kKeys - 1), "v", &v) == 0) return;
    for (int i = 0; i < kKeys; ++i) regSetDword(scope, keyPath(i), "v", static_cast<uint32_t>(i), 1);
}

// Copies of this program that load the same stores while a benchmark measures.
class Load {
public:
    Load(const std::string& kind, int32_t scope, int processes) {
        std::string self = "/proc/self/exe";
        std::string variable = std::string(kLoadVariable) + "=" + std::to_string(scope) + kind;
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
        env.push_back(variable.data());
        env.push_back(nullptr);
        char* argv[] = {self.data(), nullptr};
        for (int p = 1; p < processes; ++p) {
            pid_t pid = 0;
            if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()) == 0) pids_.push_back(pid);
        }
        usleep(50000);  // let them start calling
    }
    ~Load() {
        for (pid_t pid : pids_) kill(pid, SIGTERM);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

void run(benchmark::State& state, const std::string& kind) {
    const auto scope = static_cast<int32_t>(state.range(1));
    populate(scope);
    Load load(kind, scope, static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) callOnce(kind, scope, i++);
    if (kind == "enumerate") state.SetItemsProcessed(state.iterations() * kKeys);
    state.counters["processes"] = static_cast<double>(state.range(0));
    state.SetLabel(scope == 0 ? "user store" : "machine store");
}

void BM_OpenQueryCloseHit(benchmark::State& state) { run(state, "hit"); }
void BM_OpenQueryCloseMiss(benchmark::State& state) { run(state, "miss"); }
void BM_Set(benchmark::State& state) { run(state, "set"); }
void BM_Enumerate1000Keys(benchmark::State& state) { run(state, "enumerate"); }

// {processes, store}
void bothStores(benchmark::internal::Benchmark* b) {
    for (int64_t store : {0, 1}) {
        for (int64_t processes : {1, 8}) b->Args({processes, store});
    }
}

BENCHMARK(BM_OpenQueryCloseHit)->Apply(bothStores)->UseRealTime();
BENCHMARK(BM_OpenQueryCloseMiss)->Apply(bothStores)->UseRealTime();
BENCHMARK(BM_Set)->Apply(bothStores)->UseRealTime();
BENCHMARK(BM_Enumerate1000Keys)->Apply(bothStores)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (const char* load = std::getenv(kLoadVariable)) {
        // A load process ("<scope><kind>"): the same call until the benchmark ends it.
        const int32_t scope = load[0] == '1' ? 1 : 0;
        const std::string kind = load[0] != '\0' ? load + 1 : "";
        for (int i = 0;; ++i) callOnce(kind, scope, i);
    }
    // Every run works in a root of its own, never in the user's stores.
    std::string root;
    if (std::getenv("HLX_ROOT") == nullptr) {
        char pattern[] = "/tmp/hlxbench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        root = pattern;
        setenv("HLX_ROOT", root.c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hlx::os::registryCloseConnections();
    if (!root.empty()) {
        std::string command = "rm -rf -- '" + root + "'";
        if (std::system(command.c_str()) != 0) return 1;
    }
    return 0;
}
