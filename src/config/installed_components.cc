/*
 * Decides whether a component is installed from marks in the all-users registry tree. A composite
 * id is answered by asking the same question of its members in turn; any other id is mapped to a
 * key name, and then either that key's existence or, for a language variant, its "Special NLV"
 * text decides.
 */
#include "config/installed_components.h"

#include <cstring>
#include <string>
#include <string_view>

#include "config/component_table.h"
#include "platform/return_codes.h"
#include "config/config_words.h"
#include "config/registry_primitives.h"
#include "hlx/hlxad.h"
#include "os/registry.h"
#include "os/win_errors.h"

namespace hlx::config {

namespace {

// The names are ASCII (component_table.h), so every ANSI code page narrows them unit by unit.
std::string narrowAscii(std::u16string_view text) { return std::string(text.begin(), text.end()); }

uint32_t testInstalledMark(uint32_t componentId, const char16_t* name, uint32_t* installed) {
    const std::u16string path = std::u16string(kInstalledMarkRoot) + name;
    if (const char* variant = variantText(componentId)) {
        PiString value;
        // A failed read counts as "not installed" and still returns 0, whereas the key test below
        // reports failures other than a missing key.
        if (regGetString(kScopeAllUsers, PiString(narrowAscii(path)), PiString("Special NLV"), value) == 0 &&
            std::strcmp(value.c_str(), variant) == 0) {
            *installed = 1;
        }
        return 0;
    }
    hlx::os::HKEY key = 0;
    const uint32_t rc =
        hlx::os::regOpenKeyExW(hlx::os::kHkeyLocalMachine, path.c_str(), 0, hlx::os::reg::kRead, &key);
    if (rc == 0) {
        hlx::os::regCloseKey(key);
        *installed = 1;
        return 0;
    }
    return rc == hlx::os::err::kFileNotFound ? 0 : HLXAD_GENERAL_FAILURE;
}

}  // namespace

uint32_t isComponentInstalled(uint32_t componentId, uint32_t* installed) {
    if (installed == nullptr) return hlx::rc::kNullPointer;
    *installed = 0;
    const auto members = compositeMembers(componentId);
    if (!members.empty()) {
        for (uint32_t member : members) {
            uint32_t flag = 0;
            // The member's code is dropped on purpose of the flag: a member that is unknown or
            // cannot be read leaves it 0, and the search goes on to the next one.
            isComponentInstalled(member, &flag);
            if (flag == 1) {
                *installed = 1;
                break;
            }
        }
        return 0;
    }
    const char16_t* name = componentKeyName(componentId);
    if (name == nullptr) return HLXAD_UNKNOWN_COMPONENT;
    return testInstalledMark(componentId, name, installed);
}

bool componentInstalled(uint32_t componentId) {
    uint32_t installed = 0;
    return isComponentInstalled(componentId, &installed) == 0 && installed == 1;
}

}  // namespace hlx::config
