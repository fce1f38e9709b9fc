// The recorded product attributes of ProductConfig: one registry value per accessor pair.
#include <utility>

#include "config/product_config.h"

namespace {

// Used by the two install helpers alone; the other attributes lie directly in the all-users view.
constexpr char kInstallKey[] = "Install";

}  // namespace

// Uses the same lookup mode as the wide getters, so both forms of an attribute read from the same
// source.
PiString ProductConfig::readAttribute(const char* name) const {
    return allUsers_.key().getAttribute(name, nullptr, kLookupConfigured);
}

// Const because it changes the registry and no member. Only a pointer is passed on, so the stored
// text ends at the first zero character.
uint32_t ProductConfig::writeAttribute(const char* name, const PiString& text) const {
    return allUsers_.key().setAttribute(name, text.c_str());
}

// The path kind, sub-key, scope and persistence have to agree with those in writeInstallAttribute,
// or a value written there would not be found here.
PiString ProductConfig::readInstallAttribute(const char* name) const {
    return allUsers_.key().getAttributeEx(nullptr, name, nullptr, kLookupConfigured, kPathKey, nullptr, kInstallKey,
                                          nullptr, nullptr, kScopeOwn, kPersistenceOwn);
}

// The arguments are positional and several are null, so a shifted one can still compile. The name
// comes first here, but second in the matching read.
uint32_t ProductConfig::writeInstallAttribute(const char* name, const PiString& text) const {
    return allUsers_.key().setAttributeEx(name, text.c_str(), kPathKey, nullptr, kInstallKey, nullptr, nullptr,
                                          kScopeOwn, kPersistenceOwn);
}

// The value name is repeated as a literal in the getter, the setter and the wide forms; all of
// them must be spelled alike to reach one value.
PiString ProductConfig::getShortName() const { return readAttribute("ShortName"); }
// as_const selects the const overload; without it this function would call itself without end.
PiString ProductConfig::getShortName() { return std::as_const(*this).getShortName(); }
uint32_t ProductConfig::setShortName(const PiString& text) const { return writeAttribute("ShortName", text); }
uint32_t ProductConfig::setShortName(const PiString& text) { return std::as_const(*this).setShortName(text); }
// Reads through the wide call instead of widening getShortName(), so characters that the narrow
// form cannot hold are not lost on the way.
PiWString ProductConfig::getShortNameW() const {
    return allUsers_.key().getAttributeW(u"ShortName", nullptr, kLookupConfigured);
}
uint32_t ProductConfig::setShortNameW(const PiWString& text) const {
    return allUsers_.key().setAttributeW(u"ShortName", text.c_str());
}

PiString ProductConfig::getName() const { return readAttribute("Name"); }
uint32_t ProductConfig::setName(const PiString& text) const { return writeAttribute("Name", text); }
PiWString ProductConfig::getNameW() const { return allUsers_.key().getAttributeW(u"Name", nullptr, kLookupConfigured); }
uint32_t ProductConfig::setNameW(const PiWString& text) const {
    return allUsers_.key().setAttributeW(u"Name", text.c_str());
}

PiString ProductConfig::getLastRestoreName() const { return readAttribute("LastRestoreName"); }
uint32_t ProductConfig::setLastRestoreName(const PiString& text) const {
    return writeAttribute("LastRestoreName", text);
}
PiWString ProductConfig::getLastRestoreNameW() const {
    return allUsers_.key().getAttributeW(u"LastRestoreName", nullptr, kLookupConfigured);
}
uint32_t ProductConfig::setLastRestoreNameW(const PiWString& text) const {
    return allUsers_.key().setAttributeW(u"LastRestoreName", text.c_str());
}

