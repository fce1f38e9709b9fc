/*
 * Reads the language settings from the configuration keys into one process-wide cache and serves
 * them from there. The getters run load() first and copy values out under the lock, while the
 * setters change the cache and then write the key without holding it. The state belongs to the
 * process and not to the PiNlCfg object, so separate instances see the same values. The font has a
 * timed refresh under its own lock, and the CCSID override list is published once through an
 * atomic flag and then read without a lock.
 */
#include "nls/pi_nl_cfg.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>

#include "config/config_words.h"
#include "nls/nl_decimal_text.h"
#include "nls/nl_language.h"
#include "nls/nls_codes.h"
#include "os/clock.h"
#include "os/init_order.h"

namespace {

constexpr const char16_t* kNls = u"NLS";
constexpr const char16_t* kSourceInstallMri = u"SourceInstallMRI";
constexpr const char16_t* kDefaultSourceMri = u"mri2924";
constexpr const char16_t* kLanguageVersion = u"National Language Version";
constexpr const char16_t* kAnsiCodepage = u"Ansi Codepage";
constexpr const char16_t* kOemCodepage = u"OEM Codepage";
constexpr const char16_t* kEbcdicCodepage = u"EBCDIC Codepage";
constexpr const char16_t* kBidiTransform = u"Bidi Transform";
constexpr const char16_t* kBidiOverride = u"BIDI Transform Override";
constexpr const char16_t* kFont = u"Font";
constexpr const char16_t* kCcsidOverride = u"CCSID-OverRide";
constexpr const char16_t* kCurrentEnvironment = u"Current Environment";
constexpr const char16_t* kRenameEnvPlease = u"RenameEnvPlease";
constexpr const char16_t* kMyConnections = u"My Connections";
// The comparison is strict: at 60 seconds the cached font is still served, at 61 it is refreshed.
constexpr int64_t kFontRefreshSeconds = 60;

// A cached string value: the wide text as read and its narrow copy.
struct CachedText {
    PiWString wide;
    PiString narrow;
    void assign(const PiWString& text) {
        // Sets both forms together; storeNarrow and storeWide change one and leave the other as it
        // was.
        wide = text;
        narrow = text.toNarrow();
    }
};

// The values index both NlsCaches::texts and kValueNames, so the order here and in kValueNames
// must stay the same. The last one is the array size.
enum TextValue { kLanguage, kAnsi, kOem, kEbcdic, kTextValueCount };

struct NlsCaches {
    std::mutex lock;
    bool loaded = false;
    uint32_t bidiTransform = 0;
    std::array<CachedText, kTextValueCount> texts;
    std::array<NlBidiOverride, kNlBidiOverrideCount> overrides{};
    // The font cache and the time of its last refresh (0: never), under their own lock.
    std::mutex fontLock;
    hlx::os::LogFontW font;
    int64_t fontRefreshed = 0;
    // The all-users CCSID override list: published once (the flag set with release after the list)
    // and never changed afterwards but by the test reset, so a reader that sees the flag reads the
    // list without the lock. Every converter request reads it.
    std::atomic<bool> ccsidOverridesLoaded{false};
    std::vector<PiWString> ccsidOverrides;
};

NlsCaches& caches() {
    // Built at the first call, so code that runs during static initialization can use the caches
    // whatever the order of the source files.
    static NlsCaches c;
    return c;
}


// The per-user and all-users roots of the product trees.
PiConfigKey rootKey(int32_t scope) { return PiConfigKey(u"", u"", scope, kPathRoot, kPersistenceOrdinary); }

bool isMandated(const PiConfigKey& key, const char16_t* name) {
    return key.attributeIsMandatedW(name, kPathOwn, nullptr, nullptr, nullptr, nullptr, kScopeOwn) != 0;
}

std::array<NlBidiOverride, kNlBidiOverrideCount> readBidiOverrides(const PiConfigKeyBase& settings) {
    std::vector<PiWString> items;
    settings.getAttributeListW(kBidiOverride, items);
    std::array<NlBidiOverride, kNlBidiOverrideCount> table{};
    // The items "420", "1", "424", "0", "5" give the entries (420, 1) and (424, 0); for the third
    // entry the test 5 < 5 fails and the lone "5" is dropped. Unfilled entries stay zero and so
    // end the table, but a full table of 43 has no end entry. A pair whose CCSID reads as 0 hides
    // the pairs after it.
    for (size_t entry = 0; entry < kNlBidiOverrideCount && 2 * entry + 1 < items.size(); ++entry) {
        table[entry].ccsid = nlDecimalValue(std::u16string_view(items[2 * entry]));
        table[entry].flag = nlDecimalValue(std::u16string_view(items[2 * entry + 1])) == 1 ? 1 : 0;
    }
    return table;
}

}  // namespace

