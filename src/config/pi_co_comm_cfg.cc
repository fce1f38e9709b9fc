#include "config/pi_co_comm_cfg.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "config/comm_cfg_text.h"
#include "platform/wiped_bytes.h"

using hlx::config::copyOut;
using hlx::config::wideOf;

namespace {

using hlx::config::rc::kInvalid;
using hlx::config::rc::kNotFound;
using hlx::config::rc::kNullPointer;
using hlx::config::rc::kTooSmall;
constexpr uint32_t kNoUser = 8001;
constexpr uint32_t kStampSize = PiCoCommCfg::kStampSize;
// The registry stand-in's limit of a value's data: no larger block can be stored.
constexpr uint32_t kMaxBlock = 1u << 20;

constexpr const char16_t* kCurrentSignon = u"Current Signon Timestamp";
constexpr const char16_t* kPreviousSignon = u"Previous Signon Timestamp";
constexpr const char16_t* kExpiration = u"Expiration Timestamp";
constexpr const char16_t* kFailedSignons = u"Number of Failed Signons";
constexpr const char16_t* kProfileUsage = u"User Profile Usage Timestamp";
constexpr const char16_t* kFunctionHierarchy = u"Function Hierarchy Timestamp";
constexpr const char16_t* kFunctionUsage = u"Function Usage Timestamp";
constexpr const char16_t* kAdminIndicator = u"Admin System Indicator";
constexpr const char16_t* kAdminProfileType = u"Admin Profile Type";
constexpr const char16_t* kLocalizedStamp = u"Localized Profile Timestamp";
constexpr const char16_t* kCentralizedStamp = u"Centralized Profile Timestamp";
constexpr const char16_t* kLocalizedId = u"Localized Profile ID";
constexpr const char16_t* kCentralizedId = u"Centralized Profile ID";
constexpr const char16_t* kHostVrm = u"Host VRM";
constexpr const char16_t* kHostCcsid = u"Host CCSID";
constexpr const char16_t* kPasswordLevel = u"Host Password Level";
constexpr const char16_t* kDefaultUserMode = u"Default User Mode";
constexpr const char16_t* kDefaultUserId = u"Default User ID";
constexpr const char16_t* kBuffer = u"Buffer";
constexpr uint32_t kNoPasswordLevel = 99;
constexpr uint32_t kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

}  // namespace

PiCoCommCfg::PiCoCommCfg() : PiConfigKeyBase(u"", u"Communication", u">>CURUSER", kPathKeySubKey, true) {}

PiCoCommCfg::~PiCoCommCfg() = default;

// ---- Common steps ----

uint32_t PiCoCommCfg::enterGetter(const PiWString& system, const PiWString* user, bool testKey) {
    if (system.empty() || (user != nullptr && user->empty())) return kNotFound;
    PiWString path;
    if (!hlx::config::timeStampsPath(system, user, &path)) return kNotFound;
    configKey_.setSubKeyNameW(path.c_str());
    if (testKey && volatileKeyExists() == 0) return kNotFound;
    return 0;
}

uint32_t PiCoCommCfg::enterSetter(const PiWString& system, const PiWString* user) {
    if (system.empty() || (user != nullptr && user->empty())) return kInvalid;
    PiWString path;
    if (!hlx::config::timeStampsPath(system, user, &path)) return kInvalid;
    configKey_.setSubKeyNameW(path.c_str());
    return 0;
}

uint32_t PiCoCommCfg::readExact(const char16_t* valueName, unsigned char* out, uint32_t size) {
    unsigned char value[kStampSize];
    uint32_t got = size;
    uint32_t rc = configKey_.getAttributeBinaryW(valueName, value, &got, nullptr, 0, kLookupConfigured);
    if (rc == 0 && got == size) {
        std::memcpy(out, value, size);
        return 0;
    }
    configKey_.deleteAttributeW(valueName);
    return kNotFound;
}

// ---- Value kinds ----

