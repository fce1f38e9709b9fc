// Records per second from this process to a peer process the way trace and history records travel:
// pool allocation and copy, a 152-byte shared-storage element naming the block, the element's handle
// given to the peer, a post to the peer's window; the peer maps the element, reads the record from the
// pool, frees the block and closes the handle. Beside it, in the same run, a plain SOCK_SEQPACKET send
// of the same bytes to the same peer, which reads them. Each run ends when the peer has taken every
// record, so both count delivered records.
//
// The program starts itself as the peer ("--peer"), under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/handle_inbox.h"
#include "os/kernel_handles.h"
#include "os/little_endian.h"
#include "os/named_objects.h"
#include "os/window_messages.h"
#include "platform/ope_layer.h"
#include "platform/ope_storage.h"

extern char** environ;

namespace {

constexpr uint32_t kAddEntry = 0x812C;
constexpr uint32_t kQuit = 0x8001;
constexpr int kPeerSocket = 3;  // the peer's end of the plain socket pair
constexpr uint32_t kPoolSize = 8 << 20;
constexpr size_t kElementSize = 152;
constexpr size_t kLocationOffset = 136;  // of the element: the record's data unit index (u64)
constexpr size_t kSizeOffset = 144;      // the record's size (u32)

// Shared with the peer (the named mapping "bench-rendezvous"): its process ID, its window, and the
// records it has taken on each road.
struct Rendezvous {
    unsigned char* bytes;
    uint32_t pid() const { return hlx::os::get32le(bytes); }
    uint32_t window() const { return hlx::os::get32le(bytes + 4); }
    std::atomic_ref<uint64_t> opeTaken() const { return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(bytes + 8)); }
    std::atomic_ref<uint64_t> plainTaken() const { return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(bytes + 16)); }
};

opeProcessInfo gSelf;
opePool gPool;
std::unique_ptr<hlx::os::NamedMapping> gRendezvousMapping;
Rendezvous gRendezvous;
opeProcessInfo gPeer;
int gPlainSocket = -1;
pid_t gPeerPid = 0;

int runPeer() {
    opeProcessInfo self;
    if (opeInitProcess(&self, "Velmorix") != 0) return 1;
    opePool pool;
    if (opeAttachPool(self, "BenchPool", &pool) != 0) return 2;
    auto mapping = hlx::os::NamedMapping::open("bench-rendezvous");
    auto ready = hlx::os::NamedEvent::open("bench-ready");
    auto window = hlx::os::Window::create();
    if (mapping == nullptr || ready == nullptr || window == nullptr || hlx::os::openHandleInbox() != 0) return 3;
    Rendezvous rendezvous{static_cast<unsigned char*>(mapping->data())};
    hlx::os::put32le(rendezvous.bytes, static_cast<uint32_t>(getpid()));
    hlx::os::put32le(rendezvous.bytes + 4, window->id());
    std::thread plain([&] {
        std::vector<char> buffer(65536);
        while (recv(kPeerSocket, buffer.data(), buffer.size(), 0) > 0) rendezvous.plainTaken().fetch_add(1);
    });
    ready->set();
    bool done = false;
    uint64_t checksum = 0;
    while (!done) {
        window->dispatch(hlx::os::kInfinite, [&](const hlx::os::WindowMessage& m) -> uint32_t {
            if (m.message == kQuit) done = true;
            if (m.message != kAddEntry) return 0;
            auto& handles = hlx::os::KernelHandles::process();
            auto element = handles.get<hlx::os::NamedMapping>(m.wParam);
            if (element == nullptr) return 0;
            auto* e = static_cast<unsigned char*>(element->data());
            opeSharedStorage record;
            record.location = hlx::os::get64le(e + kLocationOffset);
            record.size = hlx::os::get32le(e + kSizeOffset);
            void* bytes = nullptr;
            if (opeConvertHandle(self, &pool, record, &bytes) == 0) {
                checksum += static_cast<unsigned char*>(bytes)[record.size - 1];
                opeFreePoolStorage(self, pool, &record);
            }
            handles.close(m.wParam);
            rendezvous.opeTaken().fetch_add(1);
            return 0;
        });
    }
    shutdown(kPeerSocket, SHUT_RDWR);
    plain.join();
    opeDetachPool(self, &pool);
    opeTermProcess(self);
    return checksum == 0xFFFFFFFFFFFFFFFFull ? 4 : 0;
}

