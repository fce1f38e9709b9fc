// The restriction table: what each restriction id is checked against.
//
// An id names one function of the client that an administrator or the host may forbid. Its row gives
// the policy chain (one to three pairs of a category key below the Restrictions policy tree and a
// value name, broadest first), the host function-usage identifier or, for three ids, the
// configuration value that takes its place, and the message that names the function. An id without a
// row has no policy chain, the empty function-usage identifier and the name message 1740.
#pragma once

#include <cstdint>
#include <span>

namespace hlx::admin {

struct PolicyPair {
    const char16_t* category;  // key below "...\Restrictions\" (registry names, used exactly)
    const char16_t* value;
};

struct RestrictionRow {
    uint32_t id;
    uint32_t chainLength;  // 0 to 3 pairs
    PolicyPair chain[3];
    const char* functionUsage;       // host function-usage identifier; null: none (asked with "")
    const char16_t* configKey;       // non-null: the configuration value that decides instead
    const char16_t* configValue;
    uint32_t nameMessage;            // display name of the function in "hlxcomsg.dll"
};

inline constexpr uint32_t kDefaultNameMessage = 1740;

// The row of an id, or null.
const RestrictionRow* findRestriction(uint32_t id);

// Every row, in ascending order of id.
std::span<const RestrictionRow> restrictionRows();

}  // namespace hlx::admin