// The priority constructs this object before those of the same library that have no init_priority,
// so their constructors may use it.
__attribute__((init_priority(hlx::init::kNlsSettings))) PiNlCfg theNlCfg;

// ---- PiNlCfg ----

PiNlCfg::PiNlCfg() : PiConfigKeyBase(u"", kNls, u">>CURUSER", kPathKey, false) {}
PiNlCfg::~PiNlCfg() = default;

// Checks the loaded flag twice, before the reading and again before publishing, so the lock is
// never held during configuration access.
void PiNlCfg::load() {
    NlsCaches& c = caches();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.loaded) return;
    }
    // Read outside the lock; of two first loads the first to publish stands.
    const uint32_t bidi = key().getAttributeDwordW(kBidiTransform, kNlBidiTransformUnset, kLookupAll);
    // The defaults form a chain: a missing language version falls back to the all-users
    // SourceInstallMRI, and when that is missing too the result is "mri2924".
    const PiWString source = rootKey(kScopeAllUsers).getAttributeW(kSourceInstallMri, kDefaultSourceMri, kLookupConfigured);
    std::array<CachedText, kTextValueCount> texts;
    texts[kLanguage].assign(key().getAttributeW(kLanguageVersion, source.c_str(), kLookupConfigured));
    texts[kAnsi].assign(key().getAttributeW(kAnsiCodepage, u"", kLookupAll));
    texts[kOem].assign(key().getAttributeW(kOemCodepage, u"", kLookupAll));
    texts[kEbcdic].assign(key().getAttributeW(kEbcdicCodepage, u"", kLookupAll));
    const std::array<NlBidiOverride, kNlBidiOverrideCount> overrides = readBidiOverrides(*this);

    std::lock_guard<std::mutex> guard(c.lock);
    // The values published by the other thread may already have been changed by a setter; storing
    // this thread's older reading would undo that change.
    if (c.loaded) return;
    c.bidiTransform = bidi;
    c.texts = texts;
    c.overrides = overrides;
    c.loaded = true;
}

// Reads the key at each call, whatever the loaded flag says. The flag is left alone, so a first
// load() afterwards reads the table again.
void PiNlCfg::loadBidiOverrides() {
    const std::array<NlBidiOverride, kNlBidiOverrideCount> overrides = readBidiOverrides(*this);
    NlsCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    c.overrides = overrides;
}