template <class Char>
uint32_t PiCoCommCfg::getStamp(const Char* system, const Char* user, bool userLevel, unsigned char* stamp,
                               const char16_t* valueName) {
    if (system == nullptr || (userLevel && user == nullptr) || stamp == nullptr || valueName == nullptr) {
        return kNullPointer;
    }
    PiWString userName = userLevel ? wideOf(user) : PiWString();
    uint32_t rc = enterGetter(wideOf(system), userLevel ? &userName : nullptr, true);
    return rc != 0 ? rc : readExact(valueName, stamp, kStampSize);
}

template <class Char>
uint32_t PiCoCommCfg::setStamp(const Char* system, const Char* user, bool userLevel, const unsigned char* stamp,
                               const char16_t* valueName) {
    if (system == nullptr || (userLevel && user == nullptr) || valueName == nullptr) return kNullPointer;
    PiWString userName = userLevel ? wideOf(user) : PiWString();
    uint32_t rc = enterSetter(wideOf(system), userLevel ? &userName : nullptr);
    if (rc != 0) return rc;
    if (stamp == nullptr) {
        configKey_.deleteAttributeW(valueName);
    } else {
        configKey_.setAttributeBinaryW(valueName, stamp, kStampSize);
    }
    return 0;
}

template <class Char>
uint32_t PiCoCommCfg::getWord(const Char* system, const Char* user, bool userLevel, uint32_t* value,
                              const char16_t* valueName, uint32_t defaultValue) {
    if (system == nullptr || (userLevel && user == nullptr) || value == nullptr) return kNullPointer;
    PiWString userName = userLevel ? wideOf(user) : PiWString();
    uint32_t rc = enterGetter(wideOf(system), userLevel ? &userName : nullptr, true);
    if (rc != 0) return rc;
    *value = configKey_.getAttributeDwordW(valueName, defaultValue, kLookupConfigured);
    return 0;
}

template <class Char>
uint32_t PiCoCommCfg::setWord(const Char* system, const Char* user, bool userLevel, uint32_t value,
                              const char16_t* valueName) {
    if (system == nullptr || (userLevel && user == nullptr)) return kNullPointer;
    PiWString userName = userLevel ? wideOf(user) : PiWString();
    uint32_t rc = enterSetter(wideOf(system), userLevel ? &userName : nullptr);
    if (rc != 0) return rc;
    configKey_.setAttributeDwordW(valueName, value);
    return 0;
}

template <class Char>
uint32_t PiCoCommCfg::getText(const Char* system, Char* text, const char16_t* valueName) {
    if (system == nullptr || text == nullptr) return kNullPointer;
    uint32_t rc = enterGetter(wideOf(system), nullptr, true);
    if (rc != 0) return rc;
    PiWString value = configKey_.getAttributeW(valueName, u"", kLookupConfigured);
    return copyOut(value, text, kTextCapacity) ? 0 : kTooSmall;
}

template <class Char>
uint32_t PiCoCommCfg::setText(const Char* system, const Char* text, const char16_t* valueName) {
    if (system == nullptr) return kNullPointer;
    uint32_t rc = enterSetter(wideOf(system), nullptr);
    if (rc != 0) return rc;
    if (text == nullptr) {
        configKey_.deleteAttributeW(valueName);
    } else {
        configKey_.setAttributeW(valueName, wideOf(text).c_str());
    }
    return 0;
}

template <class Char>
uint32_t PiCoCommCfg::getFlag(const Char* system, bool* flag) {
    if (system == nullptr || flag == nullptr) return kNullPointer;
    uint32_t rc = enterGetter(wideOf(system), nullptr, true);
    if (rc != 0) return rc;
    uint32_t value = configKey_.getAttributeDwordW(kAdminIndicator, 0, kLookupConfigured);
    *flag = value == 1;
    if (value > 1) configKey_.deleteAttributeW(kAdminIndicator);
    return 0;
}

template <class Char>
uint32_t PiCoCommCfg::getByte(const Char* system, unsigned char* value) {
    if (system == nullptr || value == nullptr) return kNullPointer;
    uint32_t rc = enterGetter(wideOf(system), nullptr, true);
    return rc != 0 ? rc : readExact(kAdminProfileType, value, 1);
}

