// The providers through which the converter core reaches the layers above it.
//
// The converter core (catalogue, tables, routines, converters and their caches) sits just above the
// base. The NLS settings and code pages it reads through the base's one provider of the client's code
// pages (platform/client_code_pages.h). What it needs of the configuration (the writable and install
// directories) and of communications (the system objects) it asks through the two records below,
// which those layers register at load (entry/providers.cc). Each record has a defined answer when
// nothing is registered, so the core works (and its tests run) alone:
//   paths:    no directory, so no table file is read or written (with an install directory but no
//             common one, the shipped copy is read in place);
//   systems:  no system object, no connection for a download (6104).
// A registration replaces the whole record; a null member takes the default answer. The records
// are read without a lock: register before the first conversion (at load) or in tests only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nls/convert/nl_central_connection.h"

class PiCoSystem;
class PiNlConversionTable;

struct NlPathsProvider {
    std::string (*commonWritablePath)();       // the common writable directory, "" when none
    std::string (*installPath)();              // the install directory, "" when none
};

struct NlSystemsProvider {
    void (*addObjectRef)(PiCoSystem* system);
    void (*releaseObject)(PiCoSystem* system);
    // The most recently signed-on object with a use count taken, or null.
    PiCoSystem* (*mostRecentObject)();
    // The default system of the active environment: true with a name.
    bool (*defaultSystemName)(std::string* name);
    // 0 with a new object holding the caller's use count, else the return code.
    uint32_t (*create)(const char* systemName, PiCoSystem** out);
    // The connection of a conversion-table download through the system object (see
    // nl_central_connection.h), or null when none can be had.
    std::unique_ptr<NlCentralConnection> (*openCentral)(PiCoSystem* system, const std::string& resourceText);
};

// Each returns the previous record (all members null when none was registered).
NlPathsProvider nlSetPathsProvider(const NlPathsProvider& provider);
NlSystemsProvider nlSetSystemsProvider(const NlSystemsProvider& provider);

namespace hlx::nls {

// The answers of the registered records, or the defaults.
std::string providedCommonWritablePath();
std::string providedInstallPath();
void providedAddObjectRef(PiCoSystem* system);
void providedReleaseObject(PiCoSystem* system);
PiCoSystem* providedMostRecentObject();
bool providedDefaultSystemName(std::string* name);
uint32_t providedCreateSystem(const char* systemName, PiCoSystem** out);
std::unique_ptr<NlCentralConnection> providedOpenCentral(PiCoSystem* system, const std::string& resourceText);
// True when a record of system objects is registered.
bool systemsProvided();

}  // namespace hlx::nls
