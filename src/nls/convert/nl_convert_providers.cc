#include "nls/convert/nl_convert_providers.h"

#include "os/code_pages.h"

namespace {

// Plain records of function pointers, written at load (or by tests) and read by every converter.
NlSettingsProvider gSettings{};
NlPathsProvider gPaths{};
NlSystemsProvider gSystems{};

constexpr uint32_t kDownloadFailed = 6104;

}  // namespace

NlSettingsProvider nlSetSettingsProvider(const NlSettingsProvider& provider) {
    const NlSettingsProvider previous = gSettings;
    gSettings = provider;
    return previous;
}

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

uint32_t providedCurrentCodePage() {
    return gSettings.currentCodePage != nullptr ? gSettings.currentCodePage() : hlx::os::getOEMCP();
}

uint32_t providedAnsiCodePage() {
    return gSettings.ansiCodePage != nullptr ? gSettings.ansiCodePage() : hlx::os::getACP();
}

bool providedHostCcsid(uint32_t* ccsid) {
    if (gSettings.hostCcsid != nullptr) return gSettings.hostCcsid(ccsid);
    *ccsid = 65535;
    return true;
}

uint32_t providedCcsidReplacement(uint32_t ccsid) {
    return gSettings.ccsidReplacement != nullptr ? gSettings.ccsidReplacement(ccsid) : 0;
}

bool providedBidiOverride(uint32_t ccsid, uint8_t* flag) {
    return gSettings.bidiOverride != nullptr && gSettings.bidiOverride(ccsid, flag);
}

uint32_t providedBidiTransform() { return gSettings.bidiTransform != nullptr ? gSettings.bidiTransform() : 0; }

std::string providedCommonWritablePath() {
    return gPaths.commonWritablePath != nullptr ? gPaths.commonWritablePath() : std::string();
}

std::string providedInstallPath() { return gPaths.installPath != nullptr ? gPaths.installPath() : std::string(); }

void providedAddObjectRef(PiCoSystem* system) {
    if (system != nullptr && gSystems.addObjectRef != nullptr) gSystems.addObjectRef(system);
}

void providedReleaseObject(PiCoSystem* system) {
    if (system != nullptr && gSystems.releaseObject != nullptr) gSystems.releaseObject(system);
}

PiCoSystem* providedMostRecentObject() {
    return gSystems.mostRecentObject != nullptr ? gSystems.mostRecentObject() : nullptr;
}

bool providedDefaultSystemName(std::string* name) {
    return gSystems.defaultSystemName != nullptr && gSystems.defaultSystemName(name);
}

uint32_t providedCreateSystem(const char* systemName, PiCoSystem** out) {
    *out = nullptr;
    // No system objects below: there is nothing to create.
    return gSystems.create != nullptr ? gSystems.create(systemName, out) : kDownloadFailed;
}

uint32_t providedDownload(PiNlConversionTable* table, const std::string& path) {
    return gSystems.download != nullptr ? gSystems.download(table, path) : kDownloadFailed;
}

bool systemsProvided() { return gSystems.create != nullptr || gSystems.mostRecentObject != nullptr; }

}  // namespace hlx::nls