template <class Char>
uint32_t PiCoCommCfg::setByte(const Char* system, unsigned char value) {
    if (system == nullptr) return kNullPointer;
    uint32_t rc = enterSetter(wideOf(system), nullptr);
    if (rc != 0) return rc;
    configKey_.setAttributeBinaryW(kAdminProfileType, &value, 1);
    return 0;
}

template <class Char>
uint32_t PiCoCommCfg::getSystemCcsid(const Char* system, uint32_t* ccsid) {
    if (ccsid == nullptr) return kNullPointer;
    PiWString name = system != nullptr ? wideOf(system) : PiWString();
    if (name.empty() && (configKey_.getDefaultSystemW(name, nullptr) != 0 || name.empty())) return kNotFound;
    uint32_t rc = enterGetter(name, nullptr, true);
    if (rc != 0) return rc;
    *ccsid = configKey_.getAttributeDwordW(kHostCcsid, 0, kLookupConfigured);
    return 0;
}

template <class Char>
uint32_t PiCoCommCfg::getMode(const Char* system, uint32_t* mode) {
    if (system == nullptr || mode == nullptr) return kNullPointer;
    uint32_t rc = enterGetter(wideOf(system), nullptr, false);
    if (rc != 0) return rc;
    *mode = configKey_.getAttributeDwordW(kDefaultUserMode, 0, kLookupConfigured);
    return 0;
}

// ---- Per-user values ----

uint32_t PiCoCommCfg::getCurrentSignonTimestamp(const char* s, const char* u, unsigned char* v) {
    return getStamp(s, u, true, v, kCurrentSignon);
}
uint32_t PiCoCommCfg::getCurrentSignonTimestampW(const char16_t* s, const char16_t* u, unsigned char* v) {
    return getStamp(s, u, true, v, kCurrentSignon);
}
uint32_t PiCoCommCfg::setCurrentSignonTimestamp(const char* s, const char* u, const unsigned char* v) {
    return setStamp(s, u, true, v, kCurrentSignon);
}
uint32_t PiCoCommCfg::setCurrentSignonTimestampW(const char16_t* s, const char16_t* u, const unsigned char* v) {
    return setStamp(s, u, true, v, kCurrentSignon);
}

uint32_t PiCoCommCfg::getPreviousSignonTimestamp(const char* s, const char* u, unsigned char* v) {
    return getStamp(s, u, true, v, kPreviousSignon);
}
uint32_t PiCoCommCfg::getPreviousSignonTimestampW(const char16_t* s, const char16_t* u, unsigned char* v) {
    return getStamp(s, u, true, v, kPreviousSignon);
}
uint32_t PiCoCommCfg::setPreviousSignonTimestamp(const char* s, const char* u, const unsigned char* v) {
    return setStamp(s, u, true, v, kPreviousSignon);
}
uint32_t PiCoCommCfg::setPreviousSignonTimestampW(const char16_t* s, const char16_t* u, const unsigned char* v) {
    return setStamp(s, u, true, v, kPreviousSignon);
}

uint32_t PiCoCommCfg::getExpirationTimestamp(const char* s, const char* u, unsigned char* v) {
    return getStamp(s, u, true, v, kExpiration);
}
uint32_t PiCoCommCfg::getExpirationTimestampW(const char16_t* s, const char16_t* u, unsigned char* v) {
    return getStamp(s, u, true, v, kExpiration);
}
uint32_t PiCoCommCfg::setExpirationTimestamp(const char* s, const char* u, const unsigned char* v) {
    return setStamp(s, u, true, v, kExpiration);
}
uint32_t PiCoCommCfg::setExpirationTimestampW(const char16_t* s, const char16_t* u, const unsigned char* v) {
    return setStamp(s, u, true, v, kExpiration);
}

