// PiUiEnvFile: an environment of the current user written to a file and recreated from one, and the
// exported calls of the environment file and of the registry key-tree serializer.
//
// The file is the header of env_file_layout.h followed by the key tree of the environment's key
// below HKEY_CURRENT_USER. Import takes the form from the magic and accepts only a file whose tree
// root is the current user and whose one top-level record is the environment named in the header
// (13 otherwise, before anything is written); it merges into what exists (keys created or opened,
// values written over, nothing deleted) and keeps what it wrote before a failure. Export writes a
// temporary file beside the target and renames it into place only when all of it was written, so a
// failed export leaves the target as it was.
//
// The calls return 0 or a Windows code. The environment calls open and close the file themselves;
// the registry-tree calls use the caller's file handle (file_handles.h) and leave it open.
#pragma once

#include <cstdint>
#include <string>

#include "config/env_file_layout.h"
#include "config/env_file_stream.h"
#include "os/win_types.h"

class PiUiEnvFile {
public:
    PiUiEnvFile() = default;  // for import and query: the header gives the name
    explicit PiUiEnvFile(std::u16string environment);

    uint32_t exportEnvironment(hlx::config::envfile::ByteSink& sink, hlx::config::envfile::Form form) const;
    uint32_t importEnvironment(hlx::config::envfile::ByteSource& source);
    // The name in the header, and whether that environment's key exists for the current user.
    uint32_t queryFile(hlx::config::envfile::ByteSource& source, std::u16string* name, uint32_t* exists);

    uint32_t writeHeader(hlx::config::envfile::ByteSink& sink, hlx::config::envfile::Form form) const;
    // 13 (also set as the last error) for a magic that is neither form's or a version other than 2.
    uint32_t readHeader(hlx::config::envfile::ByteSource& source, hlx::config::envfile::Form* form);

    const std::u16string& environment() const { return environment_; }
    const std::u16string& keyPath() const { return keyPath_; }

private:
    std::u16string environment_;
    std::u16string keyPath_;
    uint32_t reserved_ = 0;
};

// The longest environment name, with its NUL, that the query calls hand out.
inline constexpr uint32_t kQueryNameUnits = 101;

HLX_EXPORT uint32_t exportEnvironmentToFile(const char* environment, const char* fileName);
HLX_EXPORT uint32_t exportEnvironmentToFileW(const char16_t* environment, const char16_t* fileName);
HLX_EXPORT uint32_t importEnvironmentFromFile(const char* fileName);
HLX_EXPORT uint32_t importEnvironmentFromFileW(const char16_t* fileName);
// `environment` must hold kQueryNameUnits units (wide) or bytes (ANSI); a longer name gives 13 and
// nothing is copied.
HLX_EXPORT uint32_t queryEnvironmentFile(const char* fileName, char* environment, uint32_t* exists);
HLX_EXPORT uint32_t queryEnvironmentFileW(const char16_t* fileName, char16_t* environment, uint32_t* exists);
// `root` is a registry key handle; an empty (or null) sub-path writes the whole tree below it.
HLX_EXPORT uint32_t exportRegistryTree(uint32_t file, uint32_t root, const char* subPath);
HLX_EXPORT uint32_t exportRegistryTreeW(uint32_t file, uint32_t root, const char16_t* subPath);
// `form`: 0 the ANSI form, any other the wide form. The file's root must be a predefined root (13).
HLX_EXPORT uint32_t importRegistryTree(uint32_t file, uint8_t form);
