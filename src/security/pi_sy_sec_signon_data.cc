// The security object's signon data and host values: answered from the embedded sock's last replies
// first and from the communication values of the configuration second, stored there after each
// validation; the password cache; the days until the password expires.
#include <cstring>
#include <ctime>

#include "config/pi_co_comm_cfg.h"
#include "os/clock.h"
#include "config/security_settings.h"
#include "platform/byte_order.h"
#include "platform/wiped_bytes.h"
#include "security/pi_sy_sec.h"
#include "security/sec_scope.h"
#include "security/signon_codes.h"
#include "service/trace_stream.h"

namespace so = hlx::signon;
using hlx::security::SecScope;

namespace {

// Carries the results of a signon from the embedded sock into the configuration and back to
// callers. saveSignonDataW copies what sock_ holds into PiCoCommCfg under the system name and, for
// per-user values, the signon user ID; later reads find it there when sock_ has no answer.
// valueUserW picks the user for those reads, so a per-user value needs a user ID set beforehand.
// The administration record is built on getAdminTimeStamps, and the expiry count works on the
// stored dates alone, without asking sock_.
constexpr uint32_t kDateSize = 8;
// Stands for an administration date the sock did not supply. saveSignonDataW stores it in place of
// the date, and getAdminTimeStamps turns it into an error instead of handing it out.
constexpr uint8_t kMissingDate[kDateSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Stored by saveSignonDataW when the sock reports no CCSID, so a later getHostCCSID finds a value
// for that user.
constexpr uint32_t kDefaultHostCCSID = 500;
constexpr int64_t kSecondsPerDay = 86400;

// All eight bytes must be 0xFF; a date with some 0xFF bytes still counts as present.
bool isMissing(const uint8_t* date) { return std::memcmp(date, kMissingDate, kDateSize) == 0; }

// The packed application-administration record, narrow and wide. Offsets are the record's layout.
struct AdminRecordLayout {
    // Total record size in bytes. The caller has to put this number in the record's first four
    // bytes, and fillAdminRecord checks it.
    uint32_t size;
    uint32_t profileUsage, functionUsage, functionHierarchy, localizedDate, centralizedDate;
    // idBytes counts bytes in both forms, so the wide code halves it to get units.
    uint32_t localizedID, centralizedID, idBytes;  // the IDs: 11 bytes or 11 UTF-16 units
    uint32_t indicator, profileType;
};
// The fields are packed without padding: three dates of 8 bytes from offset 4 reach 28, two more
// reach 44, two IDs of 11 bytes reach 66, the indicator takes 4 and the type 1, which gives 71.
// The wide record differs by its 22-byte IDs: 44 + 22 + 22 = 88, then 4 and 1 make 93.
constexpr AdminRecordLayout kNarrowRecord = {71, 4, 12, 20, 28, 36, 44, 55, 11, 66, 70};
constexpr AdminRecordLayout kWideRecord = {93, 4, 12, 20, 28, 36, 44, 66, 22, 88, 92};

}  // namespace

// The ID of the last signon wins over the one set by setUserID, because saveSignonDataW files the
// values under the signon ID. The result points into this object's own buffer, so it is not to be
// freed and changes when the ID is set again. It is null when both are empty, which callers must
// check before using it as a key.
const char16_t* PiSySec::valueUserW() const {
    if (signonUserIDW_[0] != 0) return signonUserIDW_;
    if (userIDW_[0] != 0) return userIDW_;
    return nullptr;
}

// ---- Getters: the sock, else the configuration ----

uint32_t PiSySec::perUserDate(uint8_t* date, uint32_t (sock::*fromSock)(uint8_t*) const,
                              uint32_t (PiCoCommCfg::*fromConfig)(const char16_t*, const char16_t*, unsigned char*)) {
    // Shared body of the three per-user date getters, which differ just in the pair of member
    // functions they pass in. The sock's answer ends the search at once; otherwise both a known
    // user and a stored date are needed, or the result is kRcNotReturned.
    if (date == nullptr) return setError(so::kRcNullPointer);
    if ((sock_.*fromSock)(date) == 0) return 0;
    const char16_t* user = valueUserW();
    uint8_t stored[kDateSize];
    PiCoCommCfg cfg;
    if (user == nullptr || (cfg.*fromConfig)(systemNameW_.c_str(), user, stored) != 0)
        return setError(so::kRcNotReturned);
    // The configuration reads into a local buffer, so a failed read there does not touch the
    // caller's date.
    std::memcpy(date, stored, kDateSize);
    return 0;
}

uint32_t PiSySec::getSignonDate(uint8_t date[8]) {
    // rc is declared before the scope, which is given its address, so it outlives the scope. Each
    // return in these getters therefore assigns rc first; a plain return of a code would leave the
    // scope looking at 0.
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getSignonDate", &rc);
    return rc = perUserDate(date, &sock::getCurSignonDate, &PiCoCommCfg::getCurrentSignonTimestampW);
}

uint32_t PiSySec::getPrevSignonDate(uint8_t date[8]) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getPrevSignonDate", &rc);
    return rc = perUserDate(date, &sock::getPrevSignonDate, &PiCoCommCfg::getPreviousSignonTimestampW);
}

