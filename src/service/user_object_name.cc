/*
 * Builds per-user object names from one suffix rule, either as a new string or in place in the
 * caller's buffer.
 */
#include "service/user_object_name.h"

#include <cstring>

#include "service/core_providers.h"

namespace hlx::service {

namespace {

// "@" and the user ID, or nothing.
std::string userSuffix() {
    char userId[LogonUserSource::kCapacity] = {};
    if (logonUserId(userId) != 0) return std::string();
    size_t length = strnlen(userId, sizeof userId);
    // An ID of 47 characters gives no suffix at all, not a shortened one.
    if (length == 0 || length > kMaxNameUserId) return std::string();
    return "@" + std::string(userId, length);
}

}  // namespace

std::string userObjectName(const char* name) { return std::string(name != nullptr ? name : "") + userSuffix(); }

}  // namespace hlx::service

char* makeUserPoolName(char* name) {
    if (name == nullptr) return name;
    std::string suffix = hlx::service::userSuffix();
    // The extra byte copies the terminator, so an empty suffix changes nothing.
    std::memcpy(name + std::strlen(name), suffix.c_str(), suffix.size() + 1);
    return name;
}
