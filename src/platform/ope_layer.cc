/*
 * Wraps events, mutexes, started programs, sleep and time in functions that return one status
 * number. Create and open build the full object name, obtain the object and put it in the
 * process-wide handle table; the caller gets its 32-bit number. Later calls look the object up by
 * that number under the type they expect, then act on it. Most failures become a status through
 * the mapping table for that kind of call, fed with the last error, which therefore has to be read
 * before another system call changes it. Run opeInitProcess first, because object names take their
 * application part from its record.
 */
#include "platform/ope_layer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/kernel_handles.h"
#include "os/last_error.h"
#include "os/named_objects.h"
#include "os/process.h"
#include "os/win_errors.h"
#include "platform/object_names.h"

using namespace hlx::platform::ope;
using hlx::os::KernelHandles;

namespace {

// The mapping tables of Windows errors to statuses, one per kind of call.
constexpr ErrorRow kCreateErrors[] = {{8, kOutOfResources}, {87, kInvalidParameter}, {123, kInvalidName}, {183, kAlreadyExists}};
// An open treats a malformed name (123) as not found, since no object can carry it, whereas a
// create reports kInvalidName for the same error.
constexpr ErrorRow kOpenErrors[] = {{2, kNotFound},         {123, kNotFound},         {187, kNotFound},
                                    {6, kInvalidParameter}, {87, kInvalidParameter}, {8, kOutOfResources}};
constexpr ErrorRow kHandleErrors[] = {{6, kInvalidParameter}};
constexpr ErrorRow kEventWaitErrors[] = {{6, kInvalidParameter}, {8, kOutOfResources}};
constexpr ErrorRow kSetErrors[] = {{6, kInvalidParameter}, {298, kOutOfResources}};
constexpr ErrorRow kTestErrors[] = {{6, kInvalidParameter}, {87, kInvalidParameter}};
constexpr ErrorRow kUnlockErrors[] = {{6, kInvalidParameter}, {288, kInvalidParameter}};
// The first row holds exhausted resources, the others a program that cannot be run. An error
// outside the table, such as 87, becomes kOtherError.
constexpr ErrorRow kStartErrors[] = {
    {4, kOutOfResources},      {8, kOutOfResources},      {36, kOutOfResources},     {89, kOutOfResources},
    {1, kProgramNotStarted},   {2, kProgramNotStarted},   {3, kProgramNotStarted},   {5, kProgramNotStarted},
    {10, kProgramNotStarted},  {11, kProgramNotStarted},  {13, kProgramNotStarted},  {26, kProgramNotStarted},
    {32, kProgramNotStarted},  {33, kProgramNotStarted},  {108, kProgramNotStarted}, {127, kProgramNotStarted},
    {182, kProgramNotStarted}, {190, kProgramNotStarted}, {191, kProgramNotStarted}, {192, kProgramNotStarted},
    {195, kProgramNotStarted}, {196, kProgramNotStarted}};
constexpr ErrorRow kKillErrors[] = {{13, kProcessNotEnded}};

uint32_t handleValue(opeHandle handle) { return static_cast<uint32_t>(handle.handle); }

// A name that fullObjectName refused: too long (206), or not ANSI text of the code page (1113).
opeStatus badName() { return makeStatus(kOtherError, hlx::os::getLastError()); }

// The callable gets the full name and a flag to set when the name was already in use; it returns a
// smart pointer, null on failure. *out receives the new handle on success and 0 when the object
// existed; other failures leave it unchanged.
template <typename T>
opeStatus createObject(const char* prefix, const opeProcessInfo& info, const char* name, opeHandle* out, T&& create) {
    opeSecurityDescriptor descriptor;
    opeSecurityAttributes attributes;
    opeStatus status = opeObjectAttributes(&attributes, &descriptor);
    if (status != 0) return status;
    if (out == nullptr) return makeStatus(kInvalidParameter, hlx::os::err::kInvalidParameter);
    std::string full;
    // A null or empty name leaves the full name empty, without prefix or application, and that
    // asks for an unnamed object.
    bool named = name != nullptr && name[0] != '\0';
    if (named && !fullObjectName(prefix, info, name, &full)) return badName();
    bool existed = false;
    auto object = create(full, &existed);
    if (object == nullptr) return mapError(kCreateErrors, hlx::os::getLastError());
    if (existed) {
        // The handle just obtained is closed: a create never hands out an object that existed.
        out->handle = 0;
        return makeStatus(kAlreadyExists, hlx::os::err::kAlreadyExists);
    }
    // The table takes a shared reference, so the object lives on after this function returns. The
    // pointer type is derived from what the callable returned, which lets events and mutexes use
    // the same code.
    uint32_t handle = KernelHandles::process().add(std::shared_ptr<typename decltype(object)::element_type>(std::move(object)));
    if (handle == 0) return mapError(kCreateErrors, hlx::os::getLastError());
    out->handle = handle;
    return 0;
}

// Unlike in createObject, an empty name is not special here: it is looked up as prefix,
// application and "@", for example "@ope@lock@Velmorix@". *out keeps its old value on failure.
template <typename T, typename Open>
opeStatus openObject(const char* prefix, const opeProcessInfo& info, const char* name, opeHandle* out, Open&& open) {
    if (out == nullptr) return makeStatus(kInvalidParameter, hlx::os::err::kInvalidParameter);
    std::string full;
    if (!fullObjectName(prefix, info, name, &full)) return badName();
    std::shared_ptr<T> object = open(full);
    if (object == nullptr) return mapError(kOpenErrors, hlx::os::getLastError());
    uint32_t handle = KernelHandles::process().add(object);
    if (handle == 0) return mapError(kOpenErrors, hlx::os::getLastError());
    out->handle = handle;
    return 0;
}

// Serves events and locks alike, because the table closes by number and needs no type. The value 0
// marks an empty handle, as it is also what add() returns when it fails.
opeStatus closeObject(opeHandle* handle) {
    if (handle == nullptr) return makeStatus(kInvalidParameter, hlx::os::err::kInvalidParameter);
    if (!KernelHandles::process().close(handleValue(*handle))) return mapError(kHandleErrors, hlx::os::getLastError());
    handle->handle = 0;
    return 0;
}

// The arguments of a started program (after its own name): the text split at blanks.
std::vector<std::string> splitArguments(const char* arguments) {
    std::vector<std::string> argv;
    std::string word;
    // The loop also visits the terminating null, so that the last word is stored. Blanks in a row
    // make no empty argument: "a  b " gives "a" and "b". Only the space separates; a tab stays
    // inside its word.
    for (const char* p = arguments != nullptr ? arguments : ""; ; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!word.empty()) argv.push_back(word);
            word.clear();
            if (*p == '\0') break;
        } else {
            word.push_back(*p);
        }
    }
    return argv;
}

}  // namespace

