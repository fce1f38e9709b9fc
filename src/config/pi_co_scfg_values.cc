// PiCoSCfg: the cached IP address of a system, binary values (the tuning blocks) and the built-in
// tuning rows.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "config/pi_co_scfg.h"
#include "config/scfg_codes.h"
#include "os/clock.h"
#include "platform/tuning_block.h"

using namespace hlx::config::scfg;
using hlx::config::WideArgument;

namespace {

constexpr size_t kIpAddressLength = 46;  // the caller's buffer holds 47 characters
constexpr uint32_t kNeverLookUp = 4;

// Copies a stored binary value of exactly `size` bytes into `buffer`; true when there was one. A
// value of another length counts as missing, so that a reader never takes part of a foreign block.
bool readExact(const PiConfigKey& key, const char16_t* name, unsigned char* buffer, uint32_t size,
               int32_t pathKind, const char16_t* system, const char16_t* environment) {
    // One byte more than asked for, so that a value one byte too long shows up by its length: for
    // a size of 64 the scratch holds 65, and a stored value of 65 bytes is refused. Reading into
    // scratch also keeps the caller's buffer untouched when the result is false, which
    // getBinaryAttributeW relies on to keep the value of the level before.
    std::vector<unsigned char> scratch(static_cast<size_t>(size) + 1);
    uint32_t length = static_cast<uint32_t>(scratch.size());
    PiConfigOrigin origin = kOriginDefault;
    uint32_t rc = key.getAttributeBinaryExW(&origin, name, scratch.data(), &length, nullptr, 0,
                                            kLookupConfigured, pathKind, nullptr, nullptr, system,
                                            environment, kScopeCurrentUser, kPersistenceOrdinary);
    // The origin is checked besides the code, because a read that found nothing and fell back to
    // the default is not a stored value.
    if (rc != 0 || origin == kOriginDefault || length != size) return false;
    if (size != 0) std::memcpy(buffer, scratch.data(), size);
    return true;
}

}  // namespace

// Narrow form of getIPAddressW: it reads into a wide buffer of its own and converts the result. If
// the wide call fails, the caller's buffer is left unwritten.
uint32_t PiCoSCfg::getIPAddress(char* address, const char* system, const char* environment,
                                uint32_t* cacheTime, int32_t* mayChange, const uint32_t* lookupMode) {
    if (address == nullptr) return kInvalidParameter;
    char16_t wide[kIpAddressLength + 1] = {};
    uint32_t rc = getIPAddressW(wide, WideArgument(system).get(), WideArgument(environment).get(), cacheTime,
                                mayChange, lookupMode);
    if (rc != 0) return rc;
    const PiString text = PiWString(wide).toNarrow();
    // Limited a second time after the conversion, since the narrow text can have more units than
    // the wide one. The last of the 47 places is kept for the terminator.
    const size_t length = std::min(text.size(), kIpAddressLength);
    std::memcpy(address, text.data(), length);
    address[length] = '\0';
    return 0;
}