uint32_t PiSySec::getPasswordExpireDate(uint8_t date[8]) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getPasswordExpireDate", &rc);
    return rc = perUserDate(date, &sock::getPwdExpireDate, &PiCoCommCfg::getExpirationTimestampW);
}

uint32_t PiSySec::getFailedSignons(uint16_t* count) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getFailedSignons", &rc);
    if (count == nullptr) return rc = setError(so::kRcNullPointer);
    // The sock writes straight into the caller's variable, and the configuration is opened just
    // when the sock has no count.
    if (sock_.getFailedSignons(count) == 0) return rc;
    const char16_t* user = valueUserW();
    unsigned short stored = 0;
    PiCoCommCfg cfg;
    if (user == nullptr || cfg.getNumberOfFailedSignonsW(systemNameW_.c_str(), user, &stored) != 0)
        return rc = setError(so::kRcNotReturned);
    *count = static_cast<uint16_t>(stored);
    return rc;
}

uint32_t PiSySec::getHostCCSID(uint32_t* ccsid) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getHostCCSID", &rc);
    if (ccsid == nullptr) return rc = setError(so::kRcNullPointer);
    if (sock_.getServerCCSID(ccsid) == 0) return rc;
    // The lookup is per user, so without any user ID the configuration is not asked, even though
    // setHostCCSID may have stored a value for the system alone.
    const char16_t* user = valueUserW();
    uint32_t stored = 0;
    PiCoCommCfg cfg;
    if (user == nullptr || cfg.getHostCCSIDW(systemNameW_.c_str(), user, &stored) != 0)
        return rc = setError(so::kRcNotReturned);
    *ccsid = stored;
    return rc;
}

uint32_t PiSySec::getHostPasswordLevel(uint32_t* level) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getHostPasswordLevel", &rc);
    if (level == nullptr) return rc = setError(so::kRcNullPointer);
    if (sock_.getServerPwdLevel(level) == 0) return rc;
    uint32_t stored = 0;
    PiCoCommCfg cfg;
    // The password level belongs to the system, so this fallback works before any user ID is
    // known.
    if (cfg.getHostPasswordLevelW(systemNameW_.c_str(), &stored) != 0) return rc = setError(so::kRcNotReturned);
    *level = stored;
    return rc;
}

uint32_t PiSySec::getAdminSystemIndicator(uint32_t* indicator) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getAdminSystemIndicator", &rc);
    if (indicator == nullptr) return rc = setError(so::kRcNullPointer);
    // There is no configuration fallback here, and the sock's result is not checked: a non-null
    // pointer gives return code 0.
    sock_.getAdminSysIndicator(indicator);
    return rc;
}

uint32_t PiSySec::getHostVRM(uint32_t* vrm) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getHostVRM", &rc);
    if (vrm == nullptr) return rc = setError(so::kRcNullPointer);
    // As with the indicator, the sock alone answers, although setHostVRM also writes the value to
    // the configuration.
    sock_.getServerVRM(vrm);
    return rc;
}