namespace {

PiString narrowOf(PiNlCfg& cfg, TextValue which) {
    // Must come before the guard: load() takes the same lock, which is not recursive. The text is
    // returned as a copy, so a later setter cannot change it under the caller.
    cfg.load();
    NlsCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.texts[which].narrow;
}

PiWString wideOf(PiNlCfg& cfg, TextValue which) {
    cfg.load();
    NlsCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.texts[which].wide;
}

// Indexed by TextValue, in the same order.
constexpr const char16_t* kValueNames[kTextValueCount] = {kLanguageVersion, kAnsiCodepage, kOemCodepage,
                                                         kEbcdicCodepage};

// A setter: the cached form it names, then the write.
uint32_t storeNarrow(PiNlCfg& cfg, TextValue which, const PiString& text) {
    {
        // No load() runs first. Before the first load the new text therefore reaches the getters
        // through the key, because load() overwrites the cache. After a load of "850", storing
        // "1252" here makes the narrow getter return "1252" while the wide one still returns
        // "850".
        NlsCaches& c = caches();
        std::lock_guard<std::mutex> guard(c.lock);
        c.texts[which].narrow = text;
    }
    // The temporary wide text lives until the end of the full expression, so the pointer stays
    // valid during the call.
    return cfg.key().setAttributeW(kValueNames[which], text.toWide().c_str());
}

uint32_t storeWide(PiNlCfg& cfg, TextValue which, const PiWString& text) {
    {
        NlsCaches& c = caches();
        std::lock_guard<std::mutex> guard(c.lock);
        c.texts[which].wide = text;
    }
    return cfg.key().setAttributeW(kValueNames[which], text.c_str());
}

}  // namespace

PiString PiNlCfg::getAnsiCodepage() { return narrowOf(*this, kAnsi); }
PiWString PiNlCfg::getAnsiCodepageW() { return wideOf(*this, kAnsi); }
uint32_t PiNlCfg::setAnsiCodepage(const PiString& text) { return storeNarrow(*this, kAnsi, text); }
uint32_t PiNlCfg::setAnsiCodepageW(const PiWString& text) { return storeWide(*this, kAnsi, text); }
bool PiNlCfg::canModifyAnsiCodepage() { return !isMandated(key(), kAnsiCodepage); }

PiString PiNlCfg::getOemCodepage() { return narrowOf(*this, kOem); }
PiWString PiNlCfg::getOemCodepageW() { return wideOf(*this, kOem); }
uint32_t PiNlCfg::setOemCodepage(const PiString& text) { return storeNarrow(*this, kOem, text); }
uint32_t PiNlCfg::setOemCodepageW(const PiWString& text) { return storeWide(*this, kOem, text); }
bool PiNlCfg::canModifyOemCodepage() { return !isMandated(key(), kOemCodepage); }

PiString PiNlCfg::getEbcdicCodepage() { return narrowOf(*this, kEbcdic); }
PiWString PiNlCfg::getEbcdicCodepageW() { return wideOf(*this, kEbcdic); }
uint32_t PiNlCfg::setEbcdicCodepage(const PiString& text) { return storeNarrow(*this, kEbcdic, text); }
uint32_t PiNlCfg::setEbcdicCodepageW(const PiWString& text) { return storeWide(*this, kEbcdic, text); }
bool PiNlCfg::canModifyEbcdicCodepage() { return !isMandated(key(), kEbcdicCodepage); }

uint32_t PiNlCfg::getBidiTransform() {
    load();
    NlsCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    // An unset value comes back as 65535; turning it into 0 is left to the caller.
    return c.bidiTransform;
}
uint32_t PiNlCfg::setBidiTransform(uint32_t value) {
    {
        NlsCaches& c = caches();
        std::lock_guard<std::mutex> guard(c.lock);
        c.bidiTransform = value;
    }
    return key().setAttributeDwordW(kBidiTransform, value);
}
bool PiNlCfg::canModifyBidiTransform() { return !isMandated(key(), kBidiTransform); }

PiString PiNlCfg::getLanguage() {
    // Zeroed beforehand, so a call that writes nothing gives an empty text.
    char buffer[256] = {};
    hlxNL_LangGet(nullptr, buffer, sizeof buffer);
    return PiString(buffer);
}

PiWString PiNlCfg::getLanguageW() {
    char16_t buffer[256] = {};
    // The size counts characters, so it is 256 here; sizeof would give 512 and allow writing past
    // the end.
    hlxNL_LangGetW(nullptr, buffer, 256);
    return PiWString(buffer);
}

PiString PiNlCfg::getLanguageVersion() { return narrowOf(*this, kLanguage); }

