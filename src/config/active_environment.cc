// The active environment: setting it, verifying and repairing "Current Environment" when a key is
// built, the localized default environment name, the load-time rename, and the built resolver that
// every key asks for its active environment and default system.
//
// The verification is re-entered from its own steps: making a choice active clears the signon data,
// which builds configuration keys, which verify again. A thread that is verifying therefore gets the
// stored value as it stands from any verification it starts, so that a value that cannot be made
// usable (a mandated name of an environment that is not available) never loops, and the repair
// writes only where the write can take effect.
#include <atomic>
#include <string>

#include "config/environment_codes.h"
#include "config/environment_resolver.h"
#include "config/pi_co_comm_cfg.h"
#include "config/pi_config_key.h"
#include "config/registry_primitives.h"
#include "config/restrictions.h"
#include "os/code_pages.h"
#include "os/init_order.h"
#include "os/last_error.h"
#include "os/message_library.h"
#include "os/registry_names.h"
#include "service/trace_stream.h"

using namespace hlx::config;

namespace {

inline constexpr uint32_t kDefaultNameMessage = 6041;
inline constexpr int32_t kDefaultNameUnits = 261;  // 260 characters and the terminator

thread_local int tVerifying = 0;

class VerifyingScope {
public:
    VerifyingScope() { ++tVerifying; }
    ~VerifyingScope() { --tVerifying; }
    VerifyingScope(const VerifyingScope&) = delete;
    VerifyingScope& operator=(const VerifyingScope&) = delete;
};

PiWString storedActiveEnvironment(const PiConfigKey& key, PiConfigOrigin* origin) {
    return key.getAttributeExW(origin, kCurrentEnvironmentValue, u"", kLookupAll, kPathRoot, nullptr, nullptr, nullptr,
                               nullptr, kScopeCurrentUser, kPersistenceOrdinary);
}

bool sameIgnoringCase(const PiWString& a, const PiWString& b) {
    return hlx::os::registry::fold(a) == hlx::os::registry::fold(b);
}

// A file path from a wide registry text (the stand-in's file names are UTF-8).
std::string filePath(const PiWString& text) {
    if (text.empty()) return std::string();
    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t needed = hlx::os::wideCharToMultiByte(hlx::os::kCpUtf8, 0, text.data(), length, nullptr, 0, nullptr,
                                                        nullptr);
    if (needed <= 0) return std::string();
    std::string path(static_cast<size_t>(needed), '\0');
    hlx::os::wideCharToMultiByte(hlx::os::kCpUtf8, 0, text.data(), length, path.data(), needed, nullptr, nullptr);
    return path;
}

// Whether the library's process-wide objects are built: the keys they build while they are being
// built (the product configuration's) read no active environment, so that static construction opens
// no registry key (and fixes no code page) before the process has set up its places.
constinit std::atomic<bool> gStaticConstructionDone{false};

struct StaticConstructionMark {
    StaticConstructionMark() { gStaticConstructionDone.store(true, std::memory_order_release); }
    ~StaticConstructionMark() { gStaticConstructionDone.store(false, std::memory_order_release); }
};
StaticConstructionMark gMark __attribute__((init_priority(hlx::init::kStaticConstructionDone)));

class VerifyingResolver final : public EnvironmentResolver {
public:
    constexpr VerifyingResolver() = default;
    PiWString activeEnvironment(PiConfigKey& key) override {
        if (!gStaticConstructionDone.load(std::memory_order_acquire)) return PiWString();
        return key.getAndVerifyActiveEnvironment();
    }
    uint32_t defaultSystem(PiConfigKey& key, PiWString& name, const char16_t* environment) override {
        return key.getAndVerifyDefaultSystemW(name, environment);
    }
};

// Constant-initialized and never destroyed: keys are built from the first static constructor to the
// last static destructor.
constinit VerifyingResolver gBuilt;

}  // namespace

namespace hlx::config {

EnvironmentResolver& builtEnvironmentResolver() { return gBuilt; }

}  // namespace hlx::config

PiString PiConfigKey::getActiveEnvironment() const { return name<char>(KeyName::kActiveEnvironment); }

PiWString PiConfigKey::getActiveEnvironmentW() const { return name<char16_t>(KeyName::kActiveEnvironment); }

uint32_t PiConfigKey::setActiveEnvironmentW(const char16_t* environment) const {
    if (isEmpty(environment)) {
        if (dTraceConfig.isActive()) dTraceConfig << "setActiveEnvironment - Invalid environment name passed" << std::endl;
        return kEnvInvalidArgument;
    }
    if (isPolicyAllowed(kRestrictActiveEnvironment) == 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "setActiveEnvironment - Policy hlxAD_Comm_ActiveEnvChanges prevents active environment change"
                         << std::endl;
        }
        return kEnvActiveChangeRefused;
    }
    const PiWString env(environment);
    if (sameIgnoringCase(storedActiveEnvironment(*this, nullptr), env)) return 0;
    int32_t available = 0;
    uint32_t rc = environmentIsAvailableW(environment, &available);
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "setActiveEnvironment - environmentIsAvailable rc=" << rc << " env=" << traceText(env)
                         << std::endl;
        }
        return rc;
    }
    if (available == 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "setActiveEnvironment - env=" << traceText(env) << " does not exist" << std::endl;
        return kEnvNotFound;
    }
    rc = setAttributeExW(kCurrentEnvironmentValue, environment, kPathRoot, nullptr, nullptr, nullptr, nullptr,
                         kScopeCurrentUser, kPersistenceOrdinary);
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "setActiveEnvironment - setAttributeEx rc=" << rc << " env=" << traceText(env) << std::endl;
        }
        return rc;
    }
    if (dTraceConfig.isActive()) dTraceConfig << "setActiveEnvironment - Active Environment set to " << traceText(env) << std::endl;
    PiCoCommCfg signon;
    signon.clearSignonInfo();
    return 0;
}

