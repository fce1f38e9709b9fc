// The system-list calls (hlxCO_, include/hlx/hlxco.h): lists of the configured systems, the default
// system, the systems the live system objects are connected to, user IDs, environments, host
// versions and the policy questions, in plain, ANSI and wide forms.
//
// Each body is written once over the character type. The plain forms take and give OEM text: the
// configuration is asked in its wide forms, and names go from OEM to wide and back in one conversion
// each (Text<char>); the wide forms pass their text through. User IDs pass unconverted in every form.
#include "comm/system_lists.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "comm/api_frame.h"
#include "comm/caller_text.h"
#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "config/restrictions.h"
#include "os/ansi_case.h"
#include "os/process_identity.h"
#include "platform/handle_tables.h"
#include "platform/nl_trn.h"
#include "service/api_text_forms.h"
#include "service/call_frame.h"
#include "service/error_handles.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"

namespace rc = hlx::comm::rc;
using hlx::comm::isEmpty;
using hlx::comm::Text;
using hlx::comm::logParameterError;

namespace {

// Message 4011 takes two texts, in the order logParameterError gives them: the parameter's
// position in decimal, then the name of the call.
constexpr uint32_t kInvalidArgumentMessage = 4011;
constexpr uint32_t kOutOfMemoryMessage = 8;
// Answered both when a list handle has no name left and when an index lies past the last connected
// system or environment, so a caller can loop until it sees this one code.
constexpr uint32_t kListEnd = HLXCO_LIST_END;
constexpr uint32_t kNoDefaultSystem = HLXCO_NO_DEFAULT_SYSTEM;
constexpr uint32_t kNotSignedOn = HLXCO_NOT_SIGNED_ON_SYSTEM;
constexpr uint32_t kNotConfigured = HLXCO_NOT_CONFIGURED;
constexpr uint32_t kEnvironmentsNotRead = HLXCO_ENVIRONMENTS_NOT_READ;
constexpr uint32_t kNoSuchEnvironment = HLXCO_NO_SUCH_ENVIRONMENT;
constexpr uint32_t kEnvironmentIndexBeyond = 8505;  // the store's answer for an index past the last
constexpr uint32_t kStatusConfigured = 1;
// signedOnUser looks through objects in this state setting and tests isValidated itself; the
// connection questions ask with kConnectedState and take the lookup's word for it.
constexpr uint32_t kAnyState = 0;
constexpr uint32_t kConnectedState = 2;
constexpr uint32_t kAllServices = HLXCO_SERVICE_ALL;
constexpr uint32_t kSignonModeDefaultUser = 1;
constexpr uint32_t kSignonModeWindowsLogon = 3;
constexpr uint32_t kUserNameUnits = 257;
constexpr uint32_t kRestrictActiveEnvironment = 3601;
constexpr uint32_t kRestrictEnvironmentList = 3602;
constexpr uint32_t kRestrictNewSystems = 3603;

// The bytes a text needs with its terminator.
template <class Char>
uint32_t neededBytes(size_t characters) {
    // The sum is done in 64 bits so that it cannot wrap, and a size beyond 32 bits is held at
    // UINT32_MAX. With a kUnit of 2, 8 characters give (8 + 1) * 2 = 18 bytes.
    const uint64_t bytes = (static_cast<uint64_t>(characters) + 1) * Text<Char>::kUnit;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// The copy-out of the list calls: the text when *length bytes hold it (the length left as it was),
// else 111 with the size needed in *length and nothing written.
template <class Char>
uint32_t copyOut(Char* buffer, const std::basic_string<Char>& text, uint32_t* length) {
    // Lengths are bytes and include the terminator, in the wide forms too. For the char text
    // "SYSA", 5 bytes are needed: a *length of 4 becomes 5 and the call answers kBufferTooSmall,
    // while a *length of 20 gets the text and stays 20.
    const uint32_t needed = neededBytes<Char>(text.size());
    if (*length < needed) {
        *length = needed;
        return rc::kBufferTooSmall;
    }
    // c_str() ends in a terminator and needed counts it, so one copy moves the text and its end
    // together.
    std::memcpy(buffer, text.c_str(), needed);
    return 0;
}

// The pointer checks of a call that gives a name (buffer first, then its length; parameters 1 and 2):
// 4014 with message 4011 for the first that is null.
uint32_t checkOutput(const void* buffer, const uint32_t* length, const char* callName) {
    if (buffer == nullptr || length == nullptr) {
        // The calls that use this check have no error handle, so the message is logged with a null
        // error object. When both pointers are null, the buffer alone is reported, as parameter 1.
        logParameterError(nullptr, buffer == nullptr ? 1 : 2, callName);
        return rc::kNullPointer;
    }
    return 0;
}

// The object that a lookup found, with the use count it took, given back when this ends.
class Found {
  public:
    // Starts empty, so a lookup that finds nothing leaves nothing to give back. Use one Found for
    // one lookup: a second lookup through place() would overwrite the pointer and lose the use
    // count of the first object.
    Found() = default;
    ~Found() {
        if (object_ != nullptr) PiCoSystem::releaseObject(object_);
    }
    // A copy would hold the same pointer and give the one use count back twice.
    Found(const Found&) = delete;
    Found& operator=(const Found&) = delete;
    // The lookup writes the object's address here. Use operator-> after a lookup that answered 0,
    // since until then the pointer is null.
    PiCoSystem** place() { return &object_; }
    PiCoSystem* operator->() const { return object_; }

  private:
    PiCoSystem* object_ = nullptr;
};

// The index-th (from 1) live object of the wide name (null: any) in the state.
uint32_t findObject(Found& found, const PiWString* name, uint32_t state, uint32_t index) {
    // Answers 0 when an object was found. The callers here take any other value as "no such
    // object" and do not tell the reasons apart.
    return PiCoSystem::getObjectByNameW(name != nullptr ? name->c_str() : nullptr, found.place(), state, index);
}

// ---- Lists ----

uint32_t addList(std::unique_ptr<SysNameList> list, uint32_t* handle, SvMessage* error) {
    // The table may have to grow and can throw. The unique_ptr still owns the list at that point,
    // so the list is freed on the way out, and *handle is not assigned.
    try {
        *handle = sysListHandles.add(list.get());
    } catch (const std::bad_alloc&) {
        hlx::comm::logCommunicationMessage(error, kOutOfMemoryMessage);
        return rc::kOutOfMemory;
    }
    // From here on the handle table holds the list, until hlxCO_DeleteSysListHandle takes it out
    // again. Releasing before add succeeded would leak the list on a throw.
    list.release();
    return 0;
}

// Reads the names once and keeps them in the list object, so later steps through the handle work
// on that copy and do not ask the configuration again. *handle is written as the last act, in
// addList; a failure before that leaves it as it was. A null environment is passed on to the
// configuration as null.
uint32_t createList(uint32_t* handle, uint32_t errorHandle, const char16_t* environment, const char* callName) {
    SvMessage* error = nullptr;
    // The error object is reset before the first check, so that whatever is logged below belongs
    // to this call.
    resetErrHandle(errorHandle, &error);
    if (handle == nullptr) {
        logParameterError(error, 1, callName);
        return rc::kNullPointer;
    }
    std::unique_ptr<SysNameList> list(new (std::nothrow) SysNameList());
    if (!list) {
        hlx::comm::logCommunicationMessage(error, kOutOfMemoryMessage);
        return rc::kOutOfMemory;
    }
    PiCoSCfg config;
    // The configuration's code goes back to the caller unchanged, and the unique_ptr frees the
    // unfinished list.
    if (uint32_t got = config.getConfigSystemListW(list->names, environment)) return got;
    list->readPosition = 0;
    return addList(std::move(list), handle, error);
}

// Makes a list for a named environment, in three steps: the null check, the question whether the
// environment is available, then createList. A null or empty environment means the plain list and
// is handed to hlxCO_CreateSysListHandle.
template <class Char, uint32_t N>
uint32_t createListEnv(const char (&name)[N], uint32_t* handle, uint32_t errorHandle, const Char* environment) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        // createList checks this pointer as well, but the check has to come first here: the branch
        // for an empty environment would report the error under the name hlxCO_CreateSysListHandle
        // instead of this call's.
        if (handle == nullptr) {
            SvMessage* error = nullptr;
            resetErrHandle(errorHandle, &error);
            logParameterError(error, 1, name);
            return rc::kNullPointer;
        }
        if (isEmpty(environment)) return hlxCO_CreateSysListHandle(handle, errorHandle);
        const PiWString wide = Text<Char>::wide(environment);
        PiCoSCfg config;
        int32_t available = 0;
        // Two outcomes are kept apart: a question that failed gives the configuration's own code,
        // and a question answered with "not available" gives kNoSuchEnvironment. Neither creates a
        // list.
        if (uint32_t asked = config.environmentIsAvailableW(wide.c_str(), &available)) return asked;
        if (available == 0) return kNoSuchEnvironment;
        return createList(handle, errorHandle, wide.c_str(), name);
    });
}