uint32_t PiCoCommCfg::getUserProfileUsageTimestamp(const char* s, const char* u, unsigned char* v) {
    return getStamp(s, u, true, v, kProfileUsage);
}
uint32_t PiCoCommCfg::getUserProfileUsageTimestampW(const char16_t* s, const char16_t* u, unsigned char* v) {
    return getStamp(s, u, true, v, kProfileUsage);
}
uint32_t PiCoCommCfg::setUserProfileUsageTimestamp(const char* s, const char* u, const unsigned char* v) {
    return setStamp(s, u, true, v, kProfileUsage);
}
uint32_t PiCoCommCfg::setUserProfileUsageTimestampW(const char16_t* s, const char16_t* u, const unsigned char* v) {
    return setStamp(s, u, true, v, kProfileUsage);
}

uint32_t PiCoCommCfg::getFunctionHierarchyTimestamp(const char* s, unsigned char* v) {
    return getStamp<char>(s, nullptr, false, v, kFunctionHierarchy);
}
uint32_t PiCoCommCfg::getFunctionHierarchyTimestampW(const char16_t* s, unsigned char* v) {
    return getStamp<char16_t>(s, nullptr, false, v, kFunctionHierarchy);
}
uint32_t PiCoCommCfg::setFunctionHierarchyTimestamp(const char* s, const unsigned char* v) {
    return setStamp<char>(s, nullptr, false, v, kFunctionHierarchy);
}
uint32_t PiCoCommCfg::setFunctionHierarchyTimestampW(const char16_t* s, const unsigned char* v) {
    return setStamp<char16_t>(s, nullptr, false, v, kFunctionHierarchy);
}

uint32_t PiCoCommCfg::getFunctionUsageTimestamp(const char* s, unsigned char* v) {
    return getStamp<char>(s, nullptr, false, v, kFunctionUsage);
}
uint32_t PiCoCommCfg::getFunctionUsageTimestampW(const char16_t* s, unsigned char* v) {
    return getStamp<char16_t>(s, nullptr, false, v, kFunctionUsage);
}
uint32_t PiCoCommCfg::setFunctionUsageTimestamp(const char* s, const unsigned char* v) {
    return setStamp<char>(s, nullptr, false, v, kFunctionUsage);
}
uint32_t PiCoCommCfg::setFunctionUsageTimestampW(const char16_t* s, const unsigned char* v) {
    return setStamp<char16_t>(s, nullptr, false, v, kFunctionUsage);
}

uint32_t PiCoCommCfg::getLocalizedProfileTimestamp(const char* s, unsigned char* v) {
    return getStamp<char>(s, nullptr, false, v, kLocalizedStamp);
}
uint32_t PiCoCommCfg::getLocalizedProfileTimestampW(const char16_t* s, unsigned char* v) {
    return getStamp<char16_t>(s, nullptr, false, v, kLocalizedStamp);
}
uint32_t PiCoCommCfg::setLocalizedProfileTimestamp(const char* s, const unsigned char* v) {
    return setStamp<char>(s, nullptr, false, v, kLocalizedStamp);
}
uint32_t PiCoCommCfg::setLocalizedProfileTimestampW(const char16_t* s, const unsigned char* v) {
    return setStamp<char16_t>(s, nullptr, false, v, kLocalizedStamp);
}

uint32_t PiCoCommCfg::getCentralizedProfileTimestamp(const char* s, unsigned char* v) {
    return getStamp<char>(s, nullptr, false, v, kCentralizedStamp);
}
uint32_t PiCoCommCfg::getCentralizedProfileTimestampW(const char16_t* s, unsigned char* v) {
    return getStamp<char16_t>(s, nullptr, false, v, kCentralizedStamp);
}
uint32_t PiCoCommCfg::setCentralizedProfileTimestamp(const char* s, const unsigned char* v) {
    return setStamp<char>(s, nullptr, false, v, kCentralizedStamp);
}
uint32_t PiCoCommCfg::setCentralizedProfileTimestampW(const char16_t* s, const unsigned char* v) {
    return setStamp<char16_t>(s, nullptr, false, v, kCentralizedStamp);
}