uint32_t PiConfigKey::setActiveEnvironment(const char* environment) const {
    return setActiveEnvironmentW(WideArgument(environment).get());
}

PiWString PiConfigKey::getAndVerifyActiveEnvironment() const {
    PiConfigOrigin origin = kOriginDefault;
    PiWString stored = storedActiveEnvironment(*this, &origin);
    if (tVerifying > 0) return stored;
    VerifyingScope verifying;

    if (origin != kOriginDefault && !stored.empty()) {
        int32_t available = 0;
        if (environmentIsAvailableW(stored.c_str(), &available) == 0 && available != 0) return stored;
    }

    // Another user's tree is read, never repaired. A mandated value wins every read, so writing the
    // choice would change nothing that is read; and policy 3601 forbids the write. The choice is then
    // made all the same, so that the key has a usable environment.
    const bool userHive = resolveScope(kScopeCurrentUser) == kScopeUserHive;
    const bool mayActivate = !userHive && origin != kOriginMandated && isPolicyAllowed(kRestrictActiveEnvironment) != 0;

    PiWString choice = lookupDefaultEnvName();
    int32_t available = 0;
    if (environmentIsAvailableW(choice.c_str(), &available) != 0 || available == 0) {
        std::vector<PiWString> names;
        getEnvironmentListW(names, kLookupAll);
        if (!names.empty()) {
            choice = names.front();
        } else if (!userHive) {
            uint32_t rc = createEnvironmentW(choice.c_str());
            if (rc != 0) {
                if (dTraceConfig.isActive()) {
                    dTraceConfig << "getAndVerifyActiveEnvironment - createEnvironment rc=" << rc << std::endl;
                }
                choice.clear();
            }
        }
    }
    if (!mayActivate || choice.empty()) return choice;
    uint32_t rc = setActiveEnvironmentW(choice.c_str());
    if (rc != 0 && dTraceConfig.isActive()) {
        dTraceConfig << "getAndVerifyActiveEnvironment - setAttribute rc=" << rc << std::endl;
    }
    // The choice is an environment of this tree also when it could not be written.
    return choice;
}

PiWString PiConfigKey::lookupDefaultEnvName() const {
    PiWString name(kDefaultEnvironmentName);
    const PiWString installPath = getAttributeExW(nullptr, u"InstallPath", u"", kLookupConfigured, kPathRoot, nullptr,
                                                  nullptr, nullptr, nullptr, kScopeAllUsers, kPersistenceOrdinary);
    if (installPath.empty()) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "lookupDefaultEnvName - Unable to retrieve product path.  Defaulting current environment to "
                            "English Primary Environment"
                         << std::endl;
        }
        return name;
    }
    PiWString language = getAttributeExW(nullptr, u"National Language Version", u"", kLookupConfigured, kPathSubKey,
                                         u"NLS", nullptr, nullptr, nullptr, kScopeCurrentUser, kPersistenceOrdinary);
    if (language.empty()) {
        language = getAttributeExW(nullptr, u"SourceInstallMRI", u"", kLookupConfigured, kPathRoot, nullptr, nullptr,
                                   nullptr, nullptr, kScopeAllUsers, kPersistenceOrdinary);
    }
    const PiWString libraryPath = installPath + u"\\" + language + u"\\hlxcfmsg.dll";
    if (hlx::os::MessageLibrary library = hlx::os::loadMessageLibrary(filePath(libraryPath))) {
        char16_t text[kDefaultNameUnits] = {};
        if (hlx::os::loadStringW(library, kDefaultNameMessage, text, kDefaultNameUnits) > 0) {
            name = PiWString(text);
        } else if (dTraceConfig.isActive()) {
            dTraceConfig << "lookupDefaultEnvName - LoadString rc=" << hlx::os::getLastError() << std::endl;
        }
        hlx::os::freeMessageLibrary(library);
    }
    return name;
}

void PiConfigKey::renameDefaultEnvironment() const {
    const PiWString current = storedActiveEnvironment(*this, nullptr);
    const PiWString defaultName = lookupDefaultEnvName();
    const uint32_t requested = getAttributeDwordExW(nullptr, u"RenameEnvPlease", 0, kLookupAll, kPathRoot, nullptr,
                                                    nullptr, nullptr, nullptr, kScopeCurrentUser, kPersistenceOrdinary);
    if (requested == 0) {
        if (current != PiWString(kDefaultEnvironmentName) || defaultName == PiWString(kDefaultEnvironmentName)) return;
    } else {
        KeyPathArgs<char16_t> root;
        root.scope = resolveScope(kScopeCurrentUser);
        root.pathKind = kPathRoot;
        root.persistence = kPersistenceOrdinary;
        if (std::optional<PiWString> path = boundedKeyPath<char16_t>(*this, root)) {
            regDeleteValueW(root.scope, *path, u"RenameEnvPlease");
        }
    }
    if (renameEnvironmentW(current.c_str(), defaultName.c_str()) == 0) {
        setAttributeExW(kCurrentEnvironmentValue, defaultName.c_str(), kPathRoot, nullptr, nullptr, nullptr, nullptr,
                        kScopeCurrentUser, kPersistenceOrdinary);
    }
}
