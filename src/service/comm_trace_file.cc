/*
 * Appends trace records to a file under options held in a named shared memory block, which other
 * processes can open and change. isOn notices a change by comparing the block's counter with the
 * local one and copies the block into local_ under lock_. writeLine then works from local_ alone,
 * so new options reach it through isOn. The header and the last date written are shared by the
 * trace files of the process under a separate mutex. Once the file has passed its wrap size,
 * writing starts again at its beginning.
 */
#include "service/comm_trace_file.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "os/clock.h"
#include "os/init_order.h"
#include "os/leak_check.h"
#include "os/os_version.h"
#include "os/process.h"
#include "os/process_identity.h"
#include "os/thread.h"
#include "os/trace_gate.h"
#include "platform/byte_order.h"
#include "platform/library_state.h"
#include "platform/pi_string.h"
#include "service/core_providers.h"
#include "service/trace_components.h"

namespace ct = hlx::service::commtrace;

// refreshUnderLock reads the same four bytes with get32le, and the two readings agree only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little,
              "the change counter is incremented in place as a little-endian word");

namespace {

constexpr uint32_t kHeaderMax = 615;
constexpr char kEndMarker[] = "<EOF>";
constexpr uint32_t kEndMarkerLength = 5;

hlx::service::TraceLocalTime localTime() {
    const hlx::os::WallTime now = hlx::os::wallTime();
    std::tm local{};
    hlx::os::localTime(now.seconds, &local);
    return {static_cast<uint32_t>(local.tm_year + 1900), static_cast<uint32_t>(local.tm_mon + 1),
            static_cast<uint32_t>(local.tm_mday),       static_cast<uint32_t>(local.tm_hour),
            static_cast<uint32_t>(local.tm_min),        static_cast<uint32_t>(local.tm_sec),
            now.nanoseconds / 1000000};
}

// What the process's trace files share: the header, built once, and the date and hour of the last date
// line (none at first).
struct ProcessTraceState {
    // Guards the plain members below. headerBuilt is set after the header is filled, so writeLine
    // can skip the building step without taking the mutex.
    std::mutex mutex;
    std::atomic<bool> headerBuilt{false};
    bool headerWritten = false;  // the first WRAP line with the header is out
    std::string header;
    bool haveDate = false;
    uint32_t year = 0, month = 0, day = 0, hour = 0;
};

ProcessTraceState& processTraceState() {
    static ProcessTraceState* state = hlx::os::keepForever(new ProcessTraceState);  // outlives every trace file
    return *state;
}

std::string buildHeader(const char* name) {
    char user[257] = {};
    uint32_t userSize = sizeof user;
    if (hlx::os::getUserNameA(user, &userSize) == 0) user[0] = '\0';
    char exe[257] = {};
    if (hlx::os::getModuleFileNameA(nullptr, exe, sizeof exe) == 0) exe[0] = '\0';
    hlx::os::OsVersion version;
    hlx::os::getVersionEx(&version);
    constexpr int kPlatformWin32Nt = 2;
    PiString vrm = hlx::service::productVersionReleaseModification();
    PiString fixLevel = hlx::service::productFixLevel();
    char text[2048];
    int length = std::snprintf(text, sizeof text,
                               "%s user=%s vrm=%s sp=%s major=%i minor=%i build=%i platform=%i csd=%s exe=%s\n", name,
                               user, vrm.c_str(), fixLevel.c_str(), static_cast<int>(version.major),
                               static_cast<int>(version.minor), static_cast<int>(version.build), kPlatformWin32Nt, "",
                               exe);
    if (length < 0) return std::string();
    return std::string(text, std::min<size_t>(static_cast<size_t>(length), std::min<size_t>(sizeof text - 1, kHeaderMax)));
}

bool attached() { return libraryModuleHandle.load(std::memory_order_acquire) != nullptr; }

uint32_t loadCounter(const uint8_t* block) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(block) + ct::kChangeCounter))
        .load(std::memory_order_acquire);
}