bool startPeer(const char* self) {
    char root[] = "/tmp/hlxbench-XXXXXX";
    if (mkdtemp(root) == nullptr) return false;
    setenv("HLX_ROOT", root, 1);
    if (opeInitProcess(&gSelf, "Velmorix") != 0 || opeCreatePool(gSelf, "BenchPool", kPoolSize, &gPool) != 0) return false;
    gRendezvousMapping = hlx::os::NamedMapping::create("bench-rendezvous", 64);
    auto ready = hlx::os::NamedEvent::create("bench-ready", true, false);
    int pair[2];
    if (gRendezvousMapping == nullptr || ready == nullptr || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    gRendezvous.bytes = static_cast<unsigned char*>(gRendezvousMapping->data());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kPeerSocket);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--peer"), nullptr};
    int rc = posix_spawn(&gPeerPid, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    gPlainSocket = pair[0];
    if (rc != 0 || ready->wait(20000) != hlx::os::kWaitObject0) return false;
    gPeer.processId = gRendezvous.pid();
    return true;
}

void stopPeer() {
    if (gPeerPid == 0) return;
    hlx::os::postMessage(gRendezvous.window(), kQuit, 0, 0);
    close(gPlainSocket);
    int status = 0;
    waitpid(gPeerPid, &status, 0);
    opeDetachPool(gSelf, &gPool);
    opeTermProcess(gSelf);
    gRendezvousMapping.reset();
    const char* root = std::getenv("HLX_ROOT");  // the bench's own temporary root
    if (root != nullptr && std::strncmp(root, "/tmp/hlxbench-", 14) == 0) {
        nftw(root, [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
    }
}

void waitUntil(std::atomic_ref<uint64_t> taken, uint64_t count) {
    while (taken.load() < count) sched_yield();
}

void BM_OpeRecordToPeer(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    std::vector<unsigned char> record(size, 0x5A);
    uint64_t sent = gRendezvous.opeTaken().load();
    for (auto _ : state) {
        opeSharedStorage storage;
        void* bytes = nullptr;
        while (opeGetPoolStorage(gSelf, gPool, size, &storage, &bytes) != 0) sched_yield();  // the peer is behind
        std::memcpy(bytes, record.data(), size);
        opeSharedStorage element;
        void* e = nullptr;
        if (opeAllocSharedStorage(gSelf, "", kElementSize, &element, &e) != 0) {
            state.SkipWithError("no shared storage");
            break;
        }
        hlx::os::put32le(static_cast<unsigned char*>(e), kAddEntry);
        hlx::os::put64le(static_cast<unsigned char*>(e) + kLocationOffset, storage.location);
        hlx::os::put32le(static_cast<unsigned char*>(e) + kSizeOffset, size);
        if (opeGiveSharedStorage(gSelf, gPeer, &element) != 0) {
            state.SkipWithError("give failed");
            break;
        }
        bool posted;
        while (!(posted = hlx::os::postMessage(gRendezvous.window(), kAddEntry, static_cast<uint32_t>(element.duplicate.handle), 0)) &&
               hlx::os::getLastError() == hlx::os::kErrorNotEnoughQuota) {
            sched_yield();  // the peer's queue is full: wait for it (a record writer would drop the record)
        }
        opeFreeSharedStorate(gSelf, &element);
        if (!posted) {
            state.SkipWithError("post failed");
            break;
        }
        ++sent;
    }
    waitUntil(gRendezvous.opeTaken(), sent);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_PlainSeqpacketToPeer(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> record(size, 0x5A);
    uint64_t sent = gRendezvous.plainTaken().load();
    for (auto _ : state) {
        if (send(gPlainSocket, record.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
            state.SkipWithError("send failed");
            break;
        }
        ++sent;
    }
    waitUntil(gRendezvous.plainTaken(), sent);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_OpeRecordToPeer)->Arg(64)->Arg(1024)->Arg(8192)->UseRealTime();
BENCHMARK(BM_PlainSeqpacketToPeer)->Arg(64)->Arg(1024)->Arg(8192)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--peer") == 0) return runPeer();
    signal(SIGPIPE, SIG_IGN);
    if (!startPeer(argv[0])) {
        std::fprintf(stderr, "ope_transfer_bench: the peer process could not be started\n");
        stopPeer();
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopPeer();
    return 0;
}