namespace hlx::platform::ope {

// A null application or object name counts as empty text. *full is written only on success.
bool fullObjectName(const char* prefix, const opeProcessInfo& info, const char* name, std::string* full) {
    const char* application = info.applicationName != nullptr ? info.applicationName : "";
    const char* object = name != nullptr ? name : "";
    // Measured before anything is built: the names in use are short, a longer one is refused.
    size_t length = std::strlen(prefix) + std::strlen(application) + 1 + std::strlen(object);
    // Counted in ANSI bytes, before the conversion to UTF-8. Of the 260 allowed, "@ope@lock@"
    // takes 10, "Velmorix" 8 and the "@" 1, which leaves 241 for the name of a lock.
    if (length > kMaxObjectName) {
        hlx::os::setLastError(hlx::os::err::kFilenameExcedRange);
        return false;
    }
    // The names are ANSI text; the store takes them in UTF-8, where they meet the wide forms.
    std::optional<std::string> utf8 = utf8FromAnsi((std::string(prefix) + application + "@" + object).c_str());
    if (!utf8) {
        hlx::os::setLastError(hlx::os::err::kNoUnicodeTranslation);
        return false;
    }
    *full = std::move(*utf8);
    return true;
}

}  // namespace hlx::platform::ope

opeStatus opeInitProcess(opeProcessInfo* info, const char* applicationName) {
    if (info == nullptr || applicationName == nullptr) return makeStatus(kInvalidParameter, hlx::os::err::kInvalidParameter);
    // The record owns this copy, so the caller's text may go away afterwards. It is made before
    // *info is touched: if it fails, the record stays as it was. strdup pairs with the free in
    // opeTermProcess.
    char* copy = strdup(applicationName);
    if (copy == nullptr) return makeStatus(kOutOfResources, hlx::os::err::kNotEnoughMemory);
    *info = opeProcessInfo();
    info->processId = hlx::os::currentProcessId();
    info->process.handle = hlx::os::kCurrentProcessHandle;
    info->applicationName = copy;
    return 0;
}

// The record comes by value, so the caller's own record still holds the freed pointer; it must not
// be used for names or passed here again.
opeStatus opeTermProcess(opeProcessInfo info) {
    std::free(const_cast<char*>(info.applicationName));
    return 0;
}

opeStatus opeCreateEvent(opeProcessInfo info, const char* name, opeHandle* event) {
    return createObject("@ope@event@", info, name, event, [](const std::string& full, bool* existed) {
        // With manual reset, a set event stays signalled and releases every waiter until
        // opeResetEvent is called.
        return hlx::os::NamedEvent::create(full, true, false, existed);
    });
}