// Gives the name at the list's read position and then moves the position on by one. There is no
// way back to an earlier name through this call; a caller who wants to start again makes a new
// list.
template <class Char, uint32_t N>
uint32_t nextName(const char (&name)[N], uint32_t listHandle, Char* buffer, uint32_t size, uint32_t* needed) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        // Both pointers are checked before returning, so a call with two null pointers logs two
        // messages, for parameters 2 and 4.
        uint32_t result = 0;
        if (buffer == nullptr) {
            logParameterError(nullptr, 2, name);
            result = rc::kNullPointer;
        }
        if (needed == nullptr) {
            logParameterError(nullptr, 4, name);
            result = rc::kNullPointer;
        }
        if (result != 0) return result;
        SysNameList* list = sysListHandles.get(listHandle);
        if (list == nullptr) {
            logParameterError(nullptr, 1, name);
            return rc::kNoSuchObject;
        }
        // At the end neither the buffer nor *needed is touched, and the position stays put, so
        // further calls give the same answer.
        if (list->readPosition >= list->names.size()) return kListEnd;
        const std::basic_string<Char> text = Text<Char>::out(list->names[list->readPosition]);
        *needed = neededBytes<Char>(text.size());
        // *needed is already set and the position has not moved, so the caller can repeat the call
        // with a larger buffer and get the same name. For the char name "SYSTEM1", a size of 5
        // sets *needed to 8; the next call with 8 bytes copies it.
        if (size < *needed) return rc::kBufferTooSmall;
        std::memcpy(buffer, text.c_str(), *needed);
        // Moved on after the copy; moving it earlier would skip a name whenever the buffer was too
        // small.
        ++list->readPosition;
        return 0;
    });
}

