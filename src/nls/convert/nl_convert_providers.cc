/*
 * Forwards the converter core's requests to two process-wide records of function pointers. Each
 * forwarder tests its pointer first, so an unregistered member gives an empty string, null, false,
 * an error code or no action instead of a call through null. The setters swap a whole record and
 * return the old one, which a caller can pass back to restore it.
 */
#include "nls/convert/nl_convert_providers.h"

namespace {

// Plain records of function pointers, written at load (or by tests) and read by every converter.
NlPathsProvider gPaths{};
NlSystemsProvider gSystems{};

constexpr uint32_t kDownloadFailed = 6104;

}  // namespace

NlPathsProvider nlSetPathsProvider(const NlPathsProvider& provider) {
    const NlPathsProvider previous = gPaths;
    gPaths = provider;
    return previous;
}

NlSystemsProvider nlSetSystemsProvider(const NlSystemsProvider& provider) {
    const NlSystemsProvider previous = gSystems;
    gSystems = provider;
    return previous;
}

namespace hlx::nls {

std::string providedCommonWritablePath() {
    return gPaths.commonWritablePath != nullptr ? gPaths.commonWritablePath() : std::string();
}

std::string providedInstallPath() { return gPaths.installPath != nullptr ? gPaths.installPath() : std::string(); }

// Does nothing for a null system, as does the release below, so callers can pair the two without
// testing.
void providedAddObjectRef(PiCoSystem* system) {
    if (system != nullptr && gSystems.addObjectRef != nullptr) gSystems.addObjectRef(system);
}

void providedReleaseObject(PiCoSystem* system) {
    if (system != nullptr && gSystems.releaseObject != nullptr) gSystems.releaseObject(system);
}

PiCoSystem* providedMostRecentObject() {
    return gSystems.mostRecentObject != nullptr ? gSystems.mostRecentObject() : nullptr;
}

// Without a registered member, *name stays untouched.
bool providedDefaultSystemName(std::string* name) {
    return gSystems.defaultSystemName != nullptr && gSystems.defaultSystemName(name);
}

uint32_t providedCreateSystem(const char* systemName, PiCoSystem** out) {
    *out = nullptr;
    // No system objects below: there is nothing to create.
    return gSystems.create != nullptr ? gSystems.create(systemName, out) : kDownloadFailed;
}

std::unique_ptr<NlCentralConnection> providedOpenCentral(PiCoSystem* system, const std::string& resourceText) {
    return gSystems.openCentral != nullptr ? gSystems.openCentral(system, resourceText) : nullptr;
}

// Either member suffices: with only mostRecentObject registered this is true, yet
// providedCreateSystem still answers 6104.
bool systemsProvided() { return gSystems.create != nullptr || gSystems.mostRecentObject != nullptr; }

}  // namespace hlx::nls