uint32_t PiCoCommCfg::getUserTimestamp(const char* s, const char* u, unsigned char* v, const char* name) {
    if (name == nullptr) return kNullPointer;
    return getStamp(s, u, true, v, wideOf(name).c_str());
}
uint32_t PiCoCommCfg::getUserTimestampW(const char16_t* s, const char16_t* u, unsigned char* v, const char16_t* name) {
    return getStamp(s, u, true, v, name);
}
uint32_t PiCoCommCfg::setUserTimestamp(const char* s, const char* u, const unsigned char* v, const char* name) {
    if (name == nullptr) return kNullPointer;
    return setStamp(s, u, true, v, wideOf(name).c_str());
}
uint32_t PiCoCommCfg::setUserTimestampW(const char16_t* s, const char16_t* u, const unsigned char* v,
                                        const char16_t* name) {
    return setStamp(s, u, true, v, name);
}
uint32_t PiCoCommCfg::getSystemTimestamp(const char* s, unsigned char* v, const char* name) {
    if (name == nullptr) return kNullPointer;
    return getStamp<char>(s, nullptr, false, v, wideOf(name).c_str());
}
uint32_t PiCoCommCfg::getSystemTimestampW(const char16_t* s, unsigned char* v, const char16_t* name) {
    return getStamp<char16_t>(s, nullptr, false, v, name);
}
uint32_t PiCoCommCfg::setSystemTimestamp(const char* s, const unsigned char* v, const char* name) {
    if (name == nullptr) return kNullPointer;
    return setStamp<char>(s, nullptr, false, v, wideOf(name).c_str());
}
uint32_t PiCoCommCfg::setSystemTimestampW(const char16_t* s, const unsigned char* v, const char16_t* name) {
    return setStamp<char16_t>(s, nullptr, false, v, name);
}

namespace {

// The count is stored in 32 bits and read back as its low 16 bits.
template <class Get>
uint32_t lowHalf(Get get, unsigned short* count) {
    if (count == nullptr) return kNullPointer;
    uint32_t value = 0;
    uint32_t rc = get(&value);
    if (rc == 0) *count = static_cast<unsigned short>(value);
    return rc;
}

}  // namespace

uint32_t PiCoCommCfg::getNumberOfFailedSignons(const char* s, const char* u, unsigned short* count) {
    return lowHalf([&](uint32_t* v) { return getWord(s, u, true, v, kFailedSignons); }, count);
}
uint32_t PiCoCommCfg::getNumberOfFailedSignonsW(const char16_t* s, const char16_t* u, unsigned short* count) {
    return lowHalf([&](uint32_t* v) { return getWord(s, u, true, v, kFailedSignons); }, count);
}
uint32_t PiCoCommCfg::setNumberOfFailedSignons(const char* s, const char* u, unsigned short count) {
    return setWord(s, u, true, count, kFailedSignons);
}
uint32_t PiCoCommCfg::setNumberOfFailedSignonsW(const char16_t* s, const char16_t* u, unsigned short count) {
    return setWord(s, u, true, count, kFailedSignons);
}

uint32_t PiCoCommCfg::getHostCCSID(const char* s, const char* u, uint32_t* ccsid) {
    return getWord(s, u, true, ccsid, kHostCcsid);
}
uint32_t PiCoCommCfg::getHostCCSIDW(const char16_t* s, const char16_t* u, uint32_t* ccsid) {
    return getWord(s, u, true, ccsid, kHostCcsid);
}
uint32_t PiCoCommCfg::setHostCCSID(const char* s, const char* u, uint32_t ccsid) {
    uint32_t rc = setWord(s, u, true, ccsid, kHostCcsid);
    return rc != 0 ? rc : setSystemHostCCSID(s, ccsid);
}
uint32_t PiCoCommCfg::setHostCCSIDW(const char16_t* s, const char16_t* u, uint32_t ccsid) {
    uint32_t rc = setWord(s, u, true, ccsid, kHostCcsid);
    return rc != 0 ? rc : setSystemHostCCSIDW(s, ccsid);
}

// ---- Per-system values ----