// ---- Names of the configuration and of live objects ----

template <class Char, uint32_t N>
uint32_t defaultName(const char (&name)[N], Char* buffer, uint32_t size, uint32_t* needed, uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        SvMessage* error = nullptr;
        resetErrHandle(errorHandle, &error);
        // The first null pointer ends the call, so one message is logged at most, unlike nextName,
        // which reports both. The message goes to the caller's error object, reset just before.
        if (buffer == nullptr) {
            logParameterError(error, 1, name);
            return rc::kNullPointer;
        }
        if (needed == nullptr) {
            logParameterError(error, 3, name);
            return rc::kNullPointer;
        }
        PiWString system;
        PiCoSCfg config;
        if (config.getDefaultSystemNameW(system, nullptr) != 0) system.clear();  // unreadable counts as none
        const std::basic_string<Char> text = Text<Char>::out(system);
        // Having no default system is an answer of its own and not an empty name with 0: *needed
        // becomes 0 and the code is kNoDefaultSystem.
        if (text.empty()) {
            *needed = 0;
            if (size > 0) buffer[0] = Char{};
            return kNoDefaultSystem;
        }
        *needed = neededBytes<Char>(text.size());
        // Unlike copyOut, this call has its size and its needed length in separate parameters, so
        // *needed is set on success as well as on failure.
        if (size < *needed) {
            if (size > 0) buffer[0] = Char{};
            return rc::kBufferTooSmall;
        }
        std::memcpy(buffer, text.c_str(), *needed);
        return 0;
    });
}

// Gives the name of one connected object by index. The index runs over live objects and not over
// distinct names; nothing here filters out a name that comes up twice.
template <class Char, uint32_t N>
uint32_t connectedName(const char (&name)[N], Char* buffer, uint32_t* length, uint32_t index) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        if (uint32_t missing = checkOutput(buffer, length, name)) return missing;
        Found found;
        // Callers count from 0 and the lookup counts from 1, so index 0 asks for object 1 and
        // index 2 for object 3. A failed lookup is reported as the end of the list, whatever its
        // code.
        if (findObject(found, nullptr, kConnectedState, index + 1) != 0) return kListEnd;
        // The name is copied while found still holds the object's use count; found gives it back
        // when the lambda ends, after copyOut.
        const std::basic_string<Char> text = Text<Char>::out(PiWString(found->getSystemNameW()));
        return copyOut(buffer, text, length);
    });
}

// Answers 1 or 0, never an error code. A null environment may turn into an empty text here, and
// that does no harm, because systemIsConfiguredW turns an empty environment back into null.
template <class Char, uint32_t N>
uint32_t configured(const char (&name)[N], const Char* system, const Char* environment) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        const PiWString wideSystem = Text<Char>::wide(system);
        const PiWString wideEnvironment = Text<Char>::wide(environment);
        return hlx::comm::systemIsConfiguredW(wideSystem.c_str(), wideEnvironment.c_str()) ? 1 : 0;
    });
}

// Answers 1 when at least one live object of that name is in the connected state, which is why
// asking for the first is enough.
template <class Char, uint32_t N>
uint32_t connected(const char (&name)[N], const Char* system) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        // A null name is answered before any lookup; for findObject a null name means any system,
        // which is a different question.
        if (system == nullptr) return 0;
        const PiWString wide = Text<Char>::wide(system);
        Found found;
        return findObject(found, &wide, kConnectedState, 1) == 0 ? 1 : 0;
    });
}

// Adds up the counts of all connected objects of the system: two objects with 3 and 1
// conversations give 4. An unknown system gives 0, the same as a null name.
template <class Char, uint32_t N>
uint32_t conversations(const char (&name)[N], const Char* system) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        if (system == nullptr) return 0;
        const PiWString wide = Text<Char>::wide(system);
        uint32_t sum = 0;
        // Indexes run from 1 until a lookup fails. The test n != 0 ends the loop should the
        // counter ever wrap round.
        for (uint32_t n = 1; n != 0; ++n) {
            // Declared inside the loop so that the use count of one object is given back before
            // the next is looked up.
            Found found;
            if (findObject(found, &wide, kConnectedState, n) != 0) break;
            // Set to 0 for every object, so that one for which isConnected stores no count adds
            // nothing to the sum.
            uint32_t count = 0;
            found->isConnected(kAllServices, &count);
            sum += count;
        }
        return sum;
    });
}

// ---- User IDs ----

// The user ID of the first validated live object of the system: 6004 when there is none.
template <class Char>
uint32_t signedOnUser(const PiWString& system, std::basic_string<Char>& userId) {
    for (uint32_t n = 1; n != 0; ++n) {
        Found found;
        if (findObject(found, &system, kAnyState, n) != 0) break;
        // Objects that exist but are not validated are passed over; leaving the loop body this way
        // also gives back the use count.
        if (found->isValidated() == 0) continue;
        // Room for ten characters and a terminator. The array is zeroed, so it reads as an empty
        // text until the object fills it.
        Char text[11] = {};
        uint32_t got = 0;
        if constexpr (std::is_same_v<Char, char>) {
            got = found->getUserID(text);
        } else {
            got = found->getUserIDW(text);
        }
        // The first validated object decides: when its user ID cannot be had, that code is
        // returned and no further object is tried.
        if (got != 0) return got;
        userId = text;
        return 0;
    }
    return kNotSignedOn;
}

