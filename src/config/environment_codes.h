// The restriction ids, value names and helpers (the return codes: config/config_codes.h) that the environment operations of
// PiConfigKey share (pi_config_key_environments.cc, active_environment.cc).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/config_codes.h"
#include "config/key_path.h"
#include "config/pi_config_key.h"
#include "platform/pi_string.h"

namespace hlx::config {

inline constexpr uint32_t kRestrictActiveEnvironment = 3601;  // "hlxAD_Comm_ActiveEnvChanges"
inline constexpr uint32_t kRestrictEnvironmentList = 3602;

inline constexpr const char16_t* kCurrentEnvironmentValue = u"Current Environment";
inline constexpr const char16_t* kDefaultSystemValue = u"DefaultSystem";
inline constexpr const char16_t* kEnvironmentsKey = u"Environments";
inline constexpr const char16_t* kDefaultEnvironmentName = u"My Connections";

// A default system is upper-cased in a buffer of 256 wide characters.
inline constexpr size_t kDefaultSystemMaxLength = 255;

// The wide form of an ANSI argument: null stays null.
class WideArgument {
public:
    explicit WideArgument(const char* text) {
        if (text != nullptr) text_ = PiString(text).toWide();
    }
    const char16_t* get() const { return text_ ? text_->c_str() : nullptr; }

private:
    std::optional<PiWString> text_;
};

inline bool isEmpty(const char16_t* text) { return text == nullptr || text[0] == u'\0'; }

// The narrow text of a name for a trace line.
inline std::string traceText(const PiWString& text) { return text.toNarrow(); }
inline std::string traceText(const char16_t* text) { return text != nullptr ? PiWString(text).toNarrow() : ""; }

// The path of an environment (system empty) or a system in the key's per-user tree, ordinary or
// "\Volatile"; nothing when it does not fit the path buffer.
inline std::optional<PiWString> environmentPath(const PiConfigKey& key, const PiWString& environment,
                                                const PiWString* system, int32_t persistence) {
    KeyPathArgs<char16_t> args;
    args.scope = key.resolveScope(kScopeCurrentUser);
    args.pathKind = system != nullptr ? kPathEnvironmentSystem : kPathEnvironment;
    args.systemName = system != nullptr ? system->c_str() : nullptr;
    args.environmentName = environment.c_str();
    args.location = kLocationConfigured;
    args.persistence = persistence;
    return boundedKeyPath<char16_t>(key, args);
}

}  // namespace hlx::config

namespace hlx::config {

// The copy of a rename (copyKeyAndSubKeysW). Tests install one that fails part-way; null restores
// the registry's. Returns the one installed before. Not for use while other threads rename.
using EnvironmentCopy = uint32_t (*)(int32_t sourceScope, const PiWString& sourcePath, int32_t targetScope,
                                     const PiWString& targetPath, int32_t persistence);
EnvironmentCopy setEnvironmentCopyForTesting(EnvironmentCopy copy);

}  // namespace hlx::config
