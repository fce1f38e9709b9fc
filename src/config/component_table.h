// The component table: the selectively installable components of the client by id, each with the
// name of its key under "Selectively_Installable_Components" (and of its configuration and Volatile
// keys), and the composite ids that are answered from other ids.
//
// Names are at most 50 characters of plain ASCII, so that they read the same in every ANSI code page.
// Ids 17, 150, 152, 154 and 156 share one name and ids 151, 153, 155 and 157 another: the
// national-language variants 150 to 157 are one component's "Special NLV" value.
#pragma once

#include <cstdint>
#include <span>

namespace hlx::config {

inline constexpr uint32_t kComponentNameLimit = 50;

struct ComponentRow {
    uint32_t id;
    const char16_t* keyName;
};

// The key name of an id with a table entry, or null.
const char16_t* componentKeyName(uint32_t id);

// Every entry, in ascending order of id.
std::span<const ComponentRow> componentRows();

// The members of a composite id (answered "installed" when any member is), or an empty span.
std::span<const uint32_t> compositeMembers(uint32_t id);

// The "Special NLV" text that a national-language variant id (150 to 157) asks for, or null.
const char* variantText(uint32_t id);

}  // namespace hlx::config
