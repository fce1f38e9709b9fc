/*
 * Maps the communications-trace settings onto attributes of one configuration key, whose place the
 * constructor fixes in its base-class call. The dword, folder and switch calls pass the same three
 * kOwn constants, so a getter looks where the matching setter wrote. Only the file name does not
 * come from the configuration: the constructor builds it from the executable name and process ID,
 * and getFilePath appends it to the configured folder. Moving the key to another scope redirects
 * later calls on the same object.
 */
#include "service/settings/comm_trace_cfg.h"

#include <cstdio>
#include <string>

#include "config/config_words.h"
#include "config/product_config.h"
#include "config/try_stretch_path.h"
#include "os/code_pages.h"
#include "os/process.h"
#include "os/process_identity.h"

namespace {

// Passed so that the key's own settings decide the place, not the single call; this is why
// key().setScope is enough to switch trees.
constexpr int32_t kOwnScope = 4;
constexpr int32_t kOwnPathKind = 16;
constexpr int32_t kOwnPersistence = 2;

// The executable's base name as UTF-16 (Linux file names are UTF-8), "<unknown>" when the path has
// no folder part.
std::u16string executableBaseName() {
    char path[4096] = {};
    uint32_t length = hlx::os::getModuleFileNameA(nullptr, path, sizeof path);
    std::string full(path, length);
    size_t slash = full.rfind('/');
    if (slash == std::string::npos) return u"<unknown>";
    std::string base = full.substr(slash + 1);
    if (base.empty()) return std::u16string();
    auto bytes = static_cast<int32_t>(base.size());
    // The first call has no output buffer and only asks for the number of units; the second fills
    // a string already that long.
    int32_t units = hlx::os::multiByteToWideChar(hlx::os::kCpUtf8, 0, base.data(), bytes, nullptr, 0);
    if (units <= 0) return u"<unknown>";
    std::u16string wide(static_cast<size_t>(units), u'\0');
    hlx::os::multiByteToWideChar(hlx::os::kCpUtf8, 0, base.data(), bytes, wide.data(), units);
    return wide;
}

}  // namespace

CommTraceCfg::CommTraceCfg() : PiConfigKeyBase("", "Communication", ">>CURUSER", 2, false) {
    std::u16string name = u"/hlxtrace-32-";
    name += executableBaseName();
    name += u'-';
    for (char c : std::to_string(hlx::os::currentProcessId())) name += static_cast<char16_t>(c);
    name += u".log";
    // Keeping at most 259 units leaves index 259 for the terminator. Executable app with process
    // ID 1234 gives /hlxtrace-32-app-1234.log, 25 units, and the terminator goes to index 25.
    if (name.size() > kFileNameUnits - 1) name.resize(kFileNameUnits - 1);
    name.copy(defaultFileName_, name.size());
    defaultFileName_[name.size()] = u'\0';
}

CommTraceCfg::~CommTraceCfg() = default;

uint32_t CommTraceCfg::getDword(const char* name, uint32_t defaultValue) const {
    return configKey_.getAttributeDwordEx(nullptr, name, defaultValue, kLookupConfigured, kOwnPathKind, nullptr,
                                          nullptr, nullptr, nullptr, kOwnScope, kOwnPersistence);
}

uint32_t CommTraceCfg::setTrace(uint32_t value) const {
    return configKey_.setAttributeDwordEx("HLXCoTrace", value, kOwnPathKind, nullptr, nullptr, nullptr, nullptr,
                                          kOwnScope, kOwnPersistence);
}

uint32_t CommTraceCfg::setTraceSSL(uint32_t value) const {
    return configKey_.setAttributeDwordEx("HLXCoTraceSSL", value, kOwnPathKind, nullptr, nullptr, nullptr, nullptr,
                                          kOwnScope, kOwnPersistence);
}

std::vector<PiWString> CommTraceCfg::getFilter() const {
    std::vector<PiWString> names;
    getAttributeListW(u"HLXCoTraceFilter", names);
    if (names.empty()) names.emplace_back(u"ALL");
    return names;
}

PiWString CommTraceCfg::getFolderPath() const {
    char16_t folder[kProductMaxPath] = {};
    // The fallback folder must follow the key's effective scope: scope 2 passes 1 for the common
    // folder, any other scope passes 0 for the per-user one.
    theProductConfig.getTraceFolderPathW(folder, configKey_.resolveScope(kOwnScope) == 2 ? 1 : 0);
    return configKey_.getAttributeExW(nullptr, u"HLXCoTraceFilePath", folder, kLookupConfigured, kOwnPathKind,
                                      nullptr, nullptr, nullptr, nullptr, kOwnScope, kOwnPersistence);
}

PiWString CommTraceCfg::getFilePath() const {
    PiWString path = getFolderPath();
    path += defaultFileName_;
    return path;
}

uint32_t CommTraceCfg::setFilePath(const char16_t* folder) const {
    return configKey_.setAttributeExW(u"HLXCoTraceFilePath", folder != nullptr ? folder : u"", kOwnPathKind,
                                      nullptr, nullptr, nullptr, nullptr, kOwnScope, kOwnPersistence);
}