uint32_t PiCoCommCfg::getAdminSystemIndicator(const char* s, bool* v) { return getFlag(s, v); }
uint32_t PiCoCommCfg::getAdminSystemIndicatorW(const char16_t* s, bool* v) { return getFlag(s, v); }
uint32_t PiCoCommCfg::setAdminSystemIndicator(const char* s, uint32_t v) {
    return setWord<char>(s, nullptr, false, v, kAdminIndicator);
}
uint32_t PiCoCommCfg::setAdminSystemIndicatorW(const char16_t* s, uint32_t v) {
    return setWord<char16_t>(s, nullptr, false, v, kAdminIndicator);
}
uint32_t PiCoCommCfg::getAdminProfileType(const char* s, unsigned char* v) { return getByte(s, v); }
uint32_t PiCoCommCfg::getAdminProfileTypeW(const char16_t* s, unsigned char* v) { return getByte(s, v); }
uint32_t PiCoCommCfg::setAdminProfileType(const char* s, unsigned char v) { return setByte(s, v); }
uint32_t PiCoCommCfg::setAdminProfileTypeW(const char16_t* s, unsigned char v) { return setByte(s, v); }

uint32_t PiCoCommCfg::getLocalizedProfileID(const char* s, char* v) { return getText(s, v, kLocalizedId); }
uint32_t PiCoCommCfg::getLocalizedProfileIDW(const char16_t* s, char16_t* v) { return getText(s, v, kLocalizedId); }
uint32_t PiCoCommCfg::setLocalizedProfileID(const char* s, const char* v) { return setText(s, v, kLocalizedId); }
uint32_t PiCoCommCfg::setLocalizedProfileIDW(const char16_t* s, const char16_t* v) {
    return setText(s, v, kLocalizedId);
}
uint32_t PiCoCommCfg::getCentralizedProfileID(const char* s, char* v) { return getText(s, v, kCentralizedId); }
uint32_t PiCoCommCfg::getCentralizedProfileIDW(const char16_t* s, char16_t* v) {
    return getText(s, v, kCentralizedId);
}
uint32_t PiCoCommCfg::setCentralizedProfileID(const char* s, const char* v) { return setText(s, v, kCentralizedId); }
uint32_t PiCoCommCfg::setCentralizedProfileIDW(const char16_t* s, const char16_t* v) {
    return setText(s, v, kCentralizedId);
}
uint32_t PiCoCommCfg::getDefaultUserID(const char* s, char* v) { return getText(s, v, kDefaultUserId); }
uint32_t PiCoCommCfg::getDefaultUserIDW(const char16_t* s, char16_t* v) { return getText(s, v, kDefaultUserId); }
uint32_t PiCoCommCfg::setDefaultUserID(const char* s, const char* v) { return setText(s, v, kDefaultUserId); }
uint32_t PiCoCommCfg::setDefaultUserIDW(const char16_t* s, const char16_t* v) { return setText(s, v, kDefaultUserId); }

uint32_t PiCoCommCfg::getHostVRM(const char* s, uint32_t* v) { return getWord<char>(s, nullptr, false, v, kHostVrm); }
uint32_t PiCoCommCfg::getHostVRMW(const char16_t* s, uint32_t* v) {
    return getWord<char16_t>(s, nullptr, false, v, kHostVrm);
}
uint32_t PiCoCommCfg::setHostVRM(const char* s, uint32_t v) { return setWord<char>(s, nullptr, false, v, kHostVrm); }
uint32_t PiCoCommCfg::setHostVRMW(const char16_t* s, uint32_t v) {
    return setWord<char16_t>(s, nullptr, false, v, kHostVrm);
}

uint32_t PiCoCommCfg::getSystemHostCCSID(const char* s, uint32_t* v) { return getSystemCcsid(s, v); }
uint32_t PiCoCommCfg::getSystemHostCCSIDW(const char16_t* s, uint32_t* v) { return getSystemCcsid(s, v); }
uint32_t PiCoCommCfg::setSystemHostCCSID(const char* s, uint32_t v) {
    return setWord<char>(s, nullptr, false, v, kHostCcsid);
}
uint32_t PiCoCommCfg::setSystemHostCCSIDW(const char16_t* s, uint32_t v) {
    return setWord<char16_t>(s, nullptr, false, v, kHostCcsid);
}