// Dates and fix levels are plain text at this level: nothing parses or checks them, so their
// format is a matter between writer and reader.
PiString ProductConfig::getLastRestoreDate() const { return readAttribute("LastRestoreDate"); }
uint32_t ProductConfig::setLastRestoreDate(const PiString& text) const {
    return writeAttribute("LastRestoreDate", text);
}
PiString ProductConfig::getLastRestoreFixLevel() const { return readAttribute("LastRestoreFixLevel"); }
uint32_t ProductConfig::setLastRestoreFixLevel(const PiString& text) const {
    return writeAttribute("LastRestoreFixLevel", text);
}
PiString ProductConfig::getCurrentFixLevel() const { return readAttribute("CurrentFixLevel"); }
uint32_t ProductConfig::setCurrentFixLevel(const PiString& text) const {
    return writeAttribute("CurrentFixLevel", text);
}
// The current, new and previous fix levels are independent values. Setting one does not move the
// old text to another, so a caller that advances the level has to write each of them.
PiString ProductConfig::getNewFixLevel() const { return readAttribute("NewFixLevel"); }
uint32_t ProductConfig::setNewFixLevel(const PiString& text) const { return writeAttribute("NewFixLevel", text); }
PiString ProductConfig::getPreviousFixLevel() const { return readAttribute("PreviousFixLevel"); }
uint32_t ProductConfig::setPreviousFixLevel(const PiString& text) const {
    return writeAttribute("PreviousFixLevel", text);
}
PiString ProductConfig::getFeatureId() const { return readAttribute("FeatureId"); }
uint32_t ProductConfig::setFeatureId(const PiString& text) const { return writeAttribute("FeatureId", text); }
// Version, release and modification level are stored separately; getVRM joins them, so each setter
// should get its own part and no dots.
PiString ProductConfig::getVersion() const { return readAttribute("Version"); }
uint32_t ProductConfig::setVersion(const PiString& text) const { return writeAttribute("Version", text); }
PiString ProductConfig::getRelease() const { return readAttribute("Release"); }
uint32_t ProductConfig::setRelease(const PiString& text) const { return writeAttribute("Release", text); }
PiString ProductConfig::getModificationLevel() const { return readAttribute("ModificationLevel"); }
uint32_t ProductConfig::setModificationLevel(const PiString& text) const {
    return writeAttribute("ModificationLevel", text);
}

PiString ProductConfig::getManagingSystem() const { return readAttribute("ManagingSystem"); }
PiString ProductConfig::getManagingSystem() { return std::as_const(*this).getManagingSystem(); }
// Works on a copy because the argument is const: "abc" is stored as "ABC" and the caller's text
// stays as it was. The getter does not convert, so a value written by other means comes back in
// its own letter case.
uint32_t ProductConfig::setManagingSystem(const PiString& text) const {
    PiString upper(text);
    upper.toUpper();
    return writeAttribute("ManagingSystem", upper);
}
// Reaches the const overload, and with it the upper-casing; a direct call would recurse.
uint32_t ProductConfig::setManagingSystem(const PiString& text) {
    return std::as_const(*this).setManagingSystem(text);
}

PiString ProductConfig::getProductId() const { return readAttribute("ProductId"); }
uint32_t ProductConfig::setProductId(const PiString& text) const { return writeAttribute("ProductId", text); }
// The date and the time go through the install helpers; readAttribute would look for them in the
// view itself and not in its sub-key.
PiString ProductConfig::getInstallDate() const { return readInstallAttribute("InstallDate"); }
uint32_t ProductConfig::setInstallDate(const PiString& text) const {
    return writeInstallAttribute("InstallDate", text);
}
PiString ProductConfig::getInstallTime() const { return readInstallAttribute("InstallTime"); }
uint32_t ProductConfig::setInstallTime(const PiString& text) const {
    return writeInstallAttribute("InstallTime", text);
}
PiString ProductConfig::getDriver() const { return readAttribute("Driver"); }
uint32_t ProductConfig::setDriver(const PiString& text) const { return writeAttribute("Driver", text); }

// Makes three separate registry reads, so a writer active between them can produce a mix of old
// and new parts. With "7", "1" and "0" the result is "7.1.0"; with the release missing it is
// "7..0", and with all three missing "..", so an empty result never signals missing data.
PiString ProductConfig::getVRM() const {
    PiString vrm = getVersion();
    vrm += '.';
    vrm += getRelease();
    vrm += '.';
    vrm += getModificationLevel();
    return vrm;
}