opeStatus opeOpenEvent(opeProcessInfo info, const char* name, opeHandle* event) {
    return openObject<hlx::os::NamedEvent>("@ope@event@", info, name, event, [](const std::string& full) {
        return std::shared_ptr<hlx::os::NamedEvent>(hlx::os::NamedEvent::open(full));
    });
}

opeStatus opeCloseEvent(opeProcessInfo, opeHandle* event) { return closeObject(event); }

opeStatus opeWaitEvent(opeProcessInfo, opeHandle event) {
    auto object = KernelHandles::process().get<hlx::os::NamedEvent>(handleValue(event));
    // When the lookup yields no object, the result is forced to kWaitFailed, so it takes the same
    // path as a failed wait and the last error decides the status.
    uint32_t result = object != nullptr ? object->wait(hlx::os::kInfinite) : hlx::os::kWaitFailed;
    if (result == hlx::os::kWaitObject0) return 0;
    if (result == hlx::os::kWaitAbandoned) return makeStatus(kAbandoned, result);
    if (result == hlx::os::kWaitTimeout) return makeStatus(kTimedOut, result);
    return mapError(kEventWaitErrors, hlx::os::getLastError());
}

opeStatus opeSetEvent(opeProcessInfo, opeHandle event) {
    auto object = KernelHandles::process().get<hlx::os::NamedEvent>(handleValue(event));
    // The null test comes first, so a missing object and a failed set end in the same mapping.
    if (object == nullptr || !object->set()) return mapError(kSetErrors, hlx::os::getLastError());
    return 0;
}

opeStatus opeResetEvent(opeProcessInfo, opeHandle event) {
    auto object = KernelHandles::process().get<hlx::os::NamedEvent>(handleValue(event));
    if (object == nullptr || !object->reset()) return mapError(kHandleErrors, hlx::os::getLastError());
    return 0;
}

opeStatus opeTestEvent(opeProcessInfo, opeHandle event, uint32_t* signalled) {
    if (signalled == nullptr) return makeStatus(kInvalidParameter, hlx::os::err::kInvalidParameter);
    auto object = KernelHandles::process().get<hlx::os::NamedEvent>(handleValue(event));
    // A wait of 0 returns at once and does not use up the signal of a manual-reset event, so
    // testing changes nothing. *signalled is left alone on failure.
    uint32_t result = object != nullptr ? object->wait(0) : hlx::os::kWaitFailed;
    if (result == hlx::os::kWaitObject0) {
        *signalled = 1;
        return 0;
    }
    if (result == hlx::os::kWaitTimeout) {
        *signalled = 0;
        return 0;
    }
    return mapError(kTestErrors, hlx::os::getLastError());
}

opeStatus opeCreateLock(opeProcessInfo info, const char* name, opeHandle* lock) {
    return createObject("@ope@lock@", info, name, lock, [](const std::string& full, bool* existed) {
        // The creator does not own the new mutex and has to take it with opeLock like any other
        // user.
        return hlx::os::NamedMutex::create(full, false, existed);
    });
}

opeStatus opeOpenLock(opeProcessInfo info, const char* name, opeHandle* lock) {
    return openObject<hlx::os::NamedMutex>("@ope@lock@", info, name, lock, [](const std::string& full) {
        return std::shared_ptr<hlx::os::NamedMutex>(hlx::os::NamedMutex::open(full));
    });
}

opeStatus opeCloseLock(opeProcessInfo, opeHandle* lock) { return closeObject(lock); }

opeStatus opeLock(opeProcessInfo, opeHandle lock, uint32_t flags) {
    auto object = KernelHandles::process().get<hlx::os::NamedMutex>(handleValue(lock));
    // Only bit 0 of the flags counts: 1 or 3 waits without limit, 0 or 2 only tries.
    uint32_t result = object != nullptr ? object->wait((flags & 1) != 0 ? hlx::os::kInfinite : 0) : hlx::os::kWaitFailed;
    // Abandoned: the caller owns the mutex now, so it is obtained.
    if (result == hlx::os::kWaitObject0 || result == hlx::os::kWaitAbandoned) return 0;
    // An unlimited wait does not time out, so this is the answer to a try.
    if (result == hlx::os::kWaitTimeout) return makeStatus(kLockNotObtained, result);
    return mapError(kHandleErrors, hlx::os::getLastError());
}

opeStatus opeUnlock(opeProcessInfo, opeHandle lock) {
    auto object = KernelHandles::process().get<hlx::os::NamedMutex>(handleValue(lock));
    if (object == nullptr || !object->release()) return mapError(kUnlockErrors, hlx::os::getLastError());
    return 0;
}

