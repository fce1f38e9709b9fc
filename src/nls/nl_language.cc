#include "nls/nl_language.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "config/product_config.h"
#include "nls/text_cursor.h"
#include "os/places.h"
#include "os/win_errors.h"
#include "service/scope_trace.h"

namespace {

constexpr size_t kLanguageCapacity = 8;    // "MRI" and a feature code, at most 8 characters
constexpr uint16_t kBaseDirSize = 256;
constexpr uint32_t kNoMoreFiles = 18;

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

// The National Language Version that the NLS settings give when the user has chosen none: the
// installer's source language. The settings themselves are read from the configuration once they
// exist; until then the default stands.
constexpr const char* kDefaultLanguageVersion = "mri2924";

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "mri????": "MRI" (without regard to case) and four characters.
bool isLanguageName(const std::string& name) { return name.size() == 7 && equalsIgnoringCase(name.substr(0, 3), "mri"); }

// A search of `base` for directories whose names `matches` accepts (without regard to case, as the
// Windows search is). Of several, the first in byte order is taken, so that the answer does not
// depend on the order in which the file system lists them. The Windows error of the search
// otherwise: 3 no such directory, 2 no entry matches, 18 only files match.
template <class Match>
uint32_t findDirectory(const std::string& base, Match matches, std::string* found) {
    std::error_code ec;
    const std::filesystem::path dir = base.empty() ? std::filesystem::path(".") : std::filesystem::path(base);
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return hlx::os::err::kPathNotFound;
    bool onlyFiles = false;
    std::string best;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!matches(name)) continue;
        if (!it->is_directory(ec)) {
            onlyFiles = true;
            continue;
        }
        if (best.empty() || name < best) best = name;
    }
    if (!best.empty()) {
        *found = best.substr(0, kLanguageCapacity);
        return 0;
    }
    return onlyFiles ? kNoMoreFiles : hlx::os::err::kFileNotFound;
}

// The configured language when it is installed, else the first directory named "mri????".
uint32_t findLanguageDirectory(const std::string& base, std::string* found) {
    const std::string configured = kDefaultLanguageVersion;
    if (findDirectory(base, [&](const std::string& name) { return equalsIgnoringCase(name, configured); }, found) == 0) {
        return 0;
    }
    return findDirectory(base, isLanguageName, found);
}

void copyBounded(const std::string& text, char* buffer, uint16_t size) {
    if (buffer == nullptr || size == 0) return;
    TextCursor{buffer, buffer + size}.append(text.data(), text.size());
}

}  // namespace

uint32_t nlMriBaseDir(const char* baseDirectory, char* buffer, uint16_t size) {
    std::string base;
    if (baseDirectory != nullptr && baseDirectory[0] != '\0') {
        base = baseDirectory;
    } else {
        LanguageCaches& c = caches();
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.baseDir.empty()) c.baseDir = productMriPath();
        base = c.baseDir;
    }
    if (buffer == nullptr || size == 0) return 0;
    TextCursor cursor{buffer, buffer + size};
    cursor.append(base.data(), base.size());
    const size_t written = static_cast<size_t>(cursor.position - buffer);
    if (written != 0 && buffer[written - 1] != '/' && written + 2 <= size) cursor.append("/", 1);
    return 0;
}

uint32_t hlxNL_LangGet(const char* baseDirectory, char* buffer, uint16_t size) {
    LanguageCaches& c = caches();
    uint32_t result = 0;
    std::string language;
    {
        std::unique_lock<std::mutex> guard(c.lock);
        if (c.language.empty()) {
            guard.unlock();
            char base[kBaseDirSize];
            nlMriBaseDir(baseDirectory, base, kBaseDirSize);
            std::string found;
            result = findLanguageDirectory(base, &found);
            guard.lock();
            // Two first calls may both search; the first to store its answer fixes the language.
            if (result == 0 && c.language.empty()) c.language = found;
        }
        language = c.language;
    }
    copyBounded(language, buffer, size);
    return result;
}

uint32_t hlxNL_LangPathGet(const char* baseDirectory, char* buffer, uint16_t size) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceRc frame(dTraceNLS, "hlxNL_LangPathGet", &rc);
    rc = nlLangPathGet(baseDirectory, buffer, size);
    return rc;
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

void nlResetLanguageCachesForTest() {
    LanguageCaches& c = caches();
    std::lock_guard<std::mutex> guard(c.lock);
    c.baseDir.clear();
    c.language.clear();
}