uint32_t PiSySec::getAdminTimeStamps(uint8_t profileUsage[8], uint8_t functionUsage[8],
                                     uint8_t functionHierarchy[8]) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getAdminTimeStamps", &rc);
    if (profileUsage == nullptr || functionUsage == nullptr || functionHierarchy == nullptr)
        return rc = setError(so::kRcNullPointer);
    // The three dates are collected in locals and copied out together at the end, so on any error
    // the caller's buffers stay as they were.
    uint8_t usage[kDateSize], function[kDateSize], hierarchy[kDateSize];
    PiCoCommCfg cfg;
    const char16_t* system = systemNameW_.c_str();
    // Each date falls back on its own, so one may come from the sock and another from the
    // configuration. Profile usage is kept per user and needs a user ID; the two function dates
    // are kept per system.
    if (sock_.getUserProfileUsageDate(usage) != 0) {
        const char16_t* user = valueUserW();
        if (user == nullptr || cfg.getUserProfileUsageTimestampW(system, user, usage) != 0)
            return rc = setError(so::kRcNotReturned);
    }
    if (sock_.getFunctionUsageDate(function) != 0 && cfg.getFunctionUsageTimestampW(system, function) != 0)
        return rc = setError(so::kRcNotReturned);
    if (sock_.getFunctionHierarchyDate(hierarchy) != 0 && cfg.getFunctionHierarchyTimestampW(system, hierarchy) != 0)
        return rc = setError(so::kRcNotReturned);
    // Checked after both sources, because a successful configuration read can return the marker
    // that saveSignonDataW stored. One marked date fails the whole call.
    if (isMissing(usage) || isMissing(function) || isMissing(hierarchy)) return rc = setError(so::kRcAdminDateMissing);
    std::memcpy(profileUsage, usage, kDateSize);
    std::memcpy(functionUsage, function, kDateSize);
    std::memcpy(functionHierarchy, hierarchy, kDateSize);
    return rc;
}

namespace {

// The profile values of the record that are not the administration dates, from the sock or the
// configuration per system; what neither holds stays zero.
template <typename Char>
void fillProfileValues(sock& client, const Char* system, uint8_t* record, const AdminRecordLayout& layout) {
    // The || chains below stop at the sock's success, so the configuration is read just for values
    // the sock lacks. A value missing in both places is no error.
    PiCoCommCfg cfg;
    uint8_t date[kDateSize];
    // Both arms of the conditional are compiled for either Char, so the casts are needed for the
    // arm that does not apply; sizeof(Char) decides which one runs.
    if (client.getLocalizedProfileDate(date) == 0 ||
        (sizeof(Char) == 1 ? cfg.getLocalizedProfileTimestamp(reinterpret_cast<const char*>(system), date)
                           : cfg.getLocalizedProfileTimestampW(reinterpret_cast<const char16_t*>(system), date)) == 0)
        std::memcpy(record + layout.localizedDate, date, kDateSize);
    if (client.getCentralizedProfileDate(date) == 0 ||
        (sizeof(Char) == 1 ? cfg.getCentralizedProfileTimestamp(reinterpret_cast<const char*>(system), date)
                           : cfg.getCentralizedProfileTimestampW(reinterpret_cast<const char16_t*>(system), date)) == 0)
        std::memcpy(record + layout.centralizedDate, date, kDateSize);
    if constexpr (sizeof(Char) == 1) {
        char id[PiCoCommCfg::kTextCapacity] = {};
        // At most idBytes - 1 = 10 characters are copied into the zeroed record, so the ID keeps a
        // terminating zero and a longer one is cut.
        if (client.getLocalizedProfileID(id) == 0 || cfg.getLocalizedProfileID(system, id) == 0)
            std::memcpy(record + layout.localizedID, id, std::min<size_t>(std::strlen(id), layout.idBytes - 1));
        // Clears the first ID, so that none of it is left behind a second one.
        std::memset(id, 0, sizeof id);
        if (client.getCentralizedProfileID(id) == 0 || cfg.getCentralizedProfileID(system, id) == 0)
            std::memcpy(record + layout.centralizedID, id, std::min<size_t>(std::strlen(id), layout.idBytes - 1));
    } else {
        auto putWide = [&](const char16_t* id, uint32_t at) {
            // The limit is 22 / 2 - 1 = 10 units, which leaves the last unit zero. Units are
            // written one by one as little-endian, since the record is a plain byte array with no
            // promised alignment.
            for (uint32_t i = 0; i < layout.idBytes / 2 - 1 && id[i] != 0; ++i)
                hlx::platform::put16le(record + at + 2 * i, id[i]);
        };
        char16_t id[PiCoCommCfg::kTextCapacity] = {};
        if (client.getLocalizedProfileIDW(id) == 0 || cfg.getLocalizedProfileIDW(system, id) == 0)
            putWide(id, layout.localizedID);
        std::fill_n(id, PiCoCommCfg::kTextCapacity, u'\0');
        if (client.getCentralizedProfileIDW(id) == 0 || cfg.getCentralizedProfileIDW(system, id) == 0)
            putWide(id, layout.centralizedID);
    }
    uint8_t type = 0;
    if (client.getAdminProfileType(&type) == 0 ||
        (sizeof(Char) == 1 ? cfg.getAdminProfileType(reinterpret_cast<const char*>(system), &type)
                           : cfg.getAdminProfileTypeW(reinterpret_cast<const char16_t*>(system), &type)) == 0)
        record[layout.profileType] = type;
    // Starts at zero because the sock's result is not checked.
    uint32_t indicator = 0;
    client.getAdminSysIndicator(&indicator);
    hlx::platform::put32le(record + layout.indicator, indicator);
}

// The record's size, the administration dates, then the profile values.
template <typename Char>
uint32_t fillAdminRecord(PiSySec& security, uint8_t* record, const AdminRecordLayout& layout, const Char* system) {
    // Steps run in a fixed order: the size is checked before anything is written, since it is the
    // proof that the caller's buffer has this layout. A narrow record must start with 71 and a
    // wide one with 93, little-endian; otherwise the record is left alone.
    if (record == nullptr) return security.setError(so::kRcNullPointer);
    if (hlx::platform::get32le(record) != layout.size) return security.setError(so::kRcInvalidParameter);
    // Clears everything behind the size field. Later steps rely on it for ID terminators and for
    // values that cannot be found.
    std::memset(record + 4, 0, layout.size - 4);
    // Fails the whole record when one of the three administration dates is unavailable. By then
    // the record is already zeroed behind its size.
    if (uint32_t failed = security.getAdminTimeStamps(record + layout.profileUsage, record + layout.functionUsage,
                                                      record + layout.functionHierarchy);
        failed != 0)
        return security.setError(failed);
    fillProfileValues(security.signonClient(), system, record, layout);
    return 0;
}

}  // namespace

