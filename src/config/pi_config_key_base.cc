/*
 * Binds one registry key object to a scope, given either as a view name or as a number, and keeps
 * lists of strings in single values as comma-joined text. The narrow and wide methods share
 * templates, and small overloads such as attributeType and writeText pick the call that fits the
 * character type. A list change reads the configured text, splits it into a vector, edits the
 * vector, then joins and writes it back, with no lock held between the read and the write. The
 * state behind all of this is configKey_, which the constructors build and the setters for the
 * view change in place.
 */
#include "config/pi_config_key_base.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "os/registry.h"

using hlx::config::TextOf;

namespace {

// The views in the order they are compared, with the scopes they stand for.
struct View {
    std::string_view name;
    int32_t scope;
};
// The row order matters beyond the search: viewOfScope picks rows 0, 1 and 2 by position, so
// moving a row would make it return the wrong name for a scope.
constexpr View kViews[] = {{">>CURUSER", kScopeCurrentUser},
                           {">>ALLUSERS", kScopeAllUsers},
                           {">>ALLUSERSWR", kScopeAllUsersWritable}};

// The scope of an exactly matching view name, or nothing.
template <class Char>
const View* findView(const Char* text) {
    // A string view must not be built from a null pointer, so null is answered here as "no match".
    if (text == nullptr) return nullptr;
    const std::basic_string_view<Char> given(text);
    for (const View& view : kViews) {
        // The four-iterator form also compares lengths, so ">>ALLUSERS" does not match the longer
        // ">>ALLUSERSWR" that starts with it. Characters are compared one by one across types,
        // which works for wide text because the names are plain ASCII.
        if (std::equal(given.begin(), given.end(), view.name.begin(), view.name.end())) return &view;
    }
    return nullptr;
}

template <class Char>
PiConfigKey viewKey(const Char* subKeyName, const Char* keyName, const Char* viewName, int32_t pathKind,
                    bool volatileFlag) {
    // The key starts in the per-user scope, and that scope stays when findView matches nothing.
    PiConfigKey key(subKeyName, keyName, kScopeCurrentUser, kPathRoot, kPersistenceOrdinary);
    if (const View* view = findView(viewName)) key.setScope(view->scope);
    // kPathOwn refers to the path kind a key already has; here that kind is only being decided, so
    // it becomes kPathRoot. flagKey has no such step because it hands the path kind to the key's
    // constructor, which makes this replacement itself.
    key.setPathKind(pathKind == kPathOwn ? kPathRoot : pathKind);
    key.setPersistence(volatileFlag ? kPersistenceVolatile : kPersistenceOrdinary);
    return key;
}

template <class Char>
PiConfigKey flagKey(const Char* subKeyName, const Char* keyName, int32_t scope, int32_t pathKind,
                    bool volatileFlag) {
    PiConfigKey key(subKeyName, keyName, scope, pathKind, kPersistenceOrdinary);
    key.setPersistence(volatileFlag ? kPersistenceVolatile : kPersistenceOrdinary);
    return key;
}

template <class Char>
TextOf<Char> viewOfScope(const PiConfigKey& key) {
    const int32_t scope = key.resolveScope(kScopeOwn);
    // Every scope other than the first two takes the last row. A resolved scope of 3 therefore
    // reads as ">>ALLUSERSWR", and giving that name to setRegistryView sets scope 2, not 3.
    const std::string_view name = scope == kScopeCurrentUser ? kViews[0].name
                                  : scope == kScopeAllUsers  ? kViews[1].name
                                                             : kViews[2].name;
    return TextOf<Char>(std::basic_string<Char>(name.begin(), name.end()));
}

// Cuts the text at each comma and keeps empty stretches: "A,,B" gives "A", "" and "B", and "A,"
// gives "A" and "". The text must not be an element of `items`, because the vector is cleared
// before the text is read.
template <class Char>
void split(const TextOf<Char>& text, std::vector<TextOf<Char>>& items) {
    static constexpr Char kComma[] = {Char(','), Char(0)};
    items.clear();
    auto item = [&](size_t position, size_t count) {
        TextOf<Char> part(text.data() + position, count);
        // A part built from raw characters does not know the code page of the text it was cut
        // from, so narrow parts get it copied.
        if constexpr (std::is_same_v<Char, char>) part.codePage = text.codePage;  // bigEndian stays 1
        items.push_back(std::move(part));
    };
    size_t start = 0;
    size_t comma = text.find(kComma, 1, start, false);
    // Text without a comma is handled apart so that empty text gives no items, where the general
    // path below would give one empty item.
    if (comma == TextOf<Char>::npos) {
        if (!text.empty()) item(0, text.size());
        return;
    }
    while (comma != TextOf<Char>::npos) {
        item(start, comma - start);
        start = comma + 1;
        comma = text.find(kComma, 1, start, false);
    }
    // The stretch after the last comma has no comma to end it. For "A,B" the loop adds (0, 1) and
    // sets start to 2, and this adds (2, 1); for "A," the count is 0.
    item(start, text.size() - start);
}

}  // namespace

