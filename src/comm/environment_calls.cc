// The environment calls (hlxCO_, reached by ordinal): create, rename, delete and activate
// environments, set and read an environment's default system, make a system object from a system's
// stored configuration, store one, and remove a system from an environment.
//
// Each call checks its arguments in a fixed order (the first failing test decides the code), settles
// which environment is meant, and hands the one change to a PiCoSCfg of its own; the store's and the
// system object's codes come back unchanged. No call records a message or takes an error handle. The
// bodies are written once over the character type: the plain forms (traced on "Comm-SPI") convert
// their OEM text to wide text once, the wide forms ("Comm-API") pass theirs through, and the ANSI
// forms ("Comm-API") hand the plain forms OEM copies.
#include "comm/environment_calls.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "comm/api_frame.h"
#include "comm/caller_text.h"
#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace rc = hlx::comm::rc;
using hlx::comm::isEmpty;
using hlx::comm::Text;

namespace {

constexpr uint32_t kNoDefaultSystem = HLXCO_NO_DEFAULT_SYSTEM;
constexpr uint32_t kNoSuchEnvironment = HLXCO_NO_SUCH_ENVIRONMENT;
constexpr uint32_t kEnvironmentExists = HLXCO_ENVIRONMENT_EXISTS;
// Serves createEnvironment both as the code it returns and as the count at which it refuses, so
// changing the value moves the limit too.
constexpr uint32_t kTooManyEnvironments = HLXCO_TOO_MANY_ENVIRONMENTS;
constexpr uint32_t kInvalidArgument = HLXCO_INVALID_ARGUMENT;
constexpr uint32_t kStatusConfigured = 1;

// The counter in use unless a test installs another. createEnvironment ignores the code returned
// here and judges by *count alone.
uint32_t countEnvironments(uint32_t* count) {
    PiCoSCfg config;
    return config.getNumEnvironments(count);
}

// Atomic because setEnvironmentCounter may swap it while another thread creates an environment. It
// is never null: the setter puts countEnvironments in place of a null, so the caller needs no
// test.
std::atomic<hlx::comm::testing::EnvironmentCounter> environmentCounter{countEnvironments};

// A caller's text as wide text, null kept null.
class Argument {
  public:
    // Char is deduced from the pointer, which picks the OEM conversion or the pass-through. A null
    // converts to empty text and null_ remembers the difference; a plain text that cannot be
    // converted also ends up empty, but not null.
    template <class Char>
    explicit Argument(const Char* text) : text_(Text<Char>::wide(text)), null_(text == nullptr) {}
    // The pointer leads into text_ and lasts only as long as this object, which is why the calls
    // below keep each Argument in a named local until the configuration call has returned.
    const char16_t* get() const { return null_ ? nullptr : text_.c_str(); }

