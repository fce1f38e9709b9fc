/*
 * Hands out the product's directories through exported C calls. The sized getters for configured
 * folders check their pointers, take a text from the configuration and pass it to sizedCopy or
 * sizedCopyBytes, which decide about empty text and leave the fit test and the size report to
 * copyOut. The writable-path calls take no size and pass the buffer straight on. The setup source
 * directory comes from the registry instead, by trying readMachineString on a fixed list of keys.
 */
#include "admin/product_path_calls.h"

#include <cstring>
#include <string>
#include <string_view>

#include "admin/admin_text.h"
#include "config/product_config.h"
#include "config/product_paths.h"
#include "config/try_stretch_path.h"
#include "nls/pi_nl_cfg.h"
#include "os/registry.h"

namespace hlx::admin {

namespace {

constexpr uint32_t kWrongValueType = 8999;
constexpr uint32_t kMachineStringBytes = 512;

constexpr const char* kSourceValue = "SourceInstallPath";

// The mandated word goes to the caller unchanged when this place supplies the directory; only the
// first place in the list carries 1.
struct SetupSource {
    const char* keyPath;
    uint32_t mandated;
};

// The places of the setup source directory, in the order they are asked.
constexpr SetupSource kSetupSources[] = {
    {"Software\\Policies\\VYR\\Velmora Quenda\\Mandates\\Install", 1},
    {"Software\\VYR\\Velmora\\CurrentVersion", 0},
    {"Software\\Policies\\VYR\\Velmora Quenda\\Suggestions\\Install", 0},
};

// A getter with a size word (both pointers checked): the text, 4006 when it is empty unless the
// getter allows that.
template <class Char>
uint32_t sizedCopy(std::basic_string_view<Char> text, bool emptyAllowed, Char* buffer, uint32_t* size) {
    if (text.empty() && !emptyAllowed) return kValueEmpty;
    return copyOut<Char>(text, buffer, size, SizeReport::kAlways);
}

// The same for a wide result whose size counts bytes.
uint32_t sizedCopyBytes(std::u16string_view text, bool emptyAllowed, char16_t* buffer, uint32_t* sizeInBytes) {
    if (text.empty() && !emptyAllowed) return kValueEmpty;
    // An odd byte count rounds down, so 7 bytes offer 3 units. On the way back, a text of 10 units
    // needs 11 with its terminator and is reported as 22 bytes.
    uint32_t units = *sizeInBytes / 2;
    const uint32_t rc = copyOut<char16_t>(text, buffer, &units, SizeReport::kAlways);
    *sizeInBytes = units * 2;
    return rc;
}

// "MRIPath" '/' language, or "" when either part is empty.
template <class Text>
Text languagePath(const Text& mriPath, const Text& language, typename Text::value_type separator) {
    // With one part empty the path would start or end in a bare separator; the empty result makes
    // the callers answer kValueEmpty instead. "C:/mri" and "en" give "C:/mri/en".
    if (mriPath.empty() || language.empty()) return Text();
    Text path = mriPath;
    path.push_back(separator);
    path += language;
    return path;
}

}  // namespace

// A failure before the final copy leaves both buffer and *size alone.
// hlxAD_GetSelectiveSetupSrcDir depends on that: it offers the same room to the next key.
uint32_t readMachineString(const char* keyPath, const char* valueName, char* buffer, uint32_t* size) {
    hlx::os::HKEY key = 0;
    uint32_t rc = hlx::os::regOpenKeyExA(hlx::os::kHkeyLocalMachine, keyPath, 0, hlx::os::reg::kQueryValue, &key);
    if (rc != 0) return rc;
    char value[kMachineStringBytes];
    uint32_t type = 0;
    uint32_t length = sizeof value;
    rc = hlx::os::regQueryValueExA(key, valueName, &type, reinterpret_cast<uint8_t*>(value), &length);
    // Closed before the result is looked at, so the failure returns below do not leak the handle.
    hlx::os::regCloseKey(key);
    if (rc != 0) return rc;
    if (type != hlx::os::reg::kSz) return kWrongValueType;
    // The text ends at its first NUL or at the value's end, whichever comes first.
    const std::string_view text(value, strnlen(value, length < sizeof value ? length : sizeof value));
    return copyOut<char>(text, buffer, size, SizeReport::kAlways);
}

}  // namespace hlx::admin

using namespace hlx::admin;