PiConfigKeyBase::PiConfigKeyBase() = default;

// The key is copied in from a temporary: the copy keeps its names, scope, path kind and persistence
// and asks the registry nothing more.
PiConfigKeyBase::PiConfigKeyBase(const char* subKeyName, const char* keyName, const char* view,
                                 int32_t pathKind, bool volatileFlag)
    : configKey_(viewKey(subKeyName, keyName, view, pathKind, volatileFlag)) {}

PiConfigKeyBase::PiConfigKeyBase(const char16_t* subKeyName, const char16_t* keyName, const char16_t* view,
                                 int32_t pathKind, bool volatileFlag)
    : configKey_(viewKey(subKeyName, keyName, view, pathKind, volatileFlag)) {}

PiConfigKeyBase::PiConfigKeyBase(const char* subKeyName, const char* keyName, int32_t scope, int32_t pathKind,
                                 bool volatileFlag)
    : configKey_(flagKey(subKeyName, keyName, scope, pathKind, volatileFlag)) {}

PiConfigKeyBase::PiConfigKeyBase(const char16_t* subKeyName, const char16_t* keyName, int32_t scope,
                                 int32_t pathKind, bool volatileFlag)
    : configKey_(flagKey(subKeyName, keyName, scope, pathKind, volatileFlag)) {}

// The last argument's type picks the overload, and the two meanings run opposite ways: `true`
// selects the flag form and gives persistence 0, while the integer 1 selects this form and gives
// persistence 1.
PiConfigKeyBase::PiConfigKeyBase(const char* subKeyName, const char* keyName, int32_t scope, int32_t pathKind,
                                 int32_t persistence)
    : configKey_(subKeyName, keyName, scope, pathKind, persistence) {}

PiConfigKeyBase::PiConfigKeyBase(const char16_t* subKeyName, const char16_t* keyName, int32_t scope,
                                 int32_t pathKind, int32_t persistence)
    : configKey_(subKeyName, keyName, scope, pathKind, persistence) {}

PiConfigKeyBase::PiConfigKeyBase(const PiConfigKeyBase& other) : configKey_(other.configKey_) {}

PiConfigKeyBase::~PiConfigKeyBase() = default;

PiString PiConfigKeyBase::getRegistryView() const {
    return viewOfScope<char>(configKey_);
}
PiWString PiConfigKeyBase::getRegistryViewW() const {
    return viewOfScope<char16_t>(configKey_);
}

// An unknown or null name changes nothing here, whereas the view constructors fall back to the
// per-user scope.
void PiConfigKeyBase::setRegistryView(const char* view) {
    if (const View* match = findView(view)) configKey_.setScope(match->scope);
}

void PiConfigKeyBase::setRegistryViewW(const char16_t* view) {
    if (const View* match = findView(view)) configKey_.setScope(match->scope);
}

void PiConfigKeyBase::splitList(const PiString& text, std::vector<PiString>& items) {
    split<char>(text, items);
}
void PiConfigKeyBase::splitListW(const PiWString& text, std::vector<PiWString>& items) {
    split<char16_t>(text, items);
}

uint32_t PiConfigKeyBase::getReserved() const {
    return configKey_.getReserved();
}

