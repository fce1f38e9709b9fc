// The national-language settings: PiNlCfg over the per-user "NLS" key, PiNlAllUsersCfg over the
// all-users "NLS" key, and the process-wide caches that keep what they read.
//
// The settings are read once per process (PiNlCfg::load, run by the first getter; the library's
// attach runs it through the code-page start-up) and afterwards served from memory: nothing re-reads
// them, only the setters change the cached copies. A setter replaces only the cached form it names
// (the narrow or the wide text) and writes the value into the per-user key; it returns the write's
// code, and the cache is changed even when the write fails. The dialog font is the exception: it is
// refreshed from the desktop's icon-title font and the stored "Font" value at most once a minute.
// The CCSID override list of the all-users key is read at its first use and kept for the process.
//
// Values of the per-user key: "National Language Version" (default: "SourceInstallMRI" of the
// all-users root, else "mri2924"), "Ansi Codepage", "OEM Codepage", "EBCDIC Codepage" (decimal texts,
// default empty), "Bidi Transform" (32-bit, 65535 unset), "BIDI Transform Override" (a comma list of
// CCSID, flag pairs), "Font" (a 92-byte LOGFONTW). The caches are guarded by a lock (the font by one
// of its own), so any thread may use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/pi_config_key_base.h"
#include "os/icon_metrics.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

inline constexpr uint32_t kNlBidiTransformUnset = 65535;
inline constexpr size_t kNlBidiOverrideCount = 43;

// One entry of the per-CCSID bidirectional override table; a CCSID of 0 ends the table.
struct NlBidiOverride {
    uint32_t ccsid;
    uint8_t flag;  // 1 on, 0 off
};

class HLX_EXPORT PiNlCfg : public PiConfigKeyBase {
public:
    PiNlCfg();
    ~PiNlCfg() override;

    // Reads every cached value once per process; later calls do nothing.
    void load();
    // Fills the override table from "BIDI Transform Override": pairs (CCSID, flag), the flag on only
    // for exactly 1, at most 43 entries; a last item without a partner is dropped.
    void loadBidiOverrides();

    PiString getAnsiCodepage();
    PiWString getAnsiCodepageW();
    uint32_t setAnsiCodepage(const PiString& text);
    uint32_t setAnsiCodepageW(const PiWString& text);
    bool canModifyAnsiCodepage();
    PiString getOemCodepage();
    PiWString getOemCodepageW();
    uint32_t setOemCodepage(const PiString& text);
    uint32_t setOemCodepageW(const PiWString& text);
    bool canModifyOemCodepage();
    PiString getEbcdicCodepage();
    PiWString getEbcdicCodepageW();
    uint32_t setEbcdicCodepage(const PiString& text);
    uint32_t setEbcdicCodepageW(const PiWString& text);
    bool canModifyEbcdicCodepage();
    uint32_t getBidiTransform();
    uint32_t setBidiTransform(uint32_t value);
    bool canModifyBidiTransform();

    // The current language as hlxNL_LangGet gives it for the product's own base directory (empty when
    // no language directory is found); code-page word 0, flag 1.
    PiString getLanguage();
    PiWString getLanguageW();
    // The cached narrow National Language Version.
    PiString getLanguageVersion();
    // Saves the language for the next process: asks for the rename of the default environment when
    // the current environment is "My Connections" or the localized default name, then replaces the
    // cached National Language Version and writes it. Reports nothing.
    void setLanguageVersionW(const PiWString& language);

    // True with the flag when the override table names the CCSID. Runs no load.
    bool findBidiOverride(uint32_t ccsid, uint8_t* flag) const;

    // The dialog font: the icon-title font overridden by a stored "Font" value of exactly 92 bytes,
    // refreshed when more than 60 seconds have passed since the last refresh.
    void getFontW(hlx::os::LogFontW* font);
    // The font becomes the cache and is written as "Font"; the write's code. The refresh time stays.
    uint32_t setFontW(const hlx::os::LogFontW* font);
    // The same in the narrow form (face names converted with the thread's ANSI code page).
    void getFont(hlx::os::LogFontA* font);
    uint32_t setFont(const hlx::os::LogFontA* font);
};

class HLX_EXPORT PiNlAllUsersCfg : public PiConfigKeyBase {
public:
    PiNlAllUsersCfg();
    ~PiNlAllUsersCfg() override;

    // The process-wide "CCSID-OverRide" list, read at its first use.
    const std::vector<PiWString>& getCcsidOverrides();
    void loadCcsidOverrides();
};

extern HLX_EXPORT PiNlCfg theNlCfg;

// The process-wide "CCSID-OverRide" list; the all-users key is built only for its first read.
const std::vector<PiWString>& nlCcsidOverrideList();

// Face-name conversions between the two font forms: the first 28 bytes copied, the face name
// converted with the thread's ANSI code page; a name that does not convert, or does not fit with
// its terminator, is cut at the last whole character that fits.
hlx::os::LogFontA nlLogFontWToA(const hlx::os::LogFontW& font);
hlx::os::LogFontW nlLogFontAToW(const hlx::os::LogFontA& font);

// Tests: forgets every cached value (the next getter loads again). The font refresh reads the seam's
// wall clock (os/clock.h).
void nlResetSettingsForTest();