template <typename... Args>
void appendFormat(std::string& out, const char* format, Args... args) {
    char buffer[256];
    // Text beyond 255 bytes is cut, so writeLine appends the longer header and the caller's text
    // directly.
    int length = std::snprintf(buffer, sizeof buffer, format, args...);
    if (length > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
}

}  // namespace

// Only the name is made here, and the block is created by the first call that needs it. The other
// constructor opens its block at once.
CommTraceFile::CommTraceFile() : processId_(hlx::os::currentProcessId()), create_(true) {
    nameLength_ = std::snprintf(name_, sizeof name_, "%s%u", ct::kBlockNamePrefix, processId_);
}

CommTraceFile::CommTraceFile(uint32_t processId) : processId_(processId), create_(false) {
    nameLength_ = std::snprintf(name_, sizeof name_, "%s%u", ct::kBlockNamePrefix, processId_);
    ensureBlock();
}

CommTraceFile::~CommTraceFile() {
    // The gate holds a pointer to the counter inside the block, so it is unset before the mapping
    // is released.
    if (this == &commTraceFile) hlx::os::unsetTraceGateCommTrace();
    file_.close();
    view_ = nullptr;
    shared_.reset();
}

// Tried once per object, and a failure is final: view_ stays null and setFilter changes local_
// instead. Do not call it with lock_ held: the body takes lock_, so a holder waiting here for
// another thread's attempt would block both.
void CommTraceFile::ensureBlock() {
    if (blockTried_.load(std::memory_order_acquire)) return;
    std::call_once(blockOnce_, [this] {
        auto shared = std::make_unique<PiCoSharedMemory>(
            create_ ? PiCoSharedMemory::kCreate : PiCoSharedMemory::kOpenForWriting, name_, ct::kBlockSize);
        // A block of another size (made by something else under this name) is not used.
        if (shared->view() != nullptr && shared->size() >= ct::kBlockSize) {
            view_ = static_cast<uint8_t*>(shared->view());
            shared_ = std::move(shared);
        }
        hlx::os::CriticalSectionGuard guard(lock_);
        // Stored after view_, so that a thread that skips the attempt on seeing the flag also sees
        // view_.
        blockTried_.store(true, std::memory_order_release);
        publishToGate();
    });
}

void CommTraceFile::publishToGate() {
    // Only the process's own trace decides whether its trace statements are active.
    if (this != &commTraceFile) return;
    hlx::os::setTraceGateCommTrace(reinterpret_cast<const uint32_t*>(source() + ct::kChangeCounter),
                                   localCounter_.load(std::memory_order_relaxed),
                                   localOn_.load(std::memory_order_relaxed) != 0);
}

uint8_t* CommTraceFile::block() {
    ensureBlock();
    return view_;
}

void CommTraceFile::refreshUnderLock() {
    const uint8_t* from = source();
    if (loadCounter(from) == localCounter_.load(std::memory_order_relaxed)) return;
    // Tested before the copy below overwrites the old flag, because a change from on to off closes
    // the file.
    if (from[ct::kOnFlag] == 0 && local_[ct::kOnFlag] == 1 && file_.isOpen()) file_.close();
    std::memcpy(local_, from, ct::kBlockSize);
    // The path is another process's text: it always ends within its field.
    local_[ct::kPath + 2 * (ct::kPathUnits - 1)] = 0;
    local_[ct::kPath + 2 * (ct::kPathUnits - 1) + 1] = 0;
    optionsChanged_ = 1;
    localOn_.store(local_[ct::kOnFlag], std::memory_order_relaxed);
    // Stored with release order after localOn_, so that a thread in isOn that sees this counter
    // also sees that flag. The value comes from the copied block, so a later increment differs
    // again and causes another refresh.
    localCounter_.store(hlx::platform::get32le(local_ + ct::kChangeCounter), std::memory_order_release);
    if (blockTried_.load(std::memory_order_acquire)) publishToGate();
}

