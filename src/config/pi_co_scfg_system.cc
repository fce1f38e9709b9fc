// PiCoSCfg: reading the stored settings of a system for its system object, and saving them back.
#include <atomic>
#include <string>

#include "config/pi_co_scfg.h"
#include "config/scfg_codes.h"
#include "config/system_settings_record.h"
#include "service/trace_stream.h"

using namespace hlx::config::scfg;

namespace {

constexpr uint32_t kDefaultConnectTimeout = 30;

// Held as an atomic because the getter and setter below use it without a lock, so a thread that
// reads during a change gets either the old or the new number. It starts at 10000 milliseconds,
// which is 10 seconds.
std::atomic<uint32_t> saveLockTimeout{10000};

// The may-change flag of a read as a can-modify mark.
uint32_t mark(int32_t mayChange) {
    return mayChange != 0 ? 1 : 0;
}

}  // namespace

namespace hlx::config {

uint32_t scfgSaveLockTimeout() {
    return saveLockTimeout.load();
}
void setScfgSaveLockTimeout(uint32_t milliseconds) {
    saveLockTimeout.store(milliseconds);
}

}  // namespace hlx::config

// Fills the whole settings object through key_, in the key's own environment or, if it has none,
// the active one. Apart from null arguments it returns 0: a value that is not stored arrives as
// its default (0, empty text or the default timeout), not as an error.
uint32_t PiCoSCfg::readSystemSettings(const char16_t* system, PiCoSystemSettings* settings) {
    if (system == nullptr || settings == nullptr) return kNullPointer;
    // Must stay alive to the end of the method, because env points into it and the lambdas below
    // use env.
    const PiWString environment = key_.resolveEnvironmentNameW(nullptr);
    const char16_t* sys = system;
    const char16_t* env = environment.c_str();
    auto configured = [&](const char16_t* name) {
        return key_.getAttributeDwordExW(nullptr, name, 0, kLookupConfigured, kPathEnvironmentSystemKey,
                                         nullptr, nullptr, sys, env, kScopeOwn, kPersistenceOrdinary);
    };
    // The mark starts at 1, so a read that leaves mayChange alone yields a setting that can be
    // modified.
    auto dword = [&](const char16_t* name) {
        int32_t mayChange = 1;
        PiCoSystemSetting setting;
        setting.value = key_.getSystemAttributeDwordW(&mayChange, name, 0, 0, 0, nullptr, nullptr, sys, env,
                                                      kScopeOwn, kPersistenceOrdinary);
        setting.canModify = mark(mayChange);
        return setting;
    };
    auto text = [&](const char16_t* name, uint32_t* canModify) {
        int32_t mayChange = 1;
        PiWString value = key_.getSystemAttributeW(&mayChange, name, u"", 0, 0, nullptr, nullptr, sys, env,
                                                   kScopeOwn, kPersistenceOrdinary);
        *canModify = mark(mayChange);
        return value;
    };

    settings->hostCcsid = configured(u"CCSID");
    settings->hostVrm = configured(u"Version Release Level");
    settings->adminSystemIndicator = configured(u"Admin System Indicator");
    settings->ipAddressLookupMode = dword(u"IP address lookup mode");
    settings->portLookupMode = dword(u"Port lookup mode");

    PiConfigOrigin origin = kOriginDefault;
    // First the value of this system. The origin has to be asked for, because the number alone
    // cannot tell a stored 30 from the default 30.
    uint32_t timeout = key_.getAttributeDwordExW(&origin, u"Connect Timeout", kDefaultConnectTimeout,
                                                 kLookupConfigured, kPathEnvironmentSystemKey, nullptr,
                                                 nullptr, sys, env, kScopeCurrentUser, kPersistenceOrdinary);
    // With no value at the system, the general one is read for all users, without system or
    // environment. For example, a system without a timeout and a general value of 60 give 60; with
    // neither stored, the result is 30.
    if (origin == kOriginDefault) {
        timeout = key_.getAttributeDwordExW(nullptr, u"Connect Timeout", kDefaultConnectTimeout,
                                            kLookupSuggested, kPathKey, nullptr, nullptr, nullptr, nullptr,
                                            kScopeAllUsers, kPersistenceOrdinary);
    }
    settings->connectTimeout = timeout;

    settings->secureSockets = dword(u"Secure Sockets Layer");
    settings->persistenceMode = dword(u"Persistence Mode");
    settings->defaultUserMode = dword(u"Signon Mode");
    settings->defaultUserId = text(u"User ID", &settings->defaultUserIdCanModify);
    settings->description = text(u"Description", &settings->descriptionCanModify);
    return 0;
}