  private:
    PiWString text_;
    bool null_;
};

// The stream of a form's scope trace: "Comm-SPI" for the plain forms, "Comm-API" for the others.
template <class Char>
TraceStream& streamOf() {
    // Settled at compile time by the character type. The ANSI forms do not come through here; they
    // name their stream to ansiCall, so one ANSI call leaves its own scope on "Comm-API" and the
    // plain form's scope inside it on "Comm-SPI".
    if constexpr (std::is_same_v<Char, char>) {
        return dTraceCommSPI;
    } else {
        return dTraceCommAPI;
    }
}

// Whether the environment exists: 0 with *exists set, or the failed test's code.
uint32_t environmentExists(const char16_t* environment, bool* exists) {
    PiCoSCfg config;
    int32_t flag = 0;
    // The flag starts at 0 and is copied to *exists even when the query fails, so callers look at
    // the returned code before they trust *exists.
    const uint32_t asked = config.environmentIsAvailableW(environment, &flag);
    *exists = flag != 0;
    return asked;
}

// The environment meant: the caller's, or the active one's name when none is given.
uint32_t settleEnvironment(const char16_t* given, PiWString& environment) {
    // Null and empty both mean the active environment. A name the caller gave is taken over
    // untested; the callers follow with environmentExists, which covers both cases.
    if (!isEmpty(given)) {
        environment = given;
        return 0;
    }
    PiCoSCfg config;
    return config.getCurrentEnvironmentW(environment);
}

// The old name is settled completely before the new one is looked at: an unknown old name with an
// empty new name gives kNoSuchEnvironment, not kInvalidParameter. Renaming an environment to its
// own name gives kEnvironmentExists, because the second lookup finds the environment itself.
template <class Char, uint32_t N>
uint32_t renameEnvironment(const char (&name)[N], const Char* oldName, const Char* newName) {
    // The frame is opened before the first test, so refused calls are traced with their code as
    // well. The same pattern opens the other bodies.
    hlx::service::CallFrameRc frame(streamOf<Char>(), name);
    return traced(frame, [&]() -> uint32_t {
        if (isEmpty(oldName)) return rc::kInvalidParameter;
        const Argument from(oldName);
        bool exists = false;
        if (uint32_t asked = environmentExists(from.get(), &exists)) return asked;
        if (!exists) return kNoSuchEnvironment;
        if (isEmpty(newName)) return rc::kInvalidParameter;
        const Argument to(newName);
        // Reuses the flag of the first lookup, with the opposite meaning: here an existing
        // environment is the failure.
        if (uint32_t asked = environmentExists(to.get(), &exists)) return asked;
        if (exists) return kEnvironmentExists;
        PiCoSCfg config;
        return config.renameEnvironmentW(from.get(), to.get());
    });
}

// Makes the object from the stored configuration and answers with its handle. *system is handed
// only to the last step, so a call that fails earlier leaves the caller's value as it was.
template <class Char, uint32_t N>
uint32_t loadPersistentConfig(const char (&name)[N], const Char* environment, uint32_t* system,
                              const Char* systemName) {
    hlx::service::CallFrameRc frame(streamOf<Char>(), name);
    return traced(frame, [&]() -> uint32_t {
        // A null place for the handle is answered with kNoSuchObject, unlike getDefaultSystem,
        // which answers null out-pointers with kNullPointer. It is tested before the environment,
        // so it wins over an unknown environment.
        if (system == nullptr) return rc::kNoSuchObject;
        const Argument given(environment);
        PiWString meant;
        // The settled name serves only the existence test; it lets a missing active environment be
        // reported as kNoSuchEnvironment before an object is made.
        if (uint32_t settled = settleEnvironment(given.get(), meant)) return settled;
        bool exists = false;
        if (uint32_t asked = environmentExists(meant.c_str(), &exists)) return asked;
        if (!exists) return kNoSuchEnvironment;
        // The object resolves a missing environment to the active one itself.
        const Argument systemText(systemName);
        PiCoSystem* object = nullptr;
        // The system name is not tested here. A null stays null on its way to createW, whose code
        // is the answer.
        if (uint32_t made = PiCoSystem::createW(&object, systemText.get(), given.get())) return made;
        return PiCoSystem::getHandle(object, system);
    });
}

// Unlike the load and delete calls, this one neither settles nor looks up the environment: saveW
// receives it as the caller gave it, null included, and its code is the answer. The handle is
// resolved first, so a bad handle is reported whatever the environment.
template <class Char, uint32_t N>
uint32_t savePersistentConfig(const char (&name)[N], const Char* environment, uint32_t system, uint8_t overwrite) {
    hlx::service::CallFrameRc frame(streamOf<Char>(), name);
    return traced(frame, [&]() -> uint32_t {
        PiCoSystem* object = nullptr;
        if (uint32_t found = PiCoSystem::getObject(system, &object)) return found;
        // Takes over the use count from getObject. Declared before config, it is destroyed after
        // it, so the object stays alive until the save is over.
        hlx::comm::SystemUse use(object);
        const Argument given(environment);
        PiCoSCfg config;
        return config.saveW(object, overwrite, given.get());
    });
}

// The system name is tested before the environment, so an empty name gives kInvalidParameter even
// with an unknown environment. A null or empty environment means the active one.
template <class Char, uint32_t N>
uint32_t deletePersistentConfig(const char (&name)[N], const Char* environment, const Char* systemName) {
    hlx::service::CallFrameRc frame(streamOf<Char>(), name);
    return traced(frame, [&]() -> uint32_t {
        if (isEmpty(systemName)) return rc::kInvalidParameter;
        const Argument given(environment);
        PiWString meant;
        if (uint32_t settled = settleEnvironment(given.get(), meant)) return settled;
        bool exists = false;
        if (uint32_t asked = environmentExists(meant.c_str(), &exists)) return asked;
        if (!exists) return kNoSuchEnvironment;
        const Argument system(systemName);
        PiCoSCfg config;
        // Passes the settled name rather than the caller's, so the removal goes to the very
        // environment that was tested, even if another one becomes active in between.
        return config.removeSystemW(system.get(), kStatusConfigured, meant.c_str());
    });
}

// An empty name is refused here instead of standing for the active environment, since that would
// ask for no change.
template <class Char, uint32_t N>
uint32_t setActiveEnvironment(const char (&name)[N], const Char* environment) {
    hlx::service::CallFrameRc frame(streamOf<Char>(), name);
    return traced(frame, [&]() -> uint32_t {
        if (isEmpty(environment)) return rc::kInvalidParameter;
        const Argument given(environment);
        bool exists = false;
        if (uint32_t asked = environmentExists(given.get(), &exists)) return asked;
        if (!exists) return kNoSuchEnvironment;
        PiCoSCfg config;
        return config.setActiveEnvironmentW(given.get());
    });
}

// The name is tested before the limit: with the store full, an existing name still gives
// kEnvironmentExists and only a new one gives kTooManyEnvironments.
template <class Char, uint32_t N>
uint32_t createEnvironment(const char (&name)[N], const Char* environment) {
    hlx::service::CallFrameRc frame(streamOf<Char>(), name);
    return traced(frame, [&]() -> uint32_t {
        if (isEmpty(environment)) return rc::kInvalidParameter;
        const Argument given(environment);
        bool exists = false;
        if (uint32_t asked = environmentExists(given.get(), &exists)) return asked;
        if (exists) return kEnvironmentExists;
        uint32_t count = kTooManyEnvironments;  // a failed read leaves it so
        // The returned code is dropped on purpose: the count was preset to the limit, so a counter
        // that fails without writing it makes the next test refuse the creation.
        environmentCounter.load()(&count);
        // A count one below the limit still passes, so the new environment may be the one that
        // reaches it.
        if (count >= kTooManyEnvironments) return kTooManyEnvironments;
        PiCoSCfg config;
        return config.createEnvironmentW(given.get());
    });
}

// The mirror of createEnvironment's name test: here the environment has to exist. No special case
// is made for the active one; the code of removeEnvironmentW is passed on.
template <class Char, uint32_t N>
uint32_t deleteEnvironment(const char (&name)[N], const Char* environment) {
    hlx::service::CallFrameRc frame(streamOf<Char>(), name);
    return traced(frame, [&]() -> uint32_t {
        if (isEmpty(environment)) return rc::kInvalidParameter;
        const Argument given(environment);
        bool exists = false;
        if (uint32_t asked = environmentExists(given.get(), &exists)) return asked;
        if (!exists) return kNoSuchEnvironment;
        PiCoSCfg config;
        return config.removeEnvironmentW(given.get());
    });
}

// Answers an empty name with kInvalidArgument, where the environment calls above use
// kInvalidParameter. The environment is neither settled nor looked up; the configuration gets it
// as given, null included.
template <class Char>
uint32_t setDefaultSystem(const Char* systemName, const Char* environment) {
    if (isEmpty(systemName)) return kInvalidArgument;
    const Argument system(systemName);
    const Argument given(environment);
    PiCoSCfg config;
    return config.setDefaultSystemNameW(system.get(), given.get());
}

// Adds the scope trace to setDefaultSystem. The stream is a parameter here, chosen by the plain
// and wide forms themselves instead of by streamOf.
template <class Char, uint32_t N>
uint32_t setDefaultSystemTraced(TraceStream& stream, const char (&name)[N], const Char* systemName,
                                const Char* environment) {
    hlx::service::CallFrameRc frame(stream, name);
    return traced(frame, [&] { return setDefaultSystem(systemName, environment); });
}

// Size and *needed count bytes in both forms, the terminator included. *needed is written when
// there is no default system (0) and when the buffer is too small; on success it keeps the
// caller's value.
template <class Char, uint32_t N>
uint32_t getDefaultSystem(const char (&name)[N], Char* buffer, uint32_t size, uint32_t* needed,
                          const Char* environment) {
    hlx::service::CallFrameRc frame(streamOf<Char>(), name);
    return traced(frame, [&]() -> uint32_t {
        if (buffer == nullptr || needed == nullptr) return rc::kNullPointer;
        const Argument given(environment);
        PiWString system;
        PiCoSCfg config;
        if (config.getDefaultSystemNameW(system, given.get()) != 0) system.clear();  // unreadable counts as none
        // Converted before the sizes are compared, because the OEM length in bytes can differ from
        // the number of wide units. A name that fails to convert comes out empty and is answered
        // like a missing default system.
        const std::basic_string<Char> text = Text<Char>::out(system);
        if (text.empty()) {
            *needed = 0;
            if (size > 0) buffer[0] = Char{};
            return kNoDefaultSystem;
        }
        // For a name of 4 units the wide form needs (4 + 1) * 2 = 10 bytes and the plain form, at
        // one byte a character, 5. With a size of 8 the wide call gives kBufferTooSmall and
        // *needed 10. The 64-bit product cannot wrap before it is compared.
        const uint64_t bytes = (static_cast<uint64_t>(text.size()) + 1) * Text<Char>::kUnit;
        if (bytes > size) {
            *needed = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
            if (size > 0) buffer[0] = Char{};
            return rc::kBufferTooSmall;
        }
        // The byte count includes the terminator, which c_str() supplies, so no separate write is
        // needed.
        std::memcpy(buffer, text.c_str(), static_cast<size_t>(bytes));
        return 0;
    });
}

using Texts1 = std::array<const char*, 1>;
using Texts2 = std::array<const char*, 2>;

}  // namespace