opeStatus opeStartProcess(opeProcessInfo, uint32_t keepFlags, const char* program, const char* arguments,
                          opeStartedProcess* started) {
    if (program == nullptr || started == nullptr) return makeStatus(kInvalidParameter, hlx::os::err::kInvalidParameter);
    // The command line is built to its length (argument vector), never in a fixed buffer.
    std::shared_ptr<hlx::os::Process> child = hlx::os::Process::start(program, splitArguments(arguments), true);
    if (child == nullptr) return mapError(kStartErrors, hlx::os::getLastError());
    started->processId = child->id();
    // Only the keep bit is stored, which lets opeKillProcess compare the whole field: 5 is stored
    // as 4, and 3 as 0.
    started->keepFlags = keepFlags & kKeepHandle;
    started->process.handle = 0;
    if (started->keepFlags != 0) {
        uint32_t handle = KernelHandles::process().add(child);
        if (handle == 0) return makeStatus(kOtherError, hlx::os::getLastError());
        started->process.handle = handle;
    }
    return 0;  // without the flag, the last reference goes here and the reaper takes the child
}

opeStatus opeWaitProcess(opeProcessInfo, opeStartedProcess started, uint32_t* exitCode) {
    // The keep flag is not checked here, unlike in opeKillProcess; the lookup alone decides
    // whether there is a child to wait for.
    auto child = KernelHandles::process().get<hlx::os::Process>(handleValue(started.process));
    if (child == nullptr) return makeStatus(kInvalidParameter, hlx::os::err::kInvalidHandle);
    uint32_t result = child->wait(hlx::os::kInfinite);
    if (result == hlx::os::kWaitTimeout || result == hlx::os::kWaitAbandoned) return makeStatus(kStillRunning, result);
    if (result != hlx::os::kWaitObject0) return makeStatus(kInvalidParameter, hlx::os::getLastError());
    uint32_t code = 0;
    if (!child->exitCode(&code)) return makeStatus(kOtherError, hlx::os::getLastError());
    if (exitCode != nullptr) *exitCode = code;
    // Closed last, once the exit code has been read: an earlier failure leaves the handle in the
    // table, so the wait can be repeated. After success, the number in the caller's record is no
    // longer valid.
    if (!KernelHandles::process().close(handleValue(started.process))) return makeStatus(kOtherError, hlx::os::getLastError());
    return 0;
}

opeStatus opeKillProcess(opeProcessInfo, opeStartedProcess* started) {
    if (started == nullptr || started->keepFlags != kKeepHandle) return makeStatus(kInvalidParameter, 0);
    auto child = KernelHandles::process().get<hlx::os::Process>(handleValue(started->process));
    if (child == nullptr) return makeStatus(kOtherError, hlx::os::err::kInvalidHandle);
    if (!child->terminate(0)) {
        // Windows reports a process that has ended as access denied, which maps here as "other".
        return mapError(kKillErrors, hlx::os::getLastError());
    }
    // The record is cleared only after both the termination and this close have succeeded; until
    // then it still names the process and its handle.
    if (!KernelHandles::process().close(handleValue(started->process)))
        return makeStatus(kProcessNotEnded, hlx::os::getLastError());
    *started = opeStartedProcess();
    return 0;
}

opeStatus opeSleep(opeProcessInfo, int32_t milliseconds) {
    // Refused before the cast to unsigned, where -1 would turn into 4294967295 milliseconds, about
    // 49 days.
    if (milliseconds < 0) return makeStatus(kInvalidParameter, 0);
    hlx::os::sleepMilliseconds(static_cast<uint32_t>(milliseconds));
    return 0;
}

opeStatus opeGetTime(opeProcessInfo, opeTime* time) {
    if (time == nullptr) return makeStatus(kInvalidParameter, hlx::os::err::kInvalidParameter);
    const hlx::os::WallTime now = hlx::os::wallTime();
    time->seconds = static_cast<uint32_t>(static_cast<uint64_t>(now.seconds));
    // Cut to whole milliseconds but expressed in microseconds: 123456789 ns gives 123 and then
    // 123000.
    time->microseconds = now.nanoseconds / 1000000 * 1000;
    return 0;
}

opeStatus opeObjectAttributes(opeSecurityAttributes* attributes, opeSecurityDescriptor* descriptor) {
    if (attributes == nullptr || descriptor == nullptr) return makeStatus(kOtherError, hlx::os::err::kInvalidParameter);
    descriptor->revision = 1;
    descriptor->ownerOnlyMode = 0600;
    attributes->length = 12;
    // A pointer, not a copy, so the descriptor must live as long as the attributes that refer to
    // it.
    attributes->descriptor = descriptor;
    attributes->inheritHandle = 0;
    return 0;
}

// Callers still evaluate the arguments they pass, so a costly one costs its time here too.
void opeTrace(const char*, ...) {}