// Reads the stored address and does no lookup itself. A system without an address gives empty text
// and a result of 0, so callers must test the text and not just the code.
uint32_t PiCoSCfg::getIPAddressW(char16_t* address, const char16_t* system, const char16_t* environment,
                                 uint32_t* cacheTime, int32_t* mayChange, const uint32_t* lookupMode) {
    if (address == nullptr) return kInvalidParameter;
    const PiWString resolved = key_.resolveEnvironmentNameW(environment);
    const char16_t* env = resolved.c_str();
    uint32_t mode = 0;
    // With a mode from the caller the stored mode is not read, and mayChange is then not written;
    // a caller that passes both must set mayChange beforehand.
    if (lookupMode != nullptr) {
        mode = *lookupMode;
    } else {
        int32_t may = 1;
        mode = key_.getSystemAttributeDwordW(&may, u"IP address lookup mode", 0, 0, 0, nullptr, nullptr,
                                             system, env, kScopeOwn, kPersistenceOrdinary);
        if (mayChange != nullptr) *mayChange = may;
    }
    // The mode picks the way of reading: when the address is never to be looked up, it is read as
    // a system attribute, like the lookup mode itself; otherwise only the configured value under
    // the system's key is taken.
    const PiWString stored =
        mode == kNeverLookUp
            ? key_.getSystemAttributeW(nullptr, u"IP Address", u"", 0, 0, nullptr, nullptr, system, env,
                                       kScopeOwn, kPersistenceOrdinary)
            : key_.getAttributeExW(nullptr, u"IP Address", u"", kLookupConfigured, kPathEnvironmentSystemKey,
                                   nullptr, nullptr, system, env, kScopeOwn, kPersistenceOrdinary);
    // A longer stored text is cut to 46 characters, and the terminator is written in every case,
    // so the result is a valid string even when nothing is stored.
    const size_t length = std::min(stored.size(), kIpAddressLength);
    std::copy_n(stored.data(), length, address);
    address[length] = u'\0';
    // Despite its name this attribute holds a point in time, not a duration: setIPAddressW stores
    // the wall-clock seconds of the save there. It reads as 0 if there is none.
    if (cacheTime != nullptr) {
        *cacheTime = key_.getSystemAttributeDwordW(nullptr, u"IP Address cache timeout", 0, 0, 0, nullptr,
                                                   nullptr, system, env, kScopeOwn, kPersistenceOrdinary);
    }
    return 0;
}

uint32_t PiCoSCfg::setIPAddress(const char* address, const char* system, const char* environment,
                                uint32_t* time) {
    return setIPAddressW(WideArgument(address).get(), WideArgument(system).get(),
                         WideArgument(environment).get(), time);
}

// Stores the address together with the time of the save and the mark that a lookup was done, so
// that the three belong to the same event. A null address is stored as empty text.
uint32_t PiCoSCfg::setIPAddressW(const char16_t* address, const char16_t* system, const char16_t* environment,
                                 uint32_t* time) {
    const PiWString resolved = key_.resolveEnvironmentNameW(environment);
    const char16_t* env = resolved.c_str();
    int32_t configured = 0;
    // An unknown system is skipped with a result of 0, and so is a failing query. A caller that
    // must know whether the address was stored can preset *time, which is written only after the
    // store.
    if (systemIsAvailableW(env, system, &configured) != 0 || configured == 0) return 0;
    // Taken once, so that the caller gets the same number that is stored. It is cut to 32 bits
    // because the attribute is a DWORD.
    const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(hlx::os::wallSeconds()));
    key_.setAttributeExW(u"IP Address", address != nullptr ? address : u"", kPathEnvironmentSystemKey,
                         nullptr, nullptr, system, env, kScopeOwn, kPersistenceOrdinary);
    key_.setAttributeDwordExW(u"IP Address cache timeout", now, kPathEnvironmentSystemKey, nullptr, nullptr,
                              system, env, kScopeOwn, kPersistenceOrdinary);
    // Written with volatile persistence, unlike the address and its time. getIPAddressLookupDoneW
    // reads with the same persistence, and the two must be changed together or the flag will not
    // be found.
    key_.setAttributeDwordExW(u"IP address lookup done", 1, kPathEnvironmentSystemKey, nullptr, nullptr,
                              system, env, kScopeOwn, kPersistenceVolatile);
    if (time != nullptr) *time = now;
    return 0;
}

uint32_t PiCoSCfg::getIPAddressLookupDone(uint32_t* flag, const char* system, const char* environment) {
    return getIPAddressLookupDoneW(flag, WideArgument(system).get(), WideArgument(environment).get());
}

// A flag that was never set reads as 0. The result code is 0 in either case, and flag may be null.
uint32_t PiCoSCfg::getIPAddressLookupDoneW(uint32_t* flag, const char16_t* system,
                                           const char16_t* environment) {
    const PiWString resolved = key_.resolveEnvironmentNameW(environment);
    uint32_t value = key_.getAttributeDwordExW(nullptr, u"IP address lookup done", 0, kLookupConfigured,
                                               kPathEnvironmentSystemKey, nullptr, nullptr, system,
                                               resolved.c_str(), kScopeOwn, kPersistenceVolatile);
    if (flag != nullptr) *flag = value;
    return 0;
}

