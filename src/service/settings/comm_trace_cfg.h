// CommTraceCfg: the configuration values of the communications trace, in the "Communication" key of
// the per-user tree (its scope may be changed with key().setScope).
//
// Every read asks for configured values only (no policy tree). The default file name is made once, by
// the constructor: "/hlxtrace-32-<executable's base name>-<process ID>.log", at most 259 characters.
#pragma once

#include <cstdint>
#include <vector>

#include "config/pi_config_key_base.h"
#include "platform/pi_string.h"

class CommTraceCfg : public PiConfigKeyBase {
public:
    static constexpr uint32_t kFileNameUnits = 260;  // 259 characters and the terminator

    CommTraceCfg();
    ~CommTraceCfg() override;

    // The value at the key's own path kind and scope, or the default.
    uint32_t getDword(const char* name, uint32_t defaultValue) const;
    // Write "HLXCoTrace" / "HLXCoTraceSSL" at the key's own place; the write's code.
    uint32_t setTrace(uint32_t value) const;
    uint32_t setTraceSSL(uint32_t value) const;
    // The names of "HLXCoTraceFilter"; an empty or missing list gives the one name "ALL".
    std::vector<PiWString> getFilter() const;
    // "HLXCoTraceFilePath" of the key's place, defaulting to the product's trace folder (the common one
    // when the key's effective scope is 2, else the per-user one).
    PiWString getFolderPath() const;
    // getFolderPath followed by the default file name.
    PiWString getFilePath() const;
    uint32_t setFilePath(const char16_t* folder) const;

    const char16_t* defaultFileName() const { return defaultFileName_; }

private:
    char16_t defaultFileName_[kFileNameUnits] = {};
};