namespace {

// "Host Password Level" reads with the default 99, which stands for no level known.
uint32_t knownLevel(uint32_t rc, uint32_t value, uint32_t* level) {
    if (rc != 0) return rc;
    if (value == kNoPasswordLevel) return kNotFound;
    *level = value;
    return 0;
}

}  // namespace

uint32_t PiCoCommCfg::getHostPasswordLevel(const char* s, uint32_t* v) {
    if (v == nullptr) return kNullPointer;
    uint32_t value = 0;
    uint32_t rc = getWord<char>(s, nullptr, false, &value, kPasswordLevel, kNoPasswordLevel);
    return knownLevel(rc, value, v);
}
uint32_t PiCoCommCfg::getHostPasswordLevelW(const char16_t* s, uint32_t* v) {
    if (v == nullptr) return kNullPointer;
    uint32_t value = 0;
    uint32_t rc = getWord<char16_t>(s, nullptr, false, &value, kPasswordLevel, kNoPasswordLevel);
    return knownLevel(rc, value, v);
}
uint32_t PiCoCommCfg::setHostPasswordLevel(const char* s, uint32_t v) {
    return setWord<char>(s, nullptr, false, v, kPasswordLevel);
}
uint32_t PiCoCommCfg::setHostPasswordLevelW(const char16_t* s, uint32_t v) {
    return setWord<char16_t>(s, nullptr, false, v, kPasswordLevel);
}

uint32_t PiCoCommCfg::getDefaultUserMode(const char* s, uint32_t* v) { return getMode(s, v); }
uint32_t PiCoCommCfg::getDefaultUserModeW(const char16_t* s, uint32_t* v) { return getMode(s, v); }
uint32_t PiCoCommCfg::setDefaultUserMode(const char* s, const uint32_t* v) {
    if (v == nullptr) return kNullPointer;
    return setWord<char>(s, nullptr, false, *v, kDefaultUserMode);
}
uint32_t PiCoCommCfg::setDefaultUserModeW(const char16_t* s, const uint32_t* v) {
    if (v == nullptr) return kNullPointer;
    return setWord<char16_t>(s, nullptr, false, *v, kDefaultUserMode);
}

// ---- Keys ----

namespace {

template <class Char>
uint32_t removeInfo(PiConfigKey& key, const Char* system, const Char* user) {
    if (system == nullptr) return kNullPointer;
    PiWString systemName = wideOf(system);
    PiWString userName = user != nullptr ? wideOf(user) : PiWString();
    if (systemName.empty() || (user != nullptr && userName.empty())) return kNotFound;
    PiWString path;
    if (!hlx::config::timeStampsPath(systemName, user != nullptr ? &userName : nullptr, &path)) return kNotFound;
    key.setSubKeyNameW(path.c_str());
    key.removeKeyAndSubKeysW();
    return 0;
}

}  // namespace

uint32_t PiCoCommCfg::removeSignonInfo(const char* system, const char* user) {
    return removeInfo(configKey_, system, user);
}
uint32_t PiCoCommCfg::removeSignonInfoW(const char16_t* system, const char16_t* user) {
    return removeInfo(configKey_, system, user);
}

uint32_t PiCoCommCfg::clearSignonInfo() {
    char16_t user[kUserNameCapacity] = {};
    char16_t password[kPasswordCapacity] = {};
    bool kept = getWindowsLogonW(user, password) == 0;
    configKey_.setSubKeyNameW(hlx::config::kTimeStampsKey);
    configKey_.removeKeyAndSubKeysW();
    if (kept) setWindowsLogonW(user, password);
    hlx::platform::wipe(password, sizeof password);
    return 0;
}

uint32_t PiCoCommCfg::firstUser(const PiWString& system, PiWString* user) {
    if (system.empty()) return kNotFound;
    PiWString path;
    if (!hlx::config::timeStampsPath(system, nullptr, &path)) return kNotFound;
    configKey_.setSubKeyNameW(path.c_str());
    std::vector<PiWString> names;
    configKey_.getSubKeyNamesW(names, 0, kLookupConfigured);
    if (names.empty()) return kNoUser;
    *user = names.front();
    return 0;
}

