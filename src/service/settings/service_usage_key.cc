/*
 * Keeps one registry counter per service file. The public calls share configKey_: selectFile
 * points it at the file's subkey, and only then may storedCount or a write follow, or they would
 * touch whichever subkey was selected before.
 */
#include "service/settings/service_usage_key.h"

#include "config/config_words.h"
#include "service/settings/service_settings_views.h"

namespace {

constexpr char kUsageCount[] = "Usage count";
// The position here is the file index that callers pass, so reordering entries would mix up the
// counts.
constexpr const char* kFiles[] = {"HistoryLog", "DetailTrace", "EntryExitTrace"};

}  // namespace

ServiceUsageKey::ServiceUsageKey() : PiConfigKeyBase("", "Service", serviceUsageView.c_str(), kPathKeySubKey, true) {}

ServiceUsageKey::~ServiceUsageKey() = default;

bool ServiceUsageKey::selectFile(uint32_t fileIndex) {
    if (fileIndex >= sizeof kFiles / sizeof kFiles[0]) return false;
    configKey_.setSubKeyName(kFiles[fileIndex]);
    return true;
}

int32_t ServiceUsageKey::storedCount() const {
    return static_cast<int32_t>(configKey_.getAttributeDword(kUsageCount, 0, kLookupConfigured));
}

uint32_t ServiceUsageKey::incrementUsageCount(uint32_t fileIndex) {
    if (!selectFile(fileIndex)) return 0;
    int32_t count = storedCount();
    // Starting from 0 makes a stored -3 become 1, not -2.
    if (count < 0) count = 0;
    return configKey_.setAttributeDword(kUsageCount, static_cast<uint32_t>(count) + 1);
}

uint32_t ServiceUsageKey::decrementUsageCount(uint32_t fileIndex) {
    if (!selectFile(fileIndex)) return 0;
    int32_t count = storedCount();
    if (count == 0) return 0;
    // Here 0 is already ruled out: 3 becomes 2, and -2 becomes 0.
    return configKey_.setAttributeDword(kUsageCount, count > 0 ? static_cast<uint32_t>(count - 1) : 0);
}

uint32_t ServiceUsageKey::getUsageCount(uint32_t fileIndex) {
    if (!selectFile(fileIndex)) return 0;
    int32_t count = storedCount();
    return count < 0 ? 0 : static_cast<uint32_t>(count);
}