// The name of the calling thread's user in capitals; empty when it cannot be had.
template <class Char>
std::basic_string<Char> windowsUser() {
    // The size goes in as the number of characters the array holds, not as bytes, which matters
    // for the wide form.
    Char text[kUserNameUnits] = {};
    uint32_t size = kUserNameUnits;
    if constexpr (std::is_same_v<Char, char>) {
        if (!hlx::os::getUserNameA(text, &size)) return {};
        PiString user(text);
        return user.toUpper();  // byte by byte
    } else {
        if (!hlx::os::getUserNameW(text, &size)) return {};
        std::u16string user(text);
        // Capitals are made one UTF-16 unit at a time, so the name keeps its length.
        for (char16_t& unit : user) unit = hlx::os::charUpperW(unit);
        return user;
    }
}

// The user ID the configured system signs on with by its signon mode: 6005 when it is not configured.
template <class Char>
uint32_t configuredUser(const Char* systemText, const PiWString& system, std::basic_string<Char>& userId) {
    // Asked without an environment, and asked first, so that an unknown system gives
    // kNotConfigured before its signon mode is read.
    if (!hlx::comm::systemIsConfiguredW(system.c_str(), nullptr)) return kNotConfigured;
    PiCoSCfg config;
    uint32_t mode = 0;
    // The return code is not looked at. The mode starts at 0, which matches neither case below, so
    // if no mode is stored here the call ends with an empty user ID and 0.
    config.getSignonModeW(system.c_str(), &mode);
    if (mode == kSignonModeDefaultUser) {
        // The user ID is fetched in the caller's own character type, so it needs no conversion
        // afterwards. That is why the function takes the system name twice: as the caller gave it
        // for the char form, and wide for the other calls.
        if constexpr (std::is_same_v<Char, char>) {
            PiString stored;
            const OemArgument name(systemText);
            if (uint32_t got = config.getUserID(name.get(), stored, 0, nullptr)) return got;
            userId = stored;
        } else {
            PiWString stored;
            if (uint32_t got = config.getUserIDW(system.c_str(), stored, 0, nullptr)) return got;
            userId = stored;
        }
        return 0;
    }
    if (mode == kSignonModeWindowsLogon) {
        // A user name that cannot be had comes back empty and is still a success; the caller sees
        // an empty user ID, not an error.
        userId = windowsUser<Char>();
        return 0;
    }
    // For all other modes there is no user ID to tell. The answer is 0 with an empty text, for
    // which copyOut still needs room for the terminator.
    userId.clear();
    return 0;
}

// Gives the user ID from one of two sources: source 1 asks the live, validated objects of the
// system, source 0 asks the configuration and its signon mode.
template <class Char, uint32_t N>
uint32_t userIdOf(const char (&name)[N], const Char* system, Char* buffer, uint32_t source, uint32_t* length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        // All four parameters are checked and each bad one is logged, and the last failure found
        // sets the result. A null system together with a source of 2 logs parameters 1 and 3 and
        // answers kInvalidParameter.
        uint32_t result = 0;
        if (system == nullptr) {
            logParameterError(nullptr, 1, name);
            result = rc::kNullPointer;
        }
        if (buffer == nullptr) {
            logParameterError(nullptr, 2, name);
            result = rc::kNullPointer;
        }
        if (length == nullptr) {
            logParameterError(nullptr, 4, name);
            result = rc::kNullPointer;
        }
        if (source != 0 && source != 1) {
            logParameterError(nullptr, 3, name);
            result = rc::kInvalidParameter;
        }
        if (result != 0) return result;
        const PiWString wide = Text<Char>::wide(system);
        std::basic_string<Char> userId;
        const uint32_t chosen = source == 1 ? signedOnUser<Char>(wide, userId) : configuredUser<Char>(system, wide, userId);
        // The reason is passed on as it is, so the caller can tell "not signed on" from "not
        // configured". *length is not touched in this case.
        if (chosen != 0) return chosen;
        return copyOut(buffer, userId, length);
    });
}

// ---- Environments ----

template <class Char, uint32_t N>
uint32_t environmentName(const char (&name)[N], Char* buffer, uint32_t* length, uint32_t index) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        if (uint32_t missing = checkOutput(buffer, length, name)) return missing;
        PiWString environment;
        PiCoSCfg config;
        const uint32_t got = config.getEnvironmentW(index, environment);
        // The store's own code for an index too high is turned into the end code of the list
        // calls; its other failures go back unchanged, so a read error does not look like the end
        // of the list.
        if (got == kEnvironmentIndexBeyond) return kListEnd;
        if (got != 0) return got;
        const std::basic_string<Char> text = Text<Char>::out(environment);
        // An environment without a name ends the list too, so a caller who loops until kListEnd
        // stops there.
        if (text.empty()) return kListEnd;
        return copyOut(buffer, text, length);
    });
}

