/*
 * Exports an environment to a file and imports it again, settling the path and the right to
 * overwrite before the actual transfer starts. Both export forms work out a path and then meet in
 * exportToPath, which guards the file, runs the export passed to it and cleans up. Both import
 * forms first query the file for its environment and then import it, so the file is opened by name
 * in two separate steps.
 */
#include "admin/environment_files.h"

#include <string>
#include <string_view>

#include "admin/admin_text.h"
#include "config/config_codes.h"
#include "config/env_file_stream.h"
#include "config/pi_ui_env_file.h"
#include "config/product_paths.h"
#include "os/file.h"
#include "os/file_attributes.h"
#include "os/file_handles.h"
#include "os/win_errors.h"

using namespace hlx::admin;

namespace {

constexpr uint32_t kEnvironmentNotFound = hlx::config::kEnvNotFound;
constexpr uint32_t kEnvironmentExists = hlx::config::kEnvExists;
// The longest default file path, with its terminator (MAX_PATH).
constexpr size_t kDefaultPathUnits = 260;
// A size in bytes for both forms: the narrow buffer holds 1024 characters, the wide one 512 units,
// and both calls are told 1024.
constexpr uint32_t kInstallPathBytes = 1024;

// A directory at the path counts as no file, and so does a path whose attributes cannot be read.
bool fileExists(const std::u16string& path) {
    const uint32_t attributes = hlx::os::getFileAttributesW(path.c_str());
    return attributes != hlx::os::kInvalidFileAttributes && (attributes & hlx::os::kFileAttributeDirectory) == 0;
}

// The default file's path from the install path and the environment name.
uint32_t checkDefaultPath(std::u16string_view environment, const std::u16string& path) {
    if (environment.find(u'/') != std::u16string_view::npos) return hlx::os::err::kInvalidName;
    // The one added is the terminator: a path of 259 units passes, one of 260 is refused.
    if (path.size() + 1 > kDefaultPathUnits) return hlx::os::err::kFilenameExcedRange;
    return kOk;
}

// The steps after the path is known: the protection of an existing file, the export, the product's
// code for a missing environment, and no file left behind by a failure.
template <typename Export>
uint32_t exportToPath(const std::u16string& widePath, uint32_t overwrite, Export doExport) {
    // This return must stay ahead of the clean-up below, or a refused export would delete the very
    // file it was meant to protect.
    if (overwrite == 0 && fileExists(widePath)) return hlx::os::err::kFileExists;
    uint32_t rc = doExport();
    // The code is translated before the clean-up, which runs for a missing environment as for
    // other failures. With overwrite set, that also removes a file that was at the path before the
    // call.
    if (rc == hlx::os::err::kFileNotFound) rc = kEnvironmentNotFound;
    if (rc != 0) hlx::os::deleteFile(hlx::os::pathFromWide(widePath));
    return rc;
}

}  // namespace

extern "C" {

uint32_t hlxAD_ExportEnvironmentW(const char16_t* environment, const char16_t* fileName, uint32_t overwrite) {
    if (environment == nullptr) return kNullPointer;
    std::u16string path;
    if (fileName != nullptr && fileName[0] != 0) {
        path = fileName;
    } else {
        char16_t install[kInstallPathBytes / 2];
        uint32_t size = sizeof install;
        uint32_t rc = getProductInstallPathW(install, &size);
        if (rc != 0) return rc;
        path = std::u16string(install) + u"/" + environment + u".env";
        rc = checkDefaultPath(environment, path);
        if (rc != 0) return rc;
    }
    return exportToPath(path, overwrite, [&] { return exportEnvironmentToFileW(environment, path.c_str()); });
}

uint32_t hlxAD_ExportEnvironment(const char* environment, const char* fileName, uint32_t overwrite) {
    if (environment == nullptr) return kNullPointer;
    std::string path;
    const bool defaultFile = fileName == nullptr || fileName[0] == 0;
    if (!defaultFile) {
        path = fileName;
    } else {
        char install[kInstallPathBytes];
        uint32_t size = sizeof install;
        uint32_t rc = getProductInstallPath(install, &size);
        if (rc != 0) return rc;
        path = std::string(install) + "/" + environment + ".env";
    }
    // The export converts the path with the ANSI code page; the test and the clean-up name the same file.
    std::u16string widePath;
    std::u16string wideEnvironment;
    // Both conversions happen before the disk is touched, so text that cannot be converted ends
    // the call with no file tested or deleted.
    if (!hlx::config::envfile::ansiToWide(path, &widePath) ||
        !hlx::config::envfile::ansiToWide(environment, &wideEnvironment)) {
        return hlx::os::err::kInvalidParameter;
    }
    // A path given by the caller skips these checks and may well contain "/". The default path is
    // measured in its wide form, so a character of two ANSI bytes counts as one unit towards the
    // 260.
    if (defaultFile) {
        uint32_t rc = checkDefaultPath(wideEnvironment, widePath);
        if (rc != 0) return rc;
    }
    return exportToPath(widePath, overwrite, [&] { return exportEnvironmentToFile(environment, path.c_str()); });
}

uint32_t hlxAD_ImportEnvironmentW(const char16_t* fileName, char16_t* environment, uint32_t replace) {
    if (fileName == nullptr || environment == nullptr) return kNullPointer;
    uint32_t exists = 0;
    // The query runs before the replace test, so a caller refused with the exists code already has
    // the name in its buffer. It can ask the user about that name and call again with replace set.
    uint32_t rc = queryEnvironmentFileW(fileName, environment, &exists);
    if (rc != 0) return rc;
    if (exists != 0 && replace == 0) return kEnvironmentExists;
    return importEnvironmentFromFileW(fileName);
}

uint32_t hlxAD_ImportEnvironment(const char* fileName, char* environment, uint32_t replace) {
    if (fileName == nullptr || environment == nullptr) return kNullPointer;
    uint32_t exists = 0;
    uint32_t rc = queryEnvironmentFile(fileName, environment, &exists);
    if (rc != 0) return rc;
    if (exists != 0 && replace == 0) return kEnvironmentExists;
    return importEnvironmentFromFile(fileName);
}

}  // extern "C"