namespace {

// addToAttributeList: the value exists and is not a string.
constexpr uint32_t kListValueNotString = 6002;

// The narrow and wide calls the list operations make, under one name.
uint32_t attributeType(const PiConfigKey& key, const char* name, uint32_t* type) {
    return key.getAttributeType(name, type);
}
uint32_t attributeType(const PiConfigKey& key, const char16_t* name, uint32_t* type) {
    return key.getAttributeTypeW(name, type);
}
// Reading the configured value alone keeps policy items out of a list that is about to be written
// back. The empty default makes a missing value split into no items.
PiString configuredText(const PiConfigKey& key, const char* name) {
    return key.getAttribute(name, "", kLookupConfigured);
}
PiWString configuredText(const PiConfigKey& key, const char16_t* name) {
    return key.getAttributeW(name, u"", kLookupConfigured);
}
uint32_t writeText(const PiConfigKey& key, const char* name, const PiString& text) {
    return key.setAttribute(name, text.c_str());
}
uint32_t writeText(const PiConfigKey& key, const char16_t* name, const PiWString& text) {
    return key.setAttributeW(name, text.c_str());
}
void splitText(const PiString& text, std::vector<PiString>& items) {
    PiConfigKeyBase::splitList(text, items);
}
void splitText(const PiWString& text, std::vector<PiWString>& items) {
    PiConfigKeyBase::splitListW(text, items);
}

// True when the value exists at the key's own place as REG_SZ; `exists` tells whether it exists.
template <class Char>
bool isStringValue(const PiConfigKey& key, const Char* name, bool* exists) {
    uint32_t type = 0;
    *exists = attributeType(key, name, &type) == 0;
    // The type is looked at only after a successful lookup; a nonzero code counts as "does not
    // exist".
    return *exists && type == hlx::os::reg::kSz;
}

template <class Char>
void readList(const PiConfigKey& key, const Char* name, std::vector<TextOf<Char>>& items) {
    splitText(configuredText(key, name), items);
}

template <class Char>
uint32_t writeList(const PiConfigKey& key, const Char* name, const std::vector<TextOf<Char>>& items) {
    // No items and one empty item both produce empty text, so both read back as an empty list.
    TextOf<Char> text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0) text.push_back(Char(','));
        text.append(items[i]);
    }
    return writeText(key, name, text);
}

template <class Char>
uint32_t addItem(const PiConfigKey& key, const Char* name, const Char* item) {
    bool exists = false;
    // A missing value passes this test and is created by the write below with the new item alone;
    // only an existing value of another type is refused.
    if (!isStringValue(key, name, &exists) && exists) return kListValueNotString;
    std::vector<TextOf<Char>> items;
    readList(key, name, items);
    items.emplace_back(item);
    return writeList(key, name, items);
}

template <class Char>
uint32_t removeItem(const PiConfigKey& key, const Char* name, const Char* item) {
    bool exists = false;
    if (!isStringValue(key, name, &exists)) return 0;
    std::vector<TextOf<Char>> items;
    readList(key, name, items);
    const TextOf<Char> unwanted(item);
    // When the last item goes, empty text is written; the value itself is not deleted.
    std::erase_if(items, [&](const TextOf<Char>& kept) { return kept == unwanted; });
    return writeList(key, name, items);
}

}  // namespace

int32_t PiConfigKeyBase::volatileKeyExists() const {
    return configKey_.volatileKeyExists(kScopeOwn, kPathOwn, nullptr, nullptr, nullptr, nullptr);
}

int32_t PiConfigKeyBase::attributeExists(const char* name) const {
    uint32_t type = 0;
    return configKey_.getAttributeType(name, &type) == 0 ? 1 : 0;
}

int32_t PiConfigKeyBase::attributeExistsW(const char16_t* name) const {
    uint32_t type = 0;
    return configKey_.getAttributeTypeW(name, &type) == 0 ? 1 : 0;
}

uint32_t PiConfigKeyBase::deleteAttribute(const char* name, int32_t pathKind, int32_t scope) const {
    // The two integers swap places here: this method takes path kind then scope, deleteAttributeEx
    // takes scope then path kind. The compiler cannot notice a mix-up, since both are int32_t.
    return configKey_.deleteAttributeEx(name, scope, pathKind, nullptr, nullptr, nullptr, nullptr);
}

uint32_t PiConfigKeyBase::deleteAttributeW(const char16_t* name, int32_t pathKind, int32_t scope) const {
    return configKey_.deleteAttributeExW(name, scope, pathKind, nullptr, nullptr, nullptr, nullptr);
}

void PiConfigKeyBase::getAttributeList(const char* name, std::vector<PiString>& items) const {
    readList(configKey_, name, items);
}

void PiConfigKeyBase::getAttributeListW(const char16_t* name, std::vector<PiWString>& items) const {
    readList(configKey_, name, items);
}

uint32_t PiConfigKeyBase::setAttributeList(const char* name, const std::vector<PiString>& items) const {
    return writeList(configKey_, name, items);
}

uint32_t PiConfigKeyBase::setAttributeListW(const char16_t* name, const std::vector<PiWString>& items) const {
    return writeList(configKey_, name, items);
}

uint32_t PiConfigKeyBase::addToAttributeList(const char* name, const char* item) const {
    return addItem(configKey_, name, item);
}

uint32_t PiConfigKeyBase::addToAttributeListW(const char16_t* name, const char16_t* item) const {
    return addItem(configKey_, name, item);
}

uint32_t PiConfigKeyBase::removeFromAttributeList(const char* name, const char* item) const {
    return removeItem(configKey_, name, item);
}

uint32_t PiConfigKeyBase::removeKeyAndSubKeys() const {
    configKey_.removeKeyAndSubKeys();
    return 0;
}