template <class Char, uint32_t N>
uint32_t activeEnvironment(const char (&name)[N], Char* buffer, uint32_t* length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        if (uint32_t missing = checkOutput(buffer, length, name)) return missing;
        PiWString environment;
        PiCoSCfg config;
        // No environment text is made up when the question fails; the configuration's code is
        // returned and *length keeps its value.
        if (uint32_t got = config.getCurrentEnvironmentW(environment)) return got;
        return copyOut(buffer, Text<Char>::out(environment), length);
    });
}

// ---- Host version and policies ----

template <class Char, uint32_t N>
uint32_t hostVersion(const char (&name)[N], const Char* system, uint32_t* version, uint32_t* release) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        // Returned without a logged message, unlike the null checks of the other calls that answer
        // with codes.
        if (system == nullptr) return rc::kNullPointer;
        const PiWString wide = Text<Char>::wide(system);
        // Asked before anything is made, so no system object is created for a name that is not
        // configured.
        if (!hlx::comm::systemIsConfiguredW(wide.c_str(), nullptr)) return kNotConfigured;
        // The version is asked of a system object made for this call alone; the handle does not
        // leave this function.
        uint32_t handle = 0;
        uint32_t made = 0;
        if constexpr (std::is_same_v<Char, char>) {
            made = hlxCO_CreateSystem(system, &handle);
        } else {
            made = hlxCO_CreateSystemW(system, &handle);
        }
        if (made != 0) return made;
        const uint32_t got = hlxCO_GetHostVRM(handle, version, release, nullptr);
        // Deleted whether or not the version could be read. The answer was saved in got first, and
        // the result of the delete is not used.
        hlxCO_DeleteSystem(handle);
        return got;
    });
}

// Both conditions must hold, so a question that fails counts as "not mandated".
bool environmentMandated(const char16_t* environment) {
    PiCoSCfg config;
    int32_t mandated = 0;
    return config.environmentIsMandatedW(environment, &mandated) == 0 && mandated != 0;
}

// Answers 1 for a restriction check that gives exactly 1 and 0 for any other value.
// hlxCO_CanModifySystemList is wider and takes every value but 0: a check that gave 2 would be 0
// here and 1 there.
template <uint32_t N>
uint32_t allowedExactly(const char (&name)[N], uint32_t restriction) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t { return checkRestrictionQuiet(restriction) == 1 ? 1 : 0; });
}

// The answer is the mandate turned round: a mandated environment gives 0, one that is not gives 1.
template <class Char, uint32_t N>
uint32_t systemListModifiable(const char (&name)[N], const Char* environment) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        const PiWString wide = Text<Char>::wide(environment);
        // The null is kept apart from an empty text on purpose of the question: without this test
        // a null environment would reach the configuration as the converted text and not as null.
        return environmentMandated(environment != nullptr ? wide.c_str() : nullptr) ? 0 : 1;
    });
}

// An ANSI form whose plain form answers 1 or 0: the OEM copies of the texts (null stays null); a copy
// that cannot be made answers 0.
template <uint32_t N, size_t K, class Plain>
uint32_t ansiAnswer(const char (&name)[N], const std::array<const char*, K>& ansiTexts, Plain&& plain) {
    // copies owns the converted texts and oem holds plain pointers to them, in the same order.
    // They stay valid while plain runs and are freed when the lambda ends, so plain must not keep
    // them.
    hlx::service::CallFrameRc frame(dTraceCommAPI, name);
    return traced(frame, [&]() -> uint32_t {
        std::array<std::unique_ptr<char[]>, K> copies;
        std::array<const char*, K> oem{};
        for (size_t i = 0; i < K; ++i) {
            if (ansiTexts[i] == nullptr) continue;
            if (copyAnsiToOem(ansiTexts[i], copies[i], nullptr) != 0) return 0;
            oem[i] = copies[i].get();
        }
        return plain(oem);
    });
}

using Texts0 = std::array<const char*, 0>;
using Texts1 = std::array<const char*, 1>;
using Texts2 = std::array<const char*, 2>;

// The error object of an error handle, without resetting it.
SvMessage* errorObjectOf(uint32_t errorHandle) {
    // The handle is checked before the lookup; one that is not valid gives null. Not resetting
    // matters after a plain form has run, since its messages are then already in the error object.
    return SvMessage::isValidErrHandle(errorHandle) ? SvMessage::lookupErrHandle(errorHandle) : nullptr;
}

}  // namespace

// ---- Shared routines ----