bool CommTraceFile::isOn() {
    if (!attached()) return false;
    if (!blockTried_.load(std::memory_order_acquire)) ensureBlock();
    // Compared without the lock to keep the usual path cheap. refreshUnderLock compares again,
    // since another thread may have refreshed while this one waited.
    if (loadCounter(source()) != localCounter_.load(std::memory_order_acquire)) {
        hlx::os::CriticalSectionGuard guard(lock_);
        refreshUnderLock();
    }
    return localOn_.load(std::memory_order_relaxed) != 0;
}

// Answers from the last refresh without comparing counters, so a change shows only after isOn has
// taken it over.
bool CommTraceFile::sslDumpsOn() const { return std::atomic_ref<const uint8_t>(local_[ct::kSslFlag]).load() != 0; }

std::string CommTraceFile::fileSystemPath() const {
    std::u16string path;
    for (uint32_t unit = 0; unit < ct::kPathUnits; ++unit) {
        char16_t c = static_cast<char16_t>(hlx::platform::get16le(local_ + ct::kPath + 2 * unit));
        if (c == 0) break;
        path += c;
    }
    return hlx::os::pathFromWide(path);
}

bool CommTraceFile::openFile() {
    std::string path = fileSystemPath();
    if (path.empty()) return false;
    bool existed = file_.openExisting(path, true) == 0;
    if (!existed && file_.openOrCreate(path) != 0) {
        file_.close();
        return false;
    }
    // An existing file keeps the old write position, so a trace switched off and on again goes on
    // after its last line. The stream position is the real size, so a file already past the wrap
    // size wraps at its first line.
    if (!existed) writePosition_ = 0;
    streamPosition_ = file_.size();
    return true;
}

void CommTraceFile::writeBytes(const char* data, uint32_t length) {
    if (file_.isOpen() && length != 0) file_.writeAt(writePosition_, data, length);
    writePosition_ += length;
}

