#include "nls/nl_language.h"

#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "config/product_config.h"
#include "nls/nl_language_tables.h"
#include "nls/nls_codes.h"
#include "nls/pi_nl_cfg.h"
#include "nls/pi_nl_file_search.h"
#include "os/places.h"
#include "platform/text_cursor.h"
#include "service/pi_nl_mri_dll.h"
#include "service/call_frame.h"

namespace {

constexpr size_t kLanguageCapacity = 8;  // "MRI" and a feature code, at most 8 characters
constexpr const char* kAnyLanguage = "mri????";
using hlx::nls::rc::kInvalidHandle;
using hlx::nls::rc::kNullPointer;
using hlx::nls::rc::kNoLanguageInstalled;
constexpr size_t kMaxCollectedLanguages = 43;
constexpr uint16_t kCollectedNameSize = 8;

struct LanguageCaches {
    std::mutex lock;
    std::string baseDir;   // the product's own base directory; empty until filled
    std::string language;  // empty until determined
};

LanguageCaches& caches() {
    static LanguageCaches c;
    return c;
}

// The product's message-resource path: "MRIPath" as the installer recorded it. Where none is
// recorded, the install directory (os/places.h), where the install step puts the catalogues, rather
// than the process's current directory.
std::string productMriPath() {
    const PiString recorded = theProductConfig.getMRIPath();
    if (!recorded.empty()) return recorded;
    return hlx::os::currentPlaces().install;
}

std::string baseDirectoryOf(const char* baseDirectory) {
    if (baseDirectory != nullptr && baseDirectory[0] != '\0') return baseDirectory;
    LanguageCaches& c = caches();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.baseDir.empty()) return c.baseDir;
    }
    // Read outside the lock: a registry read that reports a message may ask for the language path.
    const std::string path = productMriPath();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.baseDir.empty()) c.baseDir = path;
    return c.baseDir;
}

// The first directory of `base` that the pattern names; the search's Windows error otherwise.
uint32_t findDirectory(const std::string& base, const char* pattern, std::string* found) {
    PiNlFileSearch search(base.c_str(), pattern, kNlSearchDirectories);
    char name[kLanguageCapacity + 1];
    const uint32_t rc = search.findFirst(name, sizeof name);
    search.close();
    if (rc == 0) *found = name;
    return rc;
}

// The current language: the cached one (0), else the one determined now from `base` and the
// configured National Language Version, with the result of the last search.
uint32_t currentLanguage(const char* baseDirectory, std::string* language) {
    LanguageCaches& c = caches();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.language.empty()) {
            *language = c.language;
            return 0;
        }
    }
    // The search runs outside the lock (it reads the settings and the file system).
    const std::string base = nlMriBaseDirText(baseDirectory);
    const PiString configured = theNlCfg.getLanguageVersion();
    std::string found;
    uint32_t rc = findDirectory(base, configured.c_str(), &found);
    if (rc != 0) rc = findDirectory(base, kAnyLanguage, &found);
    std::lock_guard<std::mutex> guard(c.lock);
    // Two first calls may both search; the first to store its answer fixes the language.
    if (rc == 0 && c.language.empty()) c.language = found;
    *language = c.language;
    return rc;
}

template <class Char>
void copyBounded(const std::basic_string<Char>& text, Char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    BasicTextCursor<Char>{buffer, buffer + size}.append(text.data(), text.size());
}

}  // namespace

std::string nlMriBaseDirText(const char* baseDirectory) {
    std::string base = baseDirectoryOf(baseDirectory);
    if (!base.empty() && base.back() != '/') base.push_back('/');
    return base;
}

uint32_t nlMriBaseDir(const char* baseDirectory, char* buffer, uint16_t size) {
    const std::string base = baseDirectoryOf(baseDirectory);
    if (buffer == nullptr || size == 0) return 0;
    TextCursor cursor{buffer, buffer + size};
    cursor.append(base.data(), base.size());
    const size_t written = static_cast<size_t>(cursor.position - buffer);
    if (written != 0 && buffer[written - 1] != '/' && written + 2 <= size) cursor.append("/", 1);
    return 0;
}

uint32_t nlMriBaseDirW(const char16_t* baseDirectory, char16_t* buffer, uint16_t size) {
    PiWString base;
    if (baseDirectory != nullptr && baseDirectory[0] != u'\0') {
        base = baseDirectory;
    } else {
        base = PiString(baseDirectoryOf(nullptr)).toWide();
    }
    if (buffer == nullptr || size == 0) return 0;
    TextCursorW cursor{buffer, buffer + size};
    cursor.append(base.data(), base.size());
    const size_t written = static_cast<size_t>(cursor.position - buffer);
    if (written != 0 && buffer[written - 1] != u'/' && written + 2 <= size) cursor.append(u"/", 1);
    return 0;
}