namespace hlx::comm {

// The one place that ties the messages of these calls to the component text "Communication" and to
// the message DLL hlxComMsgDll.
void logCommunicationMessage(SvMessage* error, uint32_t messageId, const char* text1, const char* text2,
                             const char* text3, const char* text4, const char* text5) {
    logMriMessage(error, PiString("Communication"), &hlxComMsgDll, messageId, 0, text1, text2, text3, text4, text5,
                  0);
}

// The position counts from 1 in the parameter order of the public call, which need not be the
// order of the helper that found the error: nextName reports its list handle as 1 and the needed
// pointer as 4.
void logParameterError(SvMessage* error, uint32_t position, const char* callName) {
    // Kept in a variable because the log call takes a bare pointer, which has to stay valid until
    // that call returns.
    const std::string text = std::to_string(position);
    logCommunicationMessage(error, kInvalidArgumentMessage, text.c_str(), callName);
}

// True when the status could be read and the flag is set; a failed read counts as not configured.
// An empty system name is false without asking, and an empty environment is passed as null.
bool systemIsConfigured(const char* systemName, const char* environment) {
    if (isEmpty(systemName)) return false;
    PiCoSCfg config;
    int32_t flag = 0;
    return config.getSystemStatus(systemName, kStatusConfigured, &flag, isEmpty(environment) ? nullptr : environment) ==
               0 &&
           flag != 0;
}

bool systemIsConfiguredW(const char16_t* systemName, const char16_t* environment) {
    if (isEmpty(systemName)) return false;
    PiCoSCfg config;
    int32_t flag = 0;
    return config.getSystemStatusW(systemName, kStatusConfigured, &flag,
                                   isEmpty(environment) ? nullptr : environment) == 0 &&
           flag != 0;
}

}  // namespace hlx::comm

uint32_t createSysListHandle(uint32_t* handle, uint32_t errorHandle, const char* environment, const char* callName) {
    // Null is passed on as null and not converted, so that "no environment" does not turn into an
    // environment with an empty name.
    if (environment == nullptr) return createList(handle, errorHandle, nullptr, callName);
    const PiWString wide = Text<char>::wide(environment);
    return createList(handle, errorHandle, wide.c_str(), callName);
}

uint32_t createSysListHandleW(uint32_t* handle, uint32_t errorHandle, const char16_t* environment,
                              const char* callName) {
    return createList(handle, errorHandle, environment, callName);
}

// Kind 0 asks for a connected system and kind 1 for an environment; third is the index in both
// cases.
uint32_t getSysTextAnsi(uint32_t kind, char* buffer, uint32_t* length, uint32_t third) {
    uint32_t result = 0;
    if (kind == 0) {
        result = hlxCO_GetConnectedSysName(buffer, length, third);
    } else if (kind == 1) {
        result = hlxCO_GetEnvironmentName(buffer, length, third);
    }
    // Converted in place, and after success alone: when the plain form fails, it has written no
    // text to the buffer.
    if (result == 0 && buffer != nullptr) NlTrnOemToChar(buffer, buffer, nullptr);
    return result;
}

// Kinds 2 and 3 carry on the numbering of getSysTextAnsi. The answer is 1 or 0, so a name that
// cannot be converted is told as 0, the same as a system that is not found. A null name stays null
// for the plain form.
uint32_t testSystemAnsi(uint32_t kind, const char* ansiName) {
    std::unique_ptr<char[]> oem;
    if (ansiName != nullptr && copyAnsiToOem(ansiName, oem, nullptr) != 0) return 0;
    uint32_t answer = 0;
    if (kind == 2) {
        answer = hlxCO_IsSystemConfigured(oem.get());
    } else if (kind == 3) {
        answer = hlxCO_IsSystemConnected(oem.get());
    }
    return answer;
}

// ---- Lists ----

uint32_t hlxCO_CreateSysListHandle(uint32_t* listHandle, uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_CreateSysListHandle");
    return traced(frame, [&] {
        return createSysListHandle(listHandle, errorHandle, nullptr, "hlxCO_CreateSysListHandle");
    });
}

uint32_t hlxCO_CreateSysListHandleEnv(uint32_t* listHandle, uint32_t errorHandle, const char* environment) {
    return createListEnv("hlxCO_CreateSysListHandleEnv", listHandle, errorHandle, environment);
}

uint32_t hlxCO_CreateSysListHandleEnvW(uint32_t* listHandle, uint32_t errorHandle, const char16_t* environment) {
    return createListEnv("hlxCO_CreateSysListHandleEnvW", listHandle, errorHandle, environment);
}

uint32_t hlxCO_CreateSysListHandleEnvA(uint32_t* listHandle, uint32_t errorHandle, const char* environment) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_CreateSysListHandleEnvA");
    return traced(frame, [&]() -> uint32_t {
        std::unique_ptr<char[]> oem;
        if (environment != nullptr) {
            // This call answers with codes, so a failed conversion is returned as its own code,
            // where the yes-or-no calls can but answer 0.
            if (uint32_t copied = copyAnsiToOem(environment, oem, errorObjectOf(errorHandle))) return copied;
        }
        // The handle pointer is left to the plain form to check, so the message for a null one
        // carries the plain form's name.
        return hlxCO_CreateSysListHandleEnv(listHandle, errorHandle, oem.get());
    });
}

uint32_t hlxCO_DeleteSysListHandle(uint32_t listHandle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_DeleteSysListHandle");
    return traced(frame, [&]() -> uint32_t {
        // take removes the entry from the table and hands over the list, which the unique_ptr then
        // frees at the end of the lambda. A handle the table does not know gives null.
        std::unique_ptr<SysNameList> list(sysListHandles.take(listHandle));
        if (!list) {
            logParameterError(nullptr, 1, "hlxCO_DeleteSysListHandle");
            return rc::kNoSuchObject;
        }
        return 0;
    });
}

