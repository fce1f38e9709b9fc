/*
 * Answers the version and elevation queries from an installed probe or, without one, from fixed or
 * process-derived values; one mutex guards both probes.
 */
#include "os/os_version.h"

#include <unistd.h>

#include <mutex>

namespace hlx::os {

namespace {

std::mutex& probeLock() {
    static std::mutex lock;
    return lock;
}

VersionProbe& versionProbe() {
    static VersionProbe probe;
    return probe;
}

ElevationProbe& elevationProbe() {
    static ElevationProbe probe;
    return probe;
}

}  // namespace

bool getVersionEx(OsVersion* version) {
    if (version == nullptr) return false;
    {
        // The probe runs with the lock held, and the mutex is not recursive, so a probe must not
        // call back into any function here.
        std::lock_guard<std::mutex> guard(probeLock());
        if (versionProbe()) return versionProbe()(version);
    }
    version->major = 10;
    version->minor = 0;
    version->build = 19045;
    return true;
}

bool getTokenElevationType(uint32_t* type) {
    if (type == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(probeLock());
        if (elevationProbe()) return elevationProbe()(type);
    }
    *type = geteuid() == 0 ? kTokenElevationTypeFull : kTokenElevationTypeDefault;
    return true;
}

VersionProbe setVersionProbe(VersionProbe probe) {
    std::lock_guard<std::mutex> guard(probeLock());
    // After the swap the parameter holds the former probe, which is what gets returned.
    std::swap(versionProbe(), probe);
    return probe;
}

ElevationProbe setElevationProbe(ElevationProbe probe) {
    std::lock_guard<std::mutex> guard(probeLock());
    std::swap(elevationProbe(), probe);
    return probe;
}

}  // namespace hlx::os