uint32_t hlxNL_LangGet(const char* baseDirectory, char* buffer, uint16_t size) {
    std::string language;
    const uint32_t rc = currentLanguage(baseDirectory, &language);
    copyBounded(language, buffer, size);
    return rc;
}

uint32_t hlxNL_LangGetW(const char16_t* baseDirectory, char16_t* buffer, uint16_t size) {
    const PiString base = baseDirectory != nullptr ? PiWString(baseDirectory).toNarrow() : PiString();
    std::string language;
    const uint32_t rc = currentLanguage(baseDirectory != nullptr ? base.c_str() : nullptr, &language);
    copyBounded(std::u16string(PiString(language).toWide()), buffer, size);
    return rc;
}

uint32_t hlxNL_LangPathGet(const char* baseDirectory, char* buffer, uint16_t size) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_LangPathGet");
    return traced(frame, [&]() -> uint32_t {
        return nlLangPathGet(baseDirectory, buffer, size);
    });
}

uint32_t nlLangPathGet(const char* baseDirectory, char* buffer, uint16_t size) {
    if (buffer == nullptr) size = 0;
    nlMriBaseDir(baseDirectory, buffer, size);
    char language[kLanguageCapacity + 1];
    const uint32_t result = hlxNL_LangGet(baseDirectory, language, sizeof language);
    if (result == 0 && size != 0) {
        const size_t length = std::strlen(buffer);
        TextCursor cursor{buffer + length, buffer + size};
        cursor.append(language, std::strlen(language)).append("/", 1);
    }
    return result;
}

uint32_t hlxNL_LangPathGetW(const char16_t* baseDirectory, char16_t* buffer, uint16_t size) {
    const PiString base = baseDirectory != nullptr ? PiWString(baseDirectory).toNarrow() : PiString();
    // The narrow path is built whole (a character of the ANSI code page takes up to three bytes) and
    // cut in wide characters, so that the cut never splits a character.
    std::vector<char> narrow(3 * static_cast<size_t>(size) + 1, '\0');
    const uint32_t rc = nlLangPathGet(baseDirectory != nullptr ? base.c_str() : nullptr, narrow.data(),
                                      static_cast<uint16_t>(std::min<size_t>(narrow.size(), 0xFFFF)));
    copyBounded(std::u16string(PiString(narrow.data()).toWide()), buffer, size);
    return rc;
}

uint32_t hlxNL_LangSave(const char* language) {
    theNlCfg.setLanguageVersionW(PiString(language).toWide());
    return 0;
}

uint32_t hlxNL_LangName(const char* language, char* buffer, uint16_t size) {
    const bool loaded = hlxComMsgDll.load() != 0;
    if (language == nullptr || strncasecmp(language, "mri", 3) != 0) {
        if (buffer != nullptr && size != 0) buffer[0] = '\0';
        return kInvalidHandle;
    }
    const char* featureCode = language + 3;
    size_t count = 0;
    const NlLanguageEntry* table = nlLanguageTable(&count);
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(featureCode, table[i].featureCode) != 0) continue;
        if (loaded) {
            hlxComMsgDll.loadString(table[i].messageId, buffer, size);
        } else {
            copyBounded(std::string(table[i].fixedName), buffer, size);
        }
        return 0;
    }
    copyBounded(std::string(featureCode), buffer, size);
    return kInvalidHandle;
}

uint32_t hlxNL_LcidToNlv(uint32_t lcid, char* buffer) {
    if (buffer == nullptr) return kNullPointer;
    char name[kCollectedNameSize];
    uint32_t handle = 0;
    if (hlxNL_LangFindFirst(nullptr, name, sizeof name, &handle) != 0) return kNoLanguageInstalled;
    std::vector<std::string> installed{name};
    // The search runs to its end, which frees it; names after the 43rd are not kept.
    while (hlxNL_LangFindNext(name, sizeof name, &handle) == 0) {
        if (installed.size() < kMaxCollectedLanguages) installed.emplace_back(name);
    }
    const std::string* answer = &installed.front();
    if (const NlLcidEntry* row = nlLcidEntry(lcid)) {
        const std::string* best = nullptr;
        for (const char* candidate : row->candidates) {
            if (candidate == nullptr || best != nullptr) break;
            for (const std::string& found : installed) {
                if (strcasecmp(found.c_str(), candidate) == 0) {
                    best = &found;
                    break;
                }
            }
        }
        if (best != nullptr) answer = best;
    }
    TextCursor{buffer, buffer + kCollectedNameSize}.append(answer->data(), answer->size());
    return 0;
}

void nlResetLanguageCachesForTest() {
    LanguageCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    c.baseDir.clear();
    c.language.clear();
}