namespace hlx::comm::testing {

// Null brings the default counter back. A creation that has already loaded the old pointer still
// finishes with it, so a replaced counter has to stay callable until then.
void setEnvironmentCounter(EnvironmentCounter counter) {
    environmentCounter.store(counter != nullptr ? counter : countEnvironments);
}

}  // namespace hlx::comm::testing

// ---- Plain forms ----

uint32_t hlxCO_RenameEnvironment(const char* oldName, const char* newName) {
    // The char arguments select the OEM conversion and the "Comm-SPI" stream; the literal gives
    // the name shown in the trace.
    return renameEnvironment("hlxCO_RenameEnvironment", oldName, newName);
}

uint32_t hlxCO_LoadPersistentConfig(const char* environment, uint32_t* system, const char* systemName) {
    return loadPersistentConfig("hlxCO_LoadPersistentConfig", environment, system, systemName);
}

uint32_t hlxCO_SavePersistentConfig(const char* environment, uint32_t system, uint8_t overwrite) {
    return savePersistentConfig("hlxCO_SavePersistentConfig", environment, system, overwrite);
}

uint32_t hlxCO_DeletePersistentConfig(const char* environment, const char* systemName) {
    return deletePersistentConfig("hlxCO_DeletePersistentConfig", environment, systemName);
}