CommTraceFile& CommTraceFile::writeLine(const char* text, uint32_t length, uint32_t instance, const char* component,
                                        uint32_t componentIndex) {
    if (!attached() || localOn_.load(std::memory_order_relaxed) == 0) return *this;
    // Building the header reads the configuration, whose trace lines would come back here: a line
    // written while this thread writes one is dropped.
    static thread_local bool writing = false;
    if (writing) return *this;
    writing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{writing};

    // The header reads the configuration, whose code traces: it is built before any lock is taken, so
    // that a thread whose record holds a stream's section never waits for this one while this one
    // waits for that section.
    ProcessTraceState& state = processTraceState();
    if (!state.headerBuilt.load(std::memory_order_acquire)) {
        std::string header = buildHeader(name_);
        std::lock_guard<std::mutex> stateLock(state.mutex);
        // Two threads may both have built a header. The first to get here keeps its own, and the
        // other's is dropped.
        if (!state.headerBuilt.load(std::memory_order_relaxed)) {
            state.header = std::move(header);
            state.headerBuilt.store(true, std::memory_order_release);
        }
    }

    hlx::os::CriticalSectionGuard guard(lock_);
    // The earlier test ran without the lock, and a refresh may have switched the trace off since.
    if (local_[ct::kOnFlag] == 0) return *this;
    // Byte 0 of the filter lets all components through; otherwise the component's own byte
    // decides. With only byte 5 set, index 5 is written and index 6 is dropped.
    if (local_[ct::kFilter] == 0 &&
        (componentIndex >= ct::kFilterSize || local_[ct::kFilter + componentIndex] == 0)) {
        return *this;
    }
    bool optionsDue = false;
    if (!file_.isOpen()) {
        if (!openFile()) {
            // This line is lost, but the next one tries to open the file again.
            writePosition_ = 0;
            return *this;
        }
        optionsDue = true;
    }
    // Sizes beyond 4 GiB are reached with wrap sizes of 4,096 MiB and more: computed in 64 bits.
    uint64_t wrapBytes = static_cast<uint64_t>(hlx::platform::get32le(local_ + ct::kWrapSize)) * ct::kWrapUnit;
    // The test comes before the write, so the last line may pass the limit: with wrapBytes at
    // 1000, position 1000 still appends and 1001 starts over. The file is not shortened, so older
    // lines can remain behind the end marker.
    if (streamPosition_ > wrapBytes) {
        writePosition_ = 0;
        ++wrapCount_;
    }

    hlx::service::TraceLocalTime now = localTime();
    std::string prefix;
    appendFormat(prefix, "t=%04x %02.2u:%02.2u:%02.2u.%03.3u [%02u] %20s: ", hlx::os::currentThreadId(), now.hour,
                 now.minute, now.second, now.millisecond, instance, component != nullptr ? component : "");

    // Taken inside lock_, never the other way round: the header step above releases it before
    // lock_ is taken. Reversing the order in one place could deadlock two threads.
    std::lock_guard<std::mutex> stateLock(state.mutex);
    std::string out;
    bool dateDue = false;
    if (writePosition_ == 0) {
        if (!state.headerWritten) {
            state.headerWritten = true;
            optionsDue = true;
        }
        out += prefix;
        appendFormat(out, "** WRAP wrapCount=%u ", wrapCount_);
        out += state.header;
        // The start of the file always carries the date, whatever the last date line said.
        dateDue = true;
    }
    if (optionsChanged_ != 0 || optionsDue) {
        out += prefix;
        appendFormat(out, "** OPTIONS wrapSize=%u ssl=%u filter=", hlx::platform::get32le(local_ + ct::kWrapSize),
                     static_cast<uint32_t>(local_[ct::kSslFlag]));
        out += componentFilterText(local_ + ct::kFilter).toNarrow();
        out += '\n';
        optionsChanged_ = 0;
    }
    // The date and the hour are compared: a line a whole number of days after the last date line is in
    // a new hour as well.
    if (dateDue || !state.haveDate || state.year != now.year || state.month != now.month || state.day != now.day ||
        state.hour != now.hour) {
        out += prefix;
        appendFormat(out, "** YYYY-MM-DD %04.4u-%02.2u-%02.2u\n", now.year, now.month, now.day);
        state.haveDate = true;
        state.year = now.year;
        state.month = now.month;
        state.day = now.day;
        state.hour = now.hour;
    }
    out += prefix;
    if (text != nullptr) out.append(text, length);
    out += '\n';

    // One write of the line and the marker; the marker does not count in the write position, so the
    // next line overwrites it.
    uint64_t lineStart = writePosition_;
    out.append(kEndMarker, kEndMarkerLength);
    if (out.size() - kEndMarkerLength > UINT32_MAX) return *this;
    file_.writeAt(lineStart, out.data(), static_cast<uint32_t>(out.size()));
    // With lineStart 1000 and 85 bytes in out, the write position becomes 1080, where the marker
    // begins, and the stream position 1085.
    writePosition_ = lineStart + (out.size() - kEndMarkerLength);
    streamPosition_ = writePosition_ + kEndMarkerLength;
    return *this;
}

CommTraceFile& CommTraceFile::closeAndRemove() {
    if (!attached()) return *this;
    hlx::os::CriticalSectionGuard guard(lock_);
    // writeLine opens the file only when it is closed, so a handle left open would keep later
    // lines from starting a new file.
    file_.close();
    std::string path = fileSystemPath();
    if (!path.empty()) std::remove(path.c_str());
    writePosition_ = 0;
    return *this;
}

void CommTraceFile::setFilter(const uint8_t* flags) {
    if (flags == nullptr) return;
    ensureBlock();
    hlx::os::CriticalSectionGuard guard(lock_);
    if (view_ != nullptr) {
        std::memcpy(view_ + ct::kFilter, flags, ct::kFilterSize);
        // Counted after the copy, so a reader that sees the new count also finds the new flags.
        // local_ is not touched here; the next isOn takes the flags over, in this process as in
        // others.
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(view_ + ct::kChangeCounter))
            .fetch_add(1, std::memory_order_acq_rel);
    } else {
        std::memcpy(local_ + ct::kFilter, flags, ct::kFilterSize);
        optionsChanged_ = 1;
    }
}

// init_priority fixes its construction order among the static objects. publishToGate and the
// destructor recognise the process's own trace by this object's address.
__attribute__((init_priority(hlx::init::kCommTraceFile))) CommTraceFile commTraceFile;