uint32_t PiCoSCfg::getBinaryAttribute(const char* name, const char* system, unsigned char* buffer,
                                      const unsigned char* defaultData, uint32_t size, uint32_t* level) {
    return getBinaryAttributeW(WideArgument(name).get(), WideArgument(system).get(), buffer, defaultData,
                               size, level);
}

// Builds the value in layers in the caller's buffer, each one replacing the one before. The level
// tells which layer won: 0 for the default, 1 for the general value, 2 for the system's value. If
// nothing is stored and there is no default, the buffer keeps its old content, with level 0 and
// result 0.
uint32_t PiCoSCfg::getBinaryAttributeW(const char16_t* name, const char16_t* system, unsigned char* buffer,
                                       const unsigned char* defaultData, uint32_t size, uint32_t* level) {
    if (level != nullptr) *level = 0;
    if (buffer == nullptr) return kInvalidParameter;
    // The default, overridden by the general value, overridden by the system's value.
    if (readExact(key_, name, buffer, size, kPathKey, nullptr, nullptr)) {
        if (level != nullptr) *level = 1;
    } else if (defaultData != nullptr && size != 0) {
        // memmove rather than memcpy allows a caller to pass the same memory as buffer and
        // default.
        std::memmove(buffer, defaultData, size);
    }
    if (system != nullptr && *system != u'\0') {
        const PiWString environment = key_.resolveEnvironmentNameW(nullptr);
        // A missing value, or one of another length, leaves the buffer and the level from above in
        // force.
        if (readExact(key_, name, buffer, size, kPathEnvironmentSystemKey, system, environment.c_str())) {
            if (level != nullptr) *level = 2;
        }
    }
    return 0;
}

uint32_t PiCoSCfg::setBinaryAttribute(const char* name, const char* system, const unsigned char* data,
                                      uint32_t size) {
    return setBinaryAttributeW(WideArgument(name).get(), WideArgument(system).get(), data, size);
}

// Stores the value at one of the two levels getBinaryAttributeW reads: the system's own or, with a
// null or empty system, the general one. Null data deletes the value there, which lets the next
// lower level show through again.
uint32_t PiCoSCfg::setBinaryAttributeW(const char16_t* name, const char16_t* system,
                                       const unsigned char* data, uint32_t size) {
    const bool atSystem = system != nullptr && *system != u'\0';
    const PiWString environment = key_.resolveEnvironmentNameW(nullptr);
    if (atSystem) {
        int32_t configured = 0;
        // A value for a system is accepted only if the system is configured, so a mistyped name
        // does not create a new key. The general level has no such check.
        if (uint32_t rc = systemIsAvailableW(nullptr, system, &configured)) return rc;
        if (configured == 0) return kSystemNotAvailable;
    }
    const int32_t pathKind = atSystem ? kPathEnvironmentSystemKey : kPathKey;
    const char16_t* sys = atSystem ? system : nullptr;
    const char16_t* env = atSystem ? environment.c_str() : nullptr;
    if (data == nullptr)
        return key_.deleteAttributeExW(name, kScopeCurrentUser, pathKind, sys, env, nullptr, nullptr);
    // The scope and persistence must stay the same as in readExact, which would otherwise not find
    // the value.
    return key_.setAttributeBinaryExW(name, data, size, pathKind, nullptr, nullptr, sys, env,
                                      kScopeCurrentUser, kPersistenceOrdinary);
}

// Copies as much of the service's row as fits. A buffer that is too small still gets the first
// size bytes along with kBufferTooSmall; in a larger one the bytes after the block are left
// unchanged.
uint32_t PiCoSCfg::getDefaultParms(uint32_t service, unsigned char* buffer, uint32_t size) {
    if (buffer == nullptr) return kNullPointer;
    // The row is built in full here first, because defaultBlockOf gets no size and the caller's
    // buffer may be shorter than a block.
    uint8_t row[hlx::tuning::kBlockSize];
    hlx::tuning::defaultBlockOf(service, row);
    std::memcpy(buffer, row, std::min(size, hlx::tuning::kBlockSize));
    return size < hlx::tuning::kBlockSize ? kBufferTooSmall : 0;
}