// Writes in stages: the release level and admin indicator first, then the sign-on data if allowed,
// then the default system, and only after that the check that protects a configured system.
// kConfiguredNoOverwrite therefore does not mean that nothing was written.
uint32_t PiCoSCfg::saveSystemSettings(const PiCoSystemSettings& settings, uint32_t overwrite,
                                      const char16_t* environment, bool wideForm) {
    PiWString active;
    getCurrentEnvironmentW(active);
    const PiWString resolved = key_.resolveEnvironmentNameW(environment);
    const char16_t* sys = settings.systemNameW.c_str();
    const char16_t* env = resolved.c_str();
    if (dTraceComm.isActive()) {
        dTraceComm << "scfg:save - saving system object for sys=" << settings.systemName.c_str() << std::endl;
    }

    int32_t available = 0;
    // A failing query counts the same as an environment that is not there, and nothing has been
    // written at this point.
    if (environmentIsAvailableW(env, &available) != 0 || available == 0) {
        if (dTraceComm.isActive())
            dTraceComm << "scfg:save - env does not exist env=" << resolved.toNarrow() << std::endl;
        return kNoEnvironment;
    }
    int32_t configured = 1;
    // If the state of the system cannot be found out, it counts as configured, so a save without
    // overwrite keeps its connection settings. This must be asked before the first write, since
    // the writes below store values under that very system.
    if (systemIsAvailableW(env, sys, &configured) != 0) configured = 1;

    auto writeDword = [&](const char16_t* name, uint32_t value) {
        key_.setAttributeDwordExW(name, value, kPathEnvironmentSystemKey, nullptr, nullptr, sys, env,
                                  kScopeOwn, kPersistenceOrdinary);
    };
    auto writeText = [&](const char16_t* name, const char16_t* value) {
        key_.setAttributeExW(name, value, kPathEnvironmentSystemKey, nullptr, nullptr, sys, env, kScopeOwn,
                             kPersistenceOrdinary);
    };

    writeDword(u"Version Release Level", settings.hostVrm);
    writeDword(u"Admin System Indicator", settings.adminSystemIndicator);

    uint32_t windowsLogon = 0;
    uint32_t signonMode = 0;
    getSignonModeW(sys, &signonMode);
    // An existing sign-on mode and its user ID are replaced only with overwrite equal to 1. A mode
    // of 0, also left when the query does not set it, lets them be written in any case.
    if (signonMode == 0 || overwrite == 1) {
        writeDword(u"Signon Mode", settings.defaultUserMode.value);
        writeText(u"User ID", settings.defaultUserId.c_str());
        if (settings.defaultUserMode.value == 3) windowsLogon = 1;
    }

    PiWString defaultSystem;
    // The first system saved while no default can be read becomes the default. This comes before
    // the overwrite check, so it also happens for a configured system that is otherwise kept.
    if (getDefaultSystemNameW(defaultSystem, nullptr) != 0 || defaultSystem.empty()) {
        setDefaultSystemNameW(sys, nullptr);
    }

    // Any overwrite value but 0 gets past this point, whereas the sign-on block above asks for
    // exactly 1.
    if (configured == 1 && overwrite == 0) return kConfiguredNoOverwrite;

    writeDword(u"Secure Sockets Layer", settings.secureSockets.value);
    writeDword(u"Port lookup mode", settings.portLookupMode.value);
    writeDword(u"IP address lookup mode", settings.ipAddressLookupMode.value);
    writeDword(u"Persistence Mode", settings.persistenceMode.value);
    writeDword(u"Connect Timeout", settings.connectTimeout);

    // Read again because the sign-on block may have just changed the mode.
    getSignonModeW(sys, &signonMode);
    // Applies only to a system that was not configured before this save, and only if it was saved
    // into the active environment.
    if (configured == 0 && resolved == active && (signonMode == 3 || signonMode == 1)) {
        if (wideForm) {
            updatePasswordProviderW(sys, windowsLogon);
        } else {
            updatePasswordProvider(settings.systemName.c_str(), windowsLogon);
        }
    }

    // An empty override leaves the stored address as it is. setIPAddressW silently skips a system
    // that is not reported as configured, so moving this ahead of the writes above could lose the
    // address of a new system.
    if (!settings.ipAddrOverride.empty()) {
        const PiWString address = PiString(settings.ipAddrOverride.c_str()).toWide();
        setIPAddressW(address.c_str(), sys, env, nullptr);
    }
    writeText(u"Description", settings.description.c_str());
    return 0;
}
