// The lookup of every exported call on a system object (getObject + releaseObject) with 1, 64 and
// 4,096 live objects from 1 and 8 threads, beside the same work on a std::mutex and a
// std::unordered_map; and the ANSI-to-OEM conversion of the ANSI forms and its way back on 16 and 256
// bytes, beside iconv with a descriptor opened once. After the runs each time is printed as a ratio
// of its peer's (goals: at most 2 for the lookup, at most 1 for the conversions).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratios.h"
#include "comm/pi_co_system.h"
#include "os/code_pages.h"
#include "platform/nl_trn.h"
#include "support/iconv_peer.h"
#include "service/api_text_forms.h"
#include "support/bench_root.h"

namespace {

hlx::test::BenchRoot& root() {
    static hlx::test::BenchRoot instance("sysobj");
    return instance;
}

// `count` live system objects (made once, kept for the program), and the handles to look up.
const std::vector<uint32_t>& liveHandles(size_t count) {
    static std::map<size_t, std::vector<uint32_t>> handles;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    root();
    std::vector<uint32_t>& list = handles[count];
    while (list.size() < count) {
        PiCoSystem* object = nullptr;
        if (PiCoSystem::create(&object, "BENCH", nullptr) != 0) std::abort();
        uint32_t handle = 0;
        PiCoSystem::getHandle(object, &handle);
        list.push_back(handle);
    }
    return list;
}

void BM_GetObjectRelease(benchmark::State& state) {
    const std::vector<uint32_t>& handles = liveHandles(static_cast<size_t>(state.range(0)));
    size_t next = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        PiCoSystem* object = nullptr;
        PiCoSystem::getObject(handles[next % handles.size()], &object);
        benchmark::DoNotOptimize(object);
        PiCoSystem::releaseObject(object);
        ++next;
    }
}

// The peer: a plain mutex over a map of ids to counted objects, a count taken and given back.
struct Counted {
    uint32_t count = 1;
};

struct PeerTable {
    std::mutex lock;
    std::unordered_map<uint32_t, Counted*> byId;
    std::vector<std::unique_ptr<Counted>> objects;
};

PeerTable& peer(size_t count) {
    static std::map<size_t, PeerTable> tables;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    PeerTable& table = tables[count];
    while (table.objects.size() < count) {
        table.objects.push_back(std::make_unique<Counted>());
        table.byId.emplace(static_cast<uint32_t>(table.objects.size()), table.objects.back().get());
    }
    return table;
}

void BM_MutexMapPeer(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    PeerTable& table = peer(count);
    size_t next = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        Counted* object = nullptr;
        {
            std::lock_guard<std::mutex> guard(table.lock);
            auto found = table.byId.find(static_cast<uint32_t>(next % count + 1));
            if (found != table.byId.end()) {
                object = found->second;
                ++object->count;
            }
        }
        benchmark::DoNotOptimize(object);
        {
            std::lock_guard<std::mutex> guard(table.lock);
            --object->count;
        }
        ++next;
    }
}

BENCHMARK(BM_GetObjectRelease)->Arg(1)->Arg(64)->Arg(4096)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MutexMapPeer)->Arg(1)->Arg(64)->Arg(4096)->Threads(1)->Threads(8)->UseRealTime();

// Latin text with accented letters in 1252, of exactly `bytes` bytes.
std::string latinText(size_t bytes) {
    const std::string unit = "Gr\xFC\xDF" "e caf\xE9 ";
    std::string text;
    while (text.size() + unit.size() <= bytes) text += unit;
    while (text.size() < bytes) text += 'x';
    return text;
}

using hlx::test::Iconv;

void BM_CopyAnsiToOem(benchmark::State& state) {
    hlx::os::setProcessCodePagesForTest(1252, 850);
    const std::string text = latinText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<char[]> copy;
        benchmark::DoNotOptimize(copyAnsiToOem(text.c_str(), copy, nullptr));
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_IconvAnsiToOem(benchmark::State& state) {
    const std::string text = latinText(static_cast<size_t>(state.range(0)));
    Iconv cd("CP850", "CP1252");
    for (auto _ : state) {
        // The same work as the call: a new copy of the result.
        std::unique_ptr<char[]> copy(new char[text.size() + 1]);
        benchmark::DoNotOptimize(cd.convert(text.c_str(), text.size() + 1, copy.get(), text.size() + 1));
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OemToAnsiInPlace(benchmark::State& state) {
    hlx::os::setProcessCodePagesForTest(1252, 850);
    const std::string text = latinText(static_cast<size_t>(state.range(0)));
    std::string buffer = text;
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.data(), text.size());
        benchmark::DoNotOptimize(NlTrnOemToChar(buffer.data(), buffer.data(), nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_IconvOemToAnsi(benchmark::State& state) {
    const std::string text = latinText(static_cast<size_t>(state.range(0)));
    std::string buffer = text;
    std::vector<char> out(text.size() + 1);
    Iconv cd("CP1252", "CP850");
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.data(), text.size());
        benchmark::DoNotOptimize(cd.convert(buffer.c_str(), buffer.size() + 1, out.data(), out.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CopyAnsiToOem)->Arg(16)->Arg(256);
BENCHMARK(BM_IconvAnsiToOem)->Arg(16)->Arg(256);
BENCHMARK(BM_OemToAnsiInPlace)->Arg(16)->Arg(256);
BENCHMARK(BM_IconvOemToAnsi)->Arg(16)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
    std::vector<hlx::bench::RatioPair> pairs;
    for (const char* size : {"1", "64", "4096"}) {
        for (const char* threads : {"1", "8"}) {
            const std::string suffix = std::string("/") + size + "/real_time/threads:" + threads;
            pairs.push_back({"BM_GetObjectRelease" + suffix, "BM_MutexMapPeer" + suffix, 2.0});
        }
    }
    for (const std::string size : {"16", "256"}) {
        pairs.push_back({"BM_CopyAnsiToOem/" + size, "BM_IconvAnsiToOem/" + size, 1.0});
        pairs.push_back({"BM_OemToAnsiInPlace/" + size, "BM_IconvOemToAnsi/" + size, 1.0});
    }
    return hlx::bench::runWithRatios(argc, argv, "ratio to the peer (time of the call / time of the peer on the same work)",
                                     std::move(pairs));
}
