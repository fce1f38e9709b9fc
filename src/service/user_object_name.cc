#include "service/user_object_name.h"

#include <atomic>
#include <cstring>

namespace hlx::service {

namespace {

bool noStoredLogonUser(std::string*) { return false; }

std::atomic<LogonUserSource> gLogonUserSource{&noStoredLogonUser};

// "@" and the user ID, or nothing.
std::string userSuffix() {
    std::string userId;
    LogonUserSource source = gLogonUserSource.load(std::memory_order_acquire);
    if (!source(&userId)) return std::string();
    userId.resize(std::strlen(userId.c_str()));  // a text ends at its first NUL
    if (userId.empty() || userId.size() > kMaxNameUserId) return std::string();
    return "@" + userId;
}

}  // namespace

LogonUserSource setLogonUserSource(LogonUserSource source) {
    return gLogonUserSource.exchange(source != nullptr ? source : &noStoredLogonUser, std::memory_order_acq_rel);
}

std::string userObjectName(const char* name) { return std::string(name != nullptr ? name : "") + userSuffix(); }

}  // namespace hlx::service

char* makeUserPoolName(char* name) {
    if (name == nullptr) return name;
    std::string suffix = hlx::service::userSuffix();
    std::memcpy(name + std::strlen(name), suffix.c_str(), suffix.size() + 1);
    return name;
}