extern "C" {

// Null pointers and an empty path are left to getProductInstallPath, whose code comes back
// unchanged.
uint32_t hlxAD_GetInstallPath(char* buffer, uint32_t* size) { return getProductInstallPath(buffer, size); }

uint32_t hlxAD_GetInstallPathW(char16_t* buffer, uint32_t* size) { return getProductInstallPathW(buffer, size); }

uint32_t hlxAD_GetMriLanguagePath(char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    const PiString path = languagePath<PiString>(theProductConfig.getMRIPath(), theNlCfg.getLanguage(), '/');
    return sizedCopy<char>(path, false, buffer, size);
}

uint32_t hlxAD_GetMriLanguagePathW(char16_t* buffer, uint32_t* sizeInBytes) {
    if (buffer == nullptr || sizeInBytes == nullptr) return kNullPointer;
    const PiWString path =
        languagePath<PiWString>(theProductConfig.getMRIPathW(), theNlCfg.getLanguageW(), u'/');
    return sizedCopyBytes(path, false, buffer, sizeInBytes);
}

uint32_t hlxAD_GetServiceFolder(char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    return sizedCopy<char>(theProductConfig.getServiceFolder(), false, buffer, size);
}

uint32_t hlxAD_GetServiceFolderW(char16_t* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    return sizedCopy<char16_t>(theProductConfig.getServiceFolderW(), false, buffer, size);
}

// The result is the trace folder alone; no file name is added.
uint32_t hlxAD_GetTraceFilePath(char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    return sizedCopy<char>(theProductConfig.getTraceFolder(), false, buffer, size);
}

uint32_t hlxAD_GetTraceFilePathW(char16_t* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    return sizedCopy<char16_t>(theProductConfig.getTraceFolderW(), false, buffer, size);
}

uint32_t hlxAD_GetSharedPathW(char16_t* buffer, uint32_t* sizeInBytes) {
    if (buffer == nullptr || sizeInBytes == nullptr) return kNullPointer;
    // The suffix keeps this text from being empty, so kValueEmpty cannot occur here: an empty
    // install path still gives "/Shared", 7 units and a terminator, 16 bytes.
    const PiWString path = theProductConfig.getInstallPathW() + u"/Shared";
    return sizedCopyBytes(path, true, buffer, sizeInBytes);
}

// No size is passed along, so the caller must provide room for the whole path;
// hlxAD_PrepareWritablePaths gives the wide form kProductMaxPath units. The answer is kOk whenever
// the buffer is not null.
uint32_t hlxAD_GetCommonWritablePath(char* buffer, const char* subDirectory) {
    if (buffer == nullptr) return kNullPointer;
    getCommonWritablePath(buffer, subDirectory);
    return kOk;
}

uint32_t hlxAD_GetCommonWritablePathW(char16_t* buffer, const char16_t* subDirectory) {
    if (buffer == nullptr) return kNullPointer;
    getCommonWritablePathW(buffer, subDirectory);
    return kOk;
}

uint32_t hlxAD_GetUserWritablePath(char* buffer, const char* subDirectory) {
    if (buffer == nullptr) return kNullPointer;
    getUserWritablePath(buffer, subDirectory, 0);
    return kOk;
}

uint32_t hlxAD_GetUserWritablePathW(char16_t* buffer, const char16_t* subDirectory) {
    if (buffer == nullptr) return kNullPointer;
    getUserWritablePathW(buffer, subDirectory, 0);
    return kOk;
}

// Both results land in one local buffer and are dropped, so just the effects of the two path calls
// remain.
uint32_t hlxAD_PrepareWritablePaths() {
    char16_t path[kProductMaxPath];
    getCommonWritablePathW(path, nullptr);
    getUserWritablePathW(path, nullptr, 0);
    return kOk;
}

uint32_t hlxAD_GetSelectiveSetupSrcDir(char* buffer, uint32_t* size, uint32_t* mandated) {
    if (buffer == nullptr || size == nullptr || mandated == nullptr) return kNullPointer;
    *mandated = 0;
    for (const SetupSource& source : kSetupSources) {
        const uint32_t rc = readMachineString(source.keyPath, kSourceValue, buffer, size);
        // A directory that was found but does not fit ends the search. By now *size holds the
        // needed size and no longer the room, so going on would test the next key against a wrong
        // number, and a lower place could answer for a higher one.
        if (rc == kBufferTooSmall) return rc;
        // Other codes, such as a missing key or a wrong type, move on to the next place. An empty
        // value counts as found: it returns size 1 for its terminator, while finding nothing
        // returns size 0.
        if (rc == kOk) {
            *mandated = source.mandated;
            return kOk;
        }
    }
    // Nothing found: the empty text, in a buffer that may have no room at all.
    if (*size > 0) buffer[0] = '\0';
    *size = 0;
    return kOk;
}

}  // extern "C"
