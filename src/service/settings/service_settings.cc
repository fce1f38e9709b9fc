/*
 * Gives access to two per-user options through the inherited configKey_. Each getter passes the
 * result of its own default method to the lookup, so a value set nowhere still yields a usable
 * number. The setters store the number as given and hand back the code of the write.
 */
#include "service/settings/service_settings.h"

#include "config/config_words.h"
#include "service/settings/service_settings_views.h"

namespace {

constexpr char kAutostart[] = "Autostart background service job";
constexpr char kDisplayStartupMessage[] = "Display msg at service job startup";

}  // namespace

ServiceSettings::ServiceSettings()
    : PiConfigKeyBase("Hlxsvd", "Service", serviceSettingsView.c_str(), kPathKeySubKey, false) {}

ServiceSettings::~ServiceSettings() = default;

bool ServiceSettings::canChangeAutostart() const {
    // A result of 0 means not mandated. setAutostart writes without asking this, so a caller that
    // respects mandates must ask first.
    return configKey_.attributeIsMandated(kAutostart, kPathOwn, nullptr, nullptr, nullptr, nullptr, kScopeOwn) == 0;
}

uint32_t ServiceSettings::getAutostart() const {
    return configKey_.getAttributeDword(kAutostart, defaultAutostart(), kLookupAll);
}

uint32_t ServiceSettings::setAutostart(uint32_t value) { return configKey_.setAttributeDword(kAutostart, value); }

uint32_t ServiceSettings::getDisplayStartupMessage() const {
    return configKey_.getAttributeDword(kDisplayStartupMessage, defaultDisplayStartupMessage(), kLookupAll);
}

uint32_t ServiceSettings::setDisplayStartupMessage(uint32_t value) {
    return configKey_.setAttributeDword(kDisplayStartupMessage, value);
}

uint32_t ServiceSettings::defaultAutostart() const { return 0; }

uint32_t ServiceSettings::defaultDisplayStartupMessage() const { return 1; }