uint32_t hlxCO_GetSysListSize(uint32_t listHandle, uint32_t* count) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSysListSize");
    return traced(frame, [&]() -> uint32_t {
        if (count == nullptr) {
            logParameterError(nullptr, 2, "hlxCO_GetSysListSize");
            return rc::kNullPointer;
        }
        const SysNameList* list = sysListHandles.get(listHandle);
        if (list == nullptr) {
            logParameterError(nullptr, 1, "hlxCO_GetSysListSize");
            return rc::kNoSuchObject;
        }
        *count = static_cast<uint32_t>(list->names.size());
        return 0;
    });
}

uint32_t hlxCO_GetNextSysName(uint32_t listHandle, char* buffer, uint32_t size, uint32_t* needed) {
    return nextName("hlxCO_GetNextSysName", listHandle, buffer, size, needed);
}

uint32_t hlxCO_GetNextSysNameW(uint32_t listHandle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    return nextName("hlxCO_GetNextSysNameW", listHandle, buffer, size, needed);
}

uint32_t hlxCO_GetNextSysNameA(uint32_t listHandle, char* buffer, uint32_t size, uint32_t* needed) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetNextSysNameA", Texts0{}, {buffer},
                               [&](const Texts0&) { return hlxCO_GetNextSysName(listHandle, buffer, size, needed); });
}

// ---- Default, connected and configured systems ----

uint32_t hlxCO_GetDefaultSysName(char* buffer, uint32_t size, uint32_t* needed, uint32_t errorHandle) {
    return defaultName("hlxCO_GetDefaultSysName", buffer, size, needed, errorHandle);
}

uint32_t hlxCO_GetDefaultSysNameW(char16_t* buffer, uint32_t size, uint32_t* needed, uint32_t errorHandle) {
    return defaultName("hlxCO_GetDefaultSysNameW", buffer, size, needed, errorHandle);
}

uint32_t hlxCO_GetDefaultSysNameA(char* buffer, uint32_t size, uint32_t* needed, uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetDefaultSysNameA");
    return traced(frame, [&]() -> uint32_t {
        const uint32_t result = hlxCO_GetDefaultSysName(buffer, size, needed, errorHandle);
        // A result of 0 means that the plain form has checked the buffer and put a terminated name
        // there. With every other result there is no name to convert.
        if (result == 0) NlTrnOemToChar(buffer, buffer, errorObjectOf(errorHandle));
        return result;
    });
}

uint32_t hlxCO_GetConnectedSysName(char* buffer, uint32_t* length, uint32_t index) {
    return connectedName("hlxCO_GetConnectedSysName", buffer, length, index);
}

uint32_t hlxCO_GetConnectedSysNameW(char16_t* buffer, uint32_t* length, uint32_t index) {
    return connectedName("hlxCO_GetConnectedSysNameW", buffer, length, index);
}

uint32_t hlxCO_GetConnectedSysNameA(char* buffer, uint32_t* length, uint32_t index) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetConnectedSysNameA");
    return traced(frame, [&] { return getSysTextAnsi(0, buffer, length, index); });
}

uint32_t hlxCO_IsSystemConfigured(const char* systemName) {
    // The character type is written out because the compiler cannot deduce Char from a bare
    // nullptr.
    return configured<char>("hlxCO_IsSystemConfigured", systemName, nullptr);
}

uint32_t hlxCO_IsSystemConfiguredW(const char16_t* systemName) {
    return configured<char16_t>("hlxCO_IsSystemConfiguredW", systemName, nullptr);
}

uint32_t hlxCO_IsSystemConfiguredA(const char* systemName) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_IsSystemConfiguredA");
    return traced(frame, [&] { return testSystemAnsi(2, systemName); });
}

uint32_t hlxCO_IsSystemConfiguredEnv(const char* systemName, const char* environment) {
    return configured<char>("hlxCO_IsSystemConfiguredEnv", systemName, environment);
}

uint32_t hlxCO_IsSystemConfiguredEnvW(const char16_t* systemName, const char16_t* environment) {
    return configured<char16_t>("hlxCO_IsSystemConfiguredEnvW", systemName, environment);
}

uint32_t hlxCO_IsSystemConfiguredEnvA(const char* systemName, const char* environment) {
    return ansiAnswer("hlxCO_IsSystemConfiguredEnvA", Texts2{systemName, environment},
                      [](const Texts2& oem) { return hlxCO_IsSystemConfiguredEnv(oem[0], oem[1]); });
}

uint32_t hlxCO_IsSystemConnected(const char* systemName) { return connected("hlxCO_IsSystemConnected", systemName); }

uint32_t hlxCO_IsSystemConnectedW(const char16_t* systemName) {
    return connected("hlxCO_IsSystemConnectedW", systemName);
}

uint32_t hlxCO_IsSystemConnectedA(const char* systemName) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_IsSystemConnectedA");
    return traced(frame, [&] { return testSystemAnsi(3, systemName); });
}

uint32_t hlxCO_GetActiveConversations(const char* systemName) {
    return conversations("hlxCO_GetActiveConversations", systemName);
}

uint32_t hlxCO_GetActiveConversationsW(const char16_t* systemName) {
    return conversations("hlxCO_GetActiveConversationsW", systemName);
}

uint32_t hlxCO_GetActiveConversationsA(const char* systemName) {
    // The count passes through ansiAnswer unchanged. A name that cannot be converted therefore
    // reads as 0 conversations.
    return ansiAnswer("hlxCO_GetActiveConversationsA", Texts1{systemName},
                      [](const Texts1& oem) { return hlxCO_GetActiveConversations(oem[0]); });
}