void PiNlCfg::setLanguageVersionW(const PiWString& language) {
    const PiWString current = rootKey(kScopeCurrentUser).getAttributeW(kCurrentEnvironment, u"", kLookupAll);
    const PiWString localized = key().lookupDefaultEnvName();
    // Under any other environment name RenameEnvPlease is left untouched. The request is stored
    // before the language is changed.
    if (current == kMyConnections || current == localized) {
        rootKey(kScopeCurrentUser).setAttributeDwordW(kRenameEnvPlease, 1);
    }
    {
        NlsCaches& c = caches();
        std::lock_guard<std::mutex> guard(c.lock);
        // Unlike the code-page setters this replaces both forms, so getLanguageVersion returns the
        // new value at once.
        c.texts[kLanguage].assign(language);
    }
    key().setAttributeW(kLanguageVersion, language.c_str());
}

bool PiNlCfg::findBidiOverride(uint32_t ccsid, uint8_t* flag) const {
    NlsCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    for (const NlBidiOverride& entry : c.overrides) {
        // Tested before the match, so a search for CCSID 0 finds nothing. Before the first load
        // the whole table is zero and the answer is false.
        if (entry.ccsid == 0) break;
        if (entry.ccsid == ccsid) {
            // The flag is written only on a match, and a null pointer makes this a plain test for
            // presence. Of duplicate entries the first counts.
            if (flag != nullptr) *flag = entry.flag;
            return true;
        }
    }
    return false;
}

void PiNlCfg::getFontW(hlx::os::LogFontW* font) {
    NlsCaches& c = caches();
    // The font has its own lock, held across a refresh, so that no caller gets the cache before the
    // first refresh has filled it. Nothing that the refresh calls takes it.
    std::lock_guard<std::mutex> fontGuard(c.fontLock);
    const int64_t now = hlx::os::wallSeconds();
    if (now - c.fontRefreshed > kFontRefreshSeconds) {
        // Set before the reads, so a failed refresh also waits for the next interval instead of
        // being repeated at each call.
        c.fontRefreshed = now;
        hlx::os::LogFontW title;
        // On failure the previous font stays as the base.
        if (hlx::os::getIconTitleFont(&title)) c.font = title;
        uint8_t cached[hlx::os::kLogFontWSize];
        hlx::os::encodeLogFontW(c.font, cached);
        uint8_t stored[hlx::os::kLogFontWSize];
        uint32_t size = sizeof stored;
        // The base font is passed as the default. The size is compared as well, because decoding a
        // value of another length would use bytes that were never filled in.
        if (key().getAttributeBinaryW(kFont, stored, &size, cached, sizeof cached, kLookupConfigured) == 0 &&
            size == hlx::os::kLogFontWSize) {
            c.font = hlx::os::decodeLogFontW(stored);
        }
    }
    if (font != nullptr) *font = c.font;
}

uint32_t PiNlCfg::setFontW(const hlx::os::LogFontW* font) {
    if (font == nullptr) return hlx::nls::rc::kInvalidParameter;
    uint8_t bytes[hlx::os::kLogFontWSize];
    {
        NlsCaches& c = caches();
        std::lock_guard<std::mutex> guard(c.fontLock);
        c.font = *font;
        // Encoded under the lock, so the bytes written are those of this font even when another
        // thread replaces the cache before the write.
        hlx::os::encodeLogFontW(c.font, bytes);
    }
    return key().setAttributeBinaryW(kFont, bytes, sizeof bytes);
}
void PiNlCfg::getFont(hlx::os::LogFontA* font) {
    hlx::os::LogFontW wide;
    // Goes through the wide cache, so a null font still causes a refresh that is due.
    getFontW(&wide);
    if (font != nullptr) *font = nlLogFontWToA(wide);
}

uint32_t PiNlCfg::setFont(const hlx::os::LogFontA* font) {
    if (font == nullptr) return hlx::nls::rc::kInvalidParameter;
    const hlx::os::LogFontW wide = nlLogFontAToW(*font);
    return setFontW(&wide);
}