// The caller provides at least 71 bytes with the size already filled in; the system name is passed
// in narrow form, which selects the narrow configuration calls.
uint32_t PiSySec::getAppAdminInfo(uint8_t* record) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getAppAdminInfo", &rc);
    return rc = fillAdminRecord(*this, record, kNarrowRecord, systemName_.c_str());
}

// Same path as the narrow call, but with a 93-byte record and IDs in UTF-16.
uint32_t PiSySec::getAppAdminInfoW(uint8_t* record) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::getAppAdminInfoW", &rc);
    return rc = fillAdminRecord(*this, record, kWideRecord, systemNameW_.c_str());
}

// ---- Setters of host values ----

uint32_t PiSySec::setHostVRM(uint32_t vrm) {
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << ": sec::setHostVRM=" << trcHex << vrm << trcDec << std::endl;
    // Updates both places: the sock, which getHostVRM reads, and the configuration. The outcome of
    // storing it is not reported, and the call returns 0.
    sock_.setServerVRM(vrm);
    PiCoCommCfg cfg;
    cfg.setHostVRMW(systemNameW_.c_str(), vrm);
    return 0;
}

uint32_t PiSySec::setAdminSystemIndicator(uint32_t indicator) {
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << ": sec::setAdminSystemIndicator=" << indicator << std::endl;
    // The sock has to be told as well, because getAdminSystemIndicator reads nothing else.
    sock_.setAdminSysIndicator(indicator);
    PiCoCommCfg cfg;
    cfg.setAdminSystemIndicatorW(systemNameW_.c_str(), indicator);
    return 0;
}

uint32_t PiSySec::setHostCCSID(uint32_t ccsid) {
    if (dTraceSecurity.isActive()) dTraceSecurity << labelText_ << ": sec::setHostCCSID=" << ccsid << std::endl;
    // Writes the configuration and leaves the sock alone, so getHostCCSID still prefers a CCSID
    // the sock reports itself.
    PiCoCommCfg cfg;
    // Before any signon there is no user to keep it for: the system's value alone.
    if (signonUserIDW_[0] != 0) cfg.setHostCCSIDW(systemNameW_.c_str(), signonUserIDW_, ccsid);
    else cfg.setSystemHostCCSIDW(systemNameW_.c_str(), ccsid);
    return 0;
}