// ---- User IDs ----

uint32_t hlxCO_GetUserID(const char* systemName, char* buffer, uint32_t source, uint32_t* length) {
    return userIdOf("hlxCO_GetUserID", systemName, buffer, source, length);
}

uint32_t hlxCO_GetUserIDW(const char16_t* systemName, char16_t* buffer, uint32_t source, uint32_t* length) {
    return userIdOf("hlxCO_GetUserIDW", systemName, buffer, source, length);
}

uint32_t hlxCO_GetUserIDA(const char* systemName, char* buffer, uint32_t source, uint32_t* length) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetUserIDA", Texts0{}, {},
                               [&](const Texts0&) { return hlxCO_GetUserID(systemName, buffer, source, length); });
}

// ---- Environments ----

uint32_t hlxCO_GetNumberOfEnvironments(uint32_t* count) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetNumberOfEnvironments");
    return traced(frame, [&]() -> uint32_t {
        if (count == nullptr) {
            logParameterError(nullptr, 1, "hlxCO_GetNumberOfEnvironments");
            return rc::kNullPointer;
        }
        PiCoSCfg config;
        // Whatever the reason, a failure is reported as the one code kEnvironmentsNotRead. The
        // count goes straight from the configuration to the caller's variable.
        return config.getNumEnvironments(count) != 0 ? kEnvironmentsNotRead : 0;
    });
}

uint32_t hlxCO_GetEnvironmentName(char* buffer, uint32_t* length, uint32_t index) {
    return environmentName("hlxCO_GetEnvironmentName", buffer, length, index);
}

uint32_t hlxCO_GetEnvironmentNameW(char16_t* buffer, uint32_t* length, uint32_t index) {
    return environmentName("hlxCO_GetEnvironmentNameW", buffer, length, index);
}

uint32_t hlxCO_GetEnvironmentNameA(char* buffer, uint32_t* length, uint32_t index) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetEnvironmentNameA");
    return traced(frame, [&] { return getSysTextAnsi(1, buffer, length, index); });
}

uint32_t hlxCO_GetActiveEnvironment(char* buffer, uint32_t* length) {
    return activeEnvironment("hlxCO_GetActiveEnvironment", buffer, length);
}

uint32_t hlxCO_GetActiveEnvironmentW(char16_t* buffer, uint32_t* length) {
    return activeEnvironment("hlxCO_GetActiveEnvironmentW", buffer, length);
}

uint32_t hlxCO_GetActiveEnvironmentA(char* buffer, uint32_t* length) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetActiveEnvironmentA", Texts0{}, {buffer},
                               [&](const Texts0&) { return hlxCO_GetActiveEnvironment(buffer, length); });
}

// ---- Host version ----

uint32_t hlxCO_GetHostVersion(const char* systemName, uint32_t* version, uint32_t* release) {
    return hostVersion("hlxCO_GetHostVersion", systemName, version, release);
}

uint32_t hlxCO_GetHostVersionW(const char16_t* systemName, uint32_t* version, uint32_t* release) {
    return hostVersion("hlxCO_GetHostVersionW", systemName, version, release);
}

uint32_t hlxCO_GetHostVersionA(const char* systemName, uint32_t* version, uint32_t* release) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetHostVersionA", Texts1{systemName}, {},
                               [&](const Texts1& oem) { return hlxCO_GetHostVersion(oem[0], version, release); });
}

// ---- Policies ----

uint32_t hlxCO_CanConnectNewSystem() { return allowedExactly("hlxCO_CanConnectNewSystem", kRestrictNewSystems); }

uint32_t hlxCO_CanSetActiveEnvironment() {
    return allowedExactly("hlxCO_CanSetActiveEnvironment", kRestrictActiveEnvironment);
}

uint32_t hlxCO_CanModifyEnvironmentList() {
    return allowedExactly("hlxCO_CanModifyEnvironmentList", kRestrictEnvironmentList);
}

uint32_t hlxCO_CanModifySystemList() {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_CanModifySystemList");
    return traced(frame, [&]() -> uint32_t {
        // A mandate, asked without naming an environment, settles the answer before the
        // restriction is looked at.
        if (environmentMandated(nullptr)) return 0;
        return checkRestrictionQuiet(kRestrictNewSystems) != 0 ? 1 : 0;
    });
}

// Goes by the mandate of the environment alone; unlike hlxCO_CanModifySystemList it does not ask
// the restriction on new systems, so the two can differ.
uint32_t hlxCO_CanModifySystemListEnv(const char* environment) {
    return systemListModifiable("hlxCO_CanModifySystemListEnv", environment);
}

uint32_t hlxCO_CanModifySystemListEnvW(const char16_t* environment) {
    return systemListModifiable("hlxCO_CanModifySystemListEnvW", environment);
}

// A name that cannot be converted answers 0, so in doubt the list counts as not modifiable. A null
// environment reaches the plain form as null.
uint32_t hlxCO_CanModifySystemListEnvA(const char* environment) {
    return ansiAnswer("hlxCO_CanModifySystemListEnvA", Texts1{environment},
                      [](const Texts1& oem) { return hlxCO_CanModifySystemListEnv(oem[0]); });
}