uint32_t hlxCO_SetActiveEnvironment(const char* environment) {
    return setActiveEnvironment("hlxCO_SetActiveEnvironment", environment);
}

uint32_t hlxCO_CreateEnvironment(const char* environment) {
    return createEnvironment("hlxCO_CreateEnvironment", environment);
}

uint32_t hlxCO_DeleteEnvironment(const char* environment) {
    return deleteEnvironment("hlxCO_DeleteEnvironment", environment);
}

// Opens no scope of its own, so the trace shows this call under the name of the Env form. The null
// environment goes on to the configuration unchanged.
uint32_t hlxCO_SetDefaultSysName(const char* systemName) {
    return hlxCO_SetDefaultSysNameEnv(systemName, nullptr);
}

uint32_t hlxCO_SetDefaultSysNameEnv(const char* systemName, const char* environment) {
    return setDefaultSystemTraced(dTraceCommSPI, "hlxCO_SetDefaultSysNameEnv", systemName, environment);
}

uint32_t hlxCO_GetDefaultSysNameEnv(char* buffer, uint32_t size, uint32_t* needed, const char* environment) {
    return getDefaultSystem("hlxCO_GetDefaultSysNameEnv", buffer, size, needed, environment);
}

// ---- Wide forms ----

uint32_t hlxCO_RenameEnvironmentW(const char16_t* oldName, const char16_t* newName) {
    // The char16_t arguments select the pass-through text and the "Comm-API" stream; the tests and
    // their order are those of the plain form.
    return renameEnvironment("hlxCO_RenameEnvironmentW", oldName, newName);
}

uint32_t hlxCO_LoadPersistentConfigW(const char16_t* environment, uint32_t* system, const char16_t* systemName) {
    return loadPersistentConfig("hlxCO_LoadPersistentConfigW", environment, system, systemName);
}

uint32_t hlxCO_SavePersistentConfigW(const char16_t* environment, uint32_t system, uint8_t overwrite) {
    return savePersistentConfig("hlxCO_SavePersistentConfigW", environment, system, overwrite);
}

uint32_t hlxCO_DeletePersistentConfigW(const char16_t* environment, const char16_t* systemName) {
    return deletePersistentConfig("hlxCO_DeletePersistentConfigW", environment, systemName);
}

uint32_t hlxCO_SetActiveEnvironmentW(const char16_t* environment) {
    return setActiveEnvironment("hlxCO_SetActiveEnvironmentW", environment);
}

uint32_t hlxCO_CreateEnvironmentW(const char16_t* environment) {
    return createEnvironment("hlxCO_CreateEnvironmentW", environment);
}

uint32_t hlxCO_DeleteEnvironmentW(const char16_t* environment) {
    return deleteEnvironment("hlxCO_DeleteEnvironmentW", environment);
}