// Takes over the sock's values after a signon. Most are stored just when the sock has them, so an
// older stored value survives a gap; the administration dates and the CCSID are written either
// way, with a substitute where needed.
void PiSySec::saveSignonDataW(const char16_t* userID) {
    trace(": sec::saveSignonDataW");
    if (userID == nullptr) return;
    // Must come before the writes: the stored copy, cut to the field's size, becomes the user key
    // below and is what valueUserW returns afterwards.
    setSignonUserIDW(userID);
    const char16_t* system = systemNameW_.c_str();
    const char16_t* user = signonUserIDW_;
    PiCoCommCfg cfg;
    uint8_t date[kDateSize];
    if (sock_.getCurSignonDate(date) == 0) cfg.setCurrentSignonTimestampW(system, user, date);
    if (sock_.getPrevSignonDate(date) == 0) cfg.setPreviousSignonTimestampW(system, user, date);
    if (sock_.getPwdExpireDate(date) == 0) cfg.setExpirationTimestampW(system, user, date);
    uint16_t failed = 0;
    if (sock_.getFailedSignons(&failed) == 0) cfg.setNumberOfFailedSignonsW(system, user, failed);
    // The marker overwrites an older date here. Keeping the old one would let getAdminTimeStamps
    // report a stale date as current.
    cfg.setUserProfileUsageTimestampW(system, user, sock_.getUserProfileUsageDate(date) == 0 ? date : kMissingDate);
    cfg.setFunctionUsageTimestampW(system, sock_.getFunctionUsageDate(date) == 0 ? date : kMissingDate);
    cfg.setFunctionHierarchyTimestampW(system, sock_.getFunctionHierarchyDate(date) == 0 ? date : kMissingDate);
    uint32_t indicator = 0;
    sock_.getAdminSysIndicator(&indicator);
    cfg.setAdminSystemIndicatorW(system, indicator);
    uint8_t type = 0;
    if (sock_.getAdminProfileType(&type) == 0) cfg.setAdminProfileTypeW(system, type);
    if (sock_.getLocalizedProfileDate(date) == 0) cfg.setLocalizedProfileTimestampW(system, date);
    if (sock_.getCentralizedProfileDate(date) == 0) cfg.setCentralizedProfileTimestampW(system, date);
    char16_t id[PiCoCommCfg::kTextCapacity] = {};
    if (sock_.getLocalizedProfileIDW(id) == 0) cfg.setLocalizedProfileIDW(system, id);
    if (sock_.getCentralizedProfileIDW(id) == 0) cfg.setCentralizedProfileIDW(system, id);
    uint32_t vrm = 0;
    sock_.getServerVRM(&vrm);
    cfg.setHostVRMW(system, vrm);
    uint32_t ccsid = 0;
    cfg.setHostCCSIDW(system, user, sock_.getServerCCSID(&ccsid) == 0 ? ccsid : kDefaultHostCCSID);
    uint32_t level = 0;
    if (sock_.getServerPwdLevel(&level) == 0) cfg.setHostPasswordLevelW(system, level);
    sock_.logDeferredMessages();
}

// ---- The password cache ----

uint32_t PiSySec::getCachedPwd(const char16_t* userID, char16_t* password, uint32_t* stamp) {
    // Both outputs are reset before anything can fail, so a caller that ignores the result sees an
    // empty password and a zero stamp.
    if (password != nullptr) password[0] = 0;
    if (stamp != nullptr) *stamp = 0;
    if (password == nullptr) return 0;
    uint32_t time = 0;
    PiCoCommCfg cfg;
    if (cfg.getCachedPasswordW(systemNameW_.c_str(), userID, password, &time) == 0) {
        trace(": sec::getCachedPwd - FoundInVolatile");
        if (stamp != nullptr) *stamp = time;
        // An entry with an empty password counts as not cached and returns 0, though its stamp has
        // been passed on by then.
        if (password[0] != 0) return 1;
    }
    trace(": sec::getCachedPwd - NoCacheEntry");
    return 0;
}