uint32_t PiCoCommCfg::getFirstUser(const char* system, char* user) {
    if (system == nullptr || user == nullptr) return kNullPointer;
    PiWString name;
    uint32_t rc = firstUser(wideOf(system), &name);
    if (rc != 0) return rc;
    return copyOut(name, user, kUserNameCapacity) ? 0 : kTooSmall;
}

uint32_t PiCoCommCfg::getFirstUserW(const char16_t* system, char16_t* user) {
    if (system == nullptr || user == nullptr) return kNullPointer;
    PiWString name;
    uint32_t rc = firstUser(wideOf(system), &name);
    if (rc != 0) return rc;
    return copyOut(name, user, kUserNameCapacity) ? 0 : kTooSmall;
}

namespace {

template <class Char>
bool buildPath(const Char* system, const Char* user, Char* buffer) {
    if (system == nullptr || buffer == nullptr) return false;
    PiWString systemName = wideOf(system);
    PiWString userName = user != nullptr ? wideOf(user) : PiWString();
    PiWString path;
    if (systemName.empty() || !hlx::config::timeStampsPath(systemName, user != nullptr ? &userName : nullptr, &path)) {
        return false;
    }
    return copyOut(path, buffer, PiCoCommCfg::kPathCapacity);
}

}  // namespace

bool PiCoCommCfg::buildTimeStampsPath(const char* system, const char* user, char* buffer) {
    return buildPath(system, user, buffer);
}
bool PiCoCommCfg::buildTimeStampsPathW(const char16_t* system, const char16_t* user, char16_t* buffer) {
    return buildPath(system, user, buffer);
}

// ---- The mailbox ----

uint32_t PiCoCommCfg::storeBuffer(const char* name, const unsigned char* data, uint32_t size) {
    if (name == nullptr || data == nullptr) return kNullPointer;
    return storeBufferW(wideOf(name).c_str(), data, size);
}

uint32_t PiCoCommCfg::storeBufferW(const char16_t* name, const unsigned char* data, uint32_t size) {
    if (name == nullptr || data == nullptr) return kNullPointer;
    configKey_.setSubKeyNameW(name);
    return configKey_.setAttributeBinaryW(kBuffer, data, size);
}

uint32_t PiCoCommCfg::storeNewBuffer(const char* name, const unsigned char* data, uint32_t size) {
    if (name == nullptr || data == nullptr) return kNullPointer;
    static std::mutex gate;
    const std::lock_guard<std::mutex> hold(gate);
    configKey_.setSubKeyNameW(wideOf(name).c_str());
    if (volatileKeyExists() != 0) return kAlreadyExists;
    return configKey_.setAttributeBinaryW(kBuffer, data, size);
}

uint32_t PiCoCommCfg::loadBuffer(const char* name, unsigned char* buffer, uint32_t size) {
    if (name == nullptr || buffer == nullptr) return kNullPointer;
    return loadBufferW(wideOf(name).c_str(), buffer, size);
}

uint32_t PiCoCommCfg::loadBufferW(const char16_t* name, unsigned char* buffer, uint32_t size) {
    if (name == nullptr || buffer == nullptr) return kNullPointer;
    configKey_.setSubKeyNameW(name);
    // Read into a block of our own, so that the caller's buffer receives a block of exactly its size
    // or nothing.
    bool loaded = false;
    if (size <= kMaxBlock) {
        std::vector<unsigned char> block(size);
        uint32_t got = size;
        uint32_t rc = configKey_.getAttributeBinaryW(kBuffer, block.data(), &got, nullptr, 0, kLookupConfigured);
        if (rc == 0 && got == size) {
            if (size != 0) std::memcpy(buffer, block.data(), size);
            loaded = true;
        }
    }
    configKey_.removeKeyAndSubKeysW();
    return loaded ? 0 : kInvalid;
}
