// By-ordinal lookup of exported symbols (GetProcAddress with an ordinal).
//
// Each module that is reached by ordinal registers its table once at load: the library's own table is
// generated from hlxcore.def; the in-library stand-ins of sibling libraries register theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hlx::os {

struct OrdinalEntry {
    uint32_t ordinal;
    const char* name;     // the C name or the demangled C++ signature
    const void* address;  // the symbol itself
};

// Registers a table for a module's logical name for the lifetime of the object.
class OrdinalTableRegistration {
public:
    OrdinalTableRegistration(const char* module, const OrdinalEntry* entries, size_t count);
    ~OrdinalTableRegistration();
    OrdinalTableRegistration(const OrdinalTableRegistration&) = delete;
    OrdinalTableRegistration& operator=(const OrdinalTableRegistration&) = delete;

private:
    const char* module_;
};

// The symbol with that ordinal in the named module (matched without regard to case), or null.
const void* findByOrdinal(std::string_view module, uint32_t ordinal);

// The name listed for that ordinal, or null.
const char* nameOfOrdinal(std::string_view module, uint32_t ordinal);

}  // namespace hlx::os