uint32_t PiSySec::getCachedPwdTime(const char16_t* userID) {
    // The configuration hands out the time together with the password, so a buffer is needed for
    // the secret; it is wiped before returning, whether or not the read succeeded.
    char16_t password[kPasswordUnits] = {};
    uint32_t time = 0;
    PiCoCommCfg cfg;
    if (cfg.getCachedPasswordW(systemNameW_.c_str(), userID, password, &time) != 0) time = 0;
    hlx::platform::wipe(password, sizeof password);
    return time;
}

void PiSySec::updateCachedPwdW(const char16_t* userID, const char16_t* password) {
    trace(": sec::updateCachedPwdW");
    // A password given through setPasswordEx or setPasswordExW sets passwordFromAPI_ and is kept
    // out of the cache.
    if (userID == nullptr || password == nullptr || passwordFromAPI_ == 1) return;
    PiCoCommCfg cfg;
    cfg.setCachedPasswordW(systemNameW_.c_str(), userID, password, 1);
}

// Uses the current signon date as the sign that saveSignonDataW has stored data for this user; the
// date itself is not looked at.
uint32_t PiSySec::isSignonDataCached(const char16_t* userID) {
    uint8_t date[kDateSize];
    PiCoCommCfg cfg;
    if (userID != nullptr && cfg.getCurrentSignonTimestampW(systemNameW_.c_str(), userID, date) == 0) {
        trace(": sec::isSignonDataCached - Yes");
        return 1;
    }
    trace(": sec::isSignonDataCached - No");
    return 0;
}

// ---- Expiry ----

int64_t PiSySec::dateToTime(const uint8_t date[8]) {
    if (date == nullptr) return -1;
    // The year in the first 16 bits as the sock hands it out (little-endian), then month and day.
    const uint32_t year = hlx::platform::get16le(date);
    const uint32_t month = date[2];
    const uint32_t day = date[3];
    // mktime on 64-bit time would normalise month 0 or 255 into some other day; a date outside the
    // calendar has no time.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1970 || year > 9999) return -1;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: 2024 and March become 124 and 2.
    tm.tm_year = static_cast<int>(year) - 1900;
    tm.tm_mon = static_cast<int>(month) - 1;
    tm.tm_mday = static_cast<int>(day);
    // Both dates of a comparison are marked as standard time, to keep summer time out of their
    // difference.
    tm.tm_isdst = 0;
    int64_t seconds = 0;
    return hlx::os::secondsOfLocalTime(tm, &seconds) ? seconds : -1;
}

uint32_t PiSySec::daysUntilPasswordExpires(const char16_t* userID) {
    // Zeroed dates have month 0, which dateToTime rejects. A null user or a failed read thus ends
    // in kNoExpiry without a separate check.
    uint8_t signon[kDateSize] = {}, expires[kDateSize] = {};
    PiCoCommCfg cfg;
    if (userID != nullptr) {
        if (cfg.getCurrentSignonTimestampW(systemNameW_.c_str(), userID, signon) != 0) std::memset(signon, 0, kDateSize);
        if (cfg.getExpirationTimestampW(systemNameW_.c_str(), userID, expires) != 0) std::memset(expires, 0, kDateSize);
    }
    const int64_t s = dateToTime(signon);
    const int64_t e = dateToTime(expires);
    if (s == -1 || e == -1) {
        trace(": sec::days until password expires=*NOMAX");
        return kNoExpiry;
    }
    const int64_t difference = e - s;
    // Ten days apart gives 864000 / 86400 = 10. Anything under one day, including an expiry date
    // before the signon, is reported as 1, so the result is not 0 and the cast does not see a
    // negative number.
    const uint32_t days = difference >= kSecondsPerDay ? static_cast<uint32_t>(difference / kSecondsPerDay) : 1;
    if (dTraceSecurity.isActive())
        dTraceSecurity << labelText_ << ": sec::days until password expires=" << days << std::endl;
    return days;
}

// Returns the configured number of warning days; 0 means that the warning is switched off.
uint32_t PiSySec::passwordWarningInterval() {
    SecuritySettings settings;
    const uint32_t days = settings.getWarningDays();
    if (days == 0) {
        trace(": sec::password warning disabled");
    } else if (dTraceSecurity.isActive()) {
        dTraceSecurity << labelText_ << ": sec::password warning interval=" << days << std::endl;
    }
    return days;
}