// ---- Font conversions ----

namespace {

// The other form of a font: the fields before the face name copied, and the longest leading part of
// the face name that converts and fits with its terminator.
template <class To, class From, class Convert>
hlx::os::BasicLogFont<To> convertLogFont(const hlx::os::BasicLogFont<From>& font, Convert convert) {
    hlx::os::BasicLogFont<To> result;
    result.copyHeadFrom(font);
    // Counting also stops at the array length, since a face name that fills the array has no
    // terminator.
    size_t units = 0;
    while (units < hlx::os::kFaceNameLength && font.faceName[units] != 0) ++units;
    // Drops one unit at a time from the end. A name of 20 wide characters that take two bytes each
    // needs 40 bytes; the face name holds 32, so the loop goes down to 15 characters, whose 30
    // bytes leave room for the terminator.
    for (; units > 0; --units) {
        const auto converted = convert(font.faceName, units);
        if (!converted.empty() && converted.size() < hlx::os::kFaceNameLength) {
            // Copies no terminator; the zero after the name has to come from the initial contents
            // of result.
            std::memcpy(result.faceName, converted.data(), converted.size() * sizeof(To));
            break;
        }
    }
    return result;
}

}  // namespace

hlx::os::LogFontA nlLogFontWToA(const hlx::os::LogFontW& font) {
    return convertLogFont<char>(font, [](const char16_t* face, size_t n) { return PiWString(face, n).toNarrow(); });
}

hlx::os::LogFontW nlLogFontAToW(const hlx::os::LogFontA& font) {
    return convertLogFont<char16_t>(font, [](const char* face, size_t n) { return PiString(face, n).toWide(); });
}

// ---- PiNlAllUsersCfg ----

PiNlAllUsersCfg::PiNlAllUsersCfg() : PiConfigKeyBase(u"", kNls, u">>ALLUSERS", kPathKey, false) {}
PiNlAllUsersCfg::~PiNlAllUsersCfg() = default;

void PiNlAllUsersCfg::loadCcsidOverrides() {
    NlsCaches& c = caches();
    if (c.ccsidOverridesLoaded.load(std::memory_order_acquire)) return;
    std::vector<PiWString> list;
    getAttributeListW(kCcsidOverride, list);
    std::lock_guard<std::mutex> guard(c.lock);
    // A second thread must not replace the list: getCcsidOverrides has handed out references to it
    // that are read without the lock.
    if (c.ccsidOverridesLoaded) return;
    c.ccsidOverrides = std::move(list);
    c.ccsidOverridesLoaded.store(true, std::memory_order_release);
}

const std::vector<PiWString>& PiNlAllUsersCfg::getCcsidOverrides() {
    loadCcsidOverrides();
    // Published once under the lock and never changed afterwards (but by the test reset).
    return caches().ccsidOverrides;
}

const std::vector<PiWString>& nlCcsidOverrideList() {
    NlsCaches& c = caches();
    if (c.ccsidOverridesLoaded.load(std::memory_order_acquire)) return c.ccsidOverrides;
    // The temporary key object ends with this statement, but the reference stays valid because the
    // list lives in the process-wide caches.
    return PiNlAllUsersCfg().getCcsidOverrides();
}

// ---- Tests ----

void nlResetSettingsForTest() {
    NlsCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    c.loaded = false;
    c.bidiTransform = 0;
    c.texts = {};
    c.overrides = {};
    // Taken while the first lock is held. getFontW and setFontW do not take the first lock while
    // holding this one, so the order cannot cross.
    std::lock_guard<std::mutex> fontGuard(c.fontLock);
    c.font = hlx::os::LogFontW();
    // A time of 0 makes the next getFontW refresh.
    c.fontRefreshed = 0;
    c.ccsidOverridesLoaded.store(false, std::memory_order_release);
    // Destroys the items behind references already handed out, so no other thread may be using the
    // list during the reset.
    c.ccsidOverrides.clear();
}

