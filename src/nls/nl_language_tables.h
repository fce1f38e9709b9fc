// The tables of the language calls: the installed-language feature codes with the message number of
// each display name (texts in "hlxcomsg.dll") and a fixed name for when that library cannot be
// loaded; and the Windows locale identifiers with up to four candidate language directories in order
// of preference.
#pragma once

#include <cstddef>
#include <cstdint>

struct NlLanguageEntry {
    const char* featureCode;  // four characters, such as "2924"
    uint32_t messageId;
    const char* fixedName;
};

struct NlLcidEntry {
    uint32_t lcid;
    const char* candidates[4];  // unused slots are null
};

const NlLanguageEntry* nlLanguageTable(size_t* count);
// The row of the locale identifier, or null when it has none.
const NlLcidEntry* nlLcidEntry(uint32_t lcid);