// Unlike its plain counterpart, this form opens a scope of its own, so one call leaves two nested
// records on "Comm-API", this one and that of the Env form.
uint32_t hlxCO_SetDefaultSysNameW(const char16_t* systemName) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_SetDefaultSysNameW");
    return traced(frame, [&] { return hlxCO_SetDefaultSysNameEnvW(systemName, nullptr); });
}

uint32_t hlxCO_SetDefaultSysNameEnvW(const char16_t* systemName, const char16_t* environment) {
    return setDefaultSystemTraced(dTraceCommAPI, "hlxCO_SetDefaultSysNameEnvW", systemName, environment);
}

// The size is in bytes, not characters: a buffer of 10 char16_t is passed as 20.
uint32_t hlxCO_GetDefaultSysNameEnvW(char16_t* buffer, uint32_t size, uint32_t* needed,
                                     const char16_t* environment) {
    return getDefaultSystem("hlxCO_GetDefaultSysNameEnvW", buffer, size, needed, environment);
}

// ---- ANSI forms ----

uint32_t hlxCO_RenameEnvironmentA(const char* oldName, const char* newName) {
    // The OEM copies keep the order of the array, so oem[0] is the old name and oem[1] the new
    // one. The empty list says that no text output has to be converted back.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_RenameEnvironmentA", Texts2{oldName, newName}, {},
                               [](const Texts2& oem) { return hlxCO_RenameEnvironment(oem[0], oem[1]); });
}

uint32_t hlxCO_LoadPersistentConfigA(const char* environment, uint32_t* system, const char* systemName) {
    // Only the two texts go through the array; the handle pointer reaches the plain form through
    // the capture and stands between them in its argument list.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_LoadPersistentConfigA", Texts2{environment, systemName}, {},
                               [&](const Texts2& oem) { return hlxCO_LoadPersistentConfig(oem[0], system, oem[1]); });
}

uint32_t hlxCO_SavePersistentConfigA(const char* environment, uint32_t system, uint8_t overwrite) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_SavePersistentConfigA", Texts1{environment}, {},
                               [&](const Texts1& oem) { return hlxCO_SavePersistentConfig(oem[0], system, overwrite); });
}

uint32_t hlxCO_DeletePersistentConfigA(const char* environment, const char* systemName) {
    // A null environment is not copied but stays null, so it still means the active one in the
    // plain form.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_DeletePersistentConfigA", Texts2{environment, systemName}, {},
                               [](const Texts2& oem) { return hlxCO_DeletePersistentConfig(oem[0], oem[1]); });
}

uint32_t hlxCO_SetActiveEnvironmentA(const char* environment) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_SetActiveEnvironmentA", Texts1{environment}, {},
                               [](const Texts1& oem) { return hlxCO_SetActiveEnvironment(oem[0]); });
}

uint32_t hlxCO_CreateEnvironmentA(const char* environment) {
    // A null name likewise stays null, and the plain form's own test refuses it with
    // kInvalidParameter.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_CreateEnvironmentA", Texts1{environment}, {},
                               [](const Texts1& oem) { return hlxCO_CreateEnvironment(oem[0]); });
}

uint32_t hlxCO_DeleteEnvironmentA(const char* environment) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_DeleteEnvironmentA", Texts1{environment}, {},
                               [](const Texts1& oem) { return hlxCO_DeleteEnvironment(oem[0]); });
}

uint32_t hlxCO_SetDefaultSysNameA(const char* systemName) {
    // Passes through two plain forms, but only the Env form opens a scope, so the trace shows this
    // name and hlxCO_SetDefaultSysNameEnv inside it.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_SetDefaultSysNameA", Texts1{systemName}, {},
                               [](const Texts1& oem) { return hlxCO_SetDefaultSysName(oem[0]); });
}

uint32_t hlxCO_SetDefaultSysNameEnvA(const char* systemName, const char* environment) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_SetDefaultSysNameEnvA", Texts2{systemName, environment}, {},
                               [](const Texts2& oem) { return hlxCO_SetDefaultSysNameEnv(oem[0], oem[1]); });
}

uint32_t hlxCO_GetDefaultSysNameEnvA(char* buffer, uint32_t size, uint32_t* needed, const char* environment) {
    // The buffer is listed as output, so the name is turned from OEM to ANSI in place, and only
    // when the plain form returned 0. The size test has been made by then, so *needed counts the
    // bytes of the OEM text.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetDefaultSysNameEnvA", Texts1{environment}, {buffer},
                               [&](const Texts1& oem) { return hlxCO_GetDefaultSysNameEnv(buffer, size, needed, oem[0]); });
}
