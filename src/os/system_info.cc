/*
 * Reports the machine's architecture from uname and builds a list of Windows group SIDs from the
 * process's Unix identity. Each query first looks for an installed probe and, if there is one,
 * returns its answer instead. Both probes are swapped and called under one shared mutex.
 */
#include "os/system_info.h"

#include <grp.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace hlx::os {

namespace {

std::mutex& probeLock() {
    static std::mutex lock;
    return lock;
}

ArchitectureProbe& architectureProbe() {
    static ArchitectureProbe probe;
    return probe;
}

TokenGroupsProbe& tokenGroupsProbe() {
    static TokenGroupsProbe probe;
    return probe;
}

uint32_t architectureOf(const char* machine) {
    if (std::strcmp(machine, "x86_64") == 0) return kProcessorArchitectureAmd64;
    if (std::strcmp(machine, "ia64") == 0) return kProcessorArchitectureIa64;
    if (std::strcmp(machine, "aarch64") == 0) return kProcessorArchitectureArm64;
    // Accepts i386 and i686 alike: the second character is not checked.
    if (std::strlen(machine) == 4 && machine[0] == 'i' && std::strcmp(machine + 2, "86") == 0) {
        return kProcessorArchitectureIntel;
    }
    return kProcessorArchitectureUnknown;
}

bool isRootGroup(gid_t gid) {
    if (gid == 0) return true;
    struct group entry;
    struct group* found = nullptr;
    char buffer[4096];
    // An unknown group gives 0 with `found` null, so both are tested; an entry that cannot be read
    // counts as no match.
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return false;
    for (const char* name : {"sudo", "wheel", "admin"}) {
        if (std::strcmp(found->gr_name, name) == 0) return true;
    }
    return false;
}

bool isAdministrator() {
    // The effective group is checked separately because getgroups need not include it.
    if (geteuid() == 0 || isRootGroup(getegid())) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int read = getgroups(count, groups.data());
    // A failed second getgroups gives -1, and the loop does not run.
    for (int i = 0; i < read; ++i) {
        if (isRootGroup(groups[static_cast<size_t>(i)])) return true;
    }
    return false;
}

}  // namespace

bool getNativeProcessorArchitecture(uint32_t* architecture) {
    if (architecture == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(probeLock());
        // The probe runs with the lock held, so it must not call the queries or setters here,
        // which take the same non-recursive mutex.
        if (architectureProbe()) return architectureProbe()(architecture);
    }
    struct utsname name;
    if (uname(&name) != 0) return false;
    *architecture = architectureOf(name.machine);
    return true;
}

uint32_t getTokenGroupSids(std::vector<std::string>* sids) {
    {
        std::lock_guard<std::mutex> guard(probeLock());
        if (tokenGroupsProbe()) return tokenGroupsProbe()(sids);
    }
    sids->assign({"S-1-1-0", "S-1-5-11", "S-1-5-32-545"});
    if (isAdministrator()) sids->push_back(kAdministratorsSid);
    return 0;
}

// Returns the previous probe so that the caller can restore it; setting an empty one brings back
// the uname answer.
ArchitectureProbe setArchitectureProbe(ArchitectureProbe probe) {
    std::lock_guard<std::mutex> guard(probeLock());
    std::swap(architectureProbe(), probe);
    return probe;
}

TokenGroupsProbe setTokenGroupsProbe(TokenGroupsProbe probe) {
    std::lock_guard<std::mutex> guard(probeLock());
    std::swap(tokenGroupsProbe(), probe);
    return probe;
}

}  // namespace hlx::os
