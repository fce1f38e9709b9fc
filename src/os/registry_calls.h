// The registry stand-in's operations on UTF-16 names, shared by its wide and narrow calls (inside
// src/os only). Each is one call of registry.h without the caller's buffers: results come back whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/registry.h"
#include "os/registry_store.h"

namespace hlx::os::registry {

struct KeyInfo {
    std::u16string keyClass;
    uint32_t subKeys = 0;
    uint32_t maxSubKeyLength = 0;  // units
    uint32_t maxClassLength = 0;   // units
    uint32_t valueCount = 0;
    uint32_t maxValueNameLength = 0;  // units
    uint32_t maxValueLength = 0;      // bytes
    uint64_t lastWriteTime = 0;
    // Filled only when asked for (the narrow form measures every name and value in its code page).
    std::vector<KeyRow> subKeyRows;
    std::vector<ValueRow> values;
};

uint32_t openKey(HKEY key, std::u16string_view subKey, uint32_t access, HKEY* result);
uint32_t createKey(HKEY key, std::u16string_view subKey, std::u16string_view keyClass, uint32_t options,
                   uint32_t access, HKEY* result, uint32_t* disposition);
uint32_t queryValue(HKEY key, std::u16string_view name, ValueRow* out);
// The value of the key at `subKey` below `key`, found and read in one transaction, with the codes
// of openKey (for the right to query values) and then of queryValue.
uint32_t queryValueBelow(HKEY key, std::u16string_view subKey, std::u16string_view name, ValueRow* out);
uint32_t setValue(HKEY key, std::u16string_view name, uint32_t type, std::string_view data);
uint32_t deleteValue(HKEY key, std::u16string_view name);
uint32_t enumKey(HKEY key, uint32_t index, KeyRow* out);
// Every sub-key in the order of enumKey, after the same checks, in one transaction.
uint32_t subKeys(HKEY key, std::vector<KeyRow>* rows);
uint32_t enumValue(HKEY key, uint32_t index, ValueRow* out);
uint32_t queryInfo(HKEY key, bool withLists, KeyInfo* out);
uint32_t deleteKey(HKEY key, std::u16string_view subKey);
uint32_t checkAccessChange(HKEY key);
uint32_t closeKey(HKEY key);

// Hands a value to a caller's buffers as regQueryValueEx does: type, then size; data when a buffer is
// given and large enough (else 234 with the size needed, nothing written).
uint32_t deliverValue(uint32_t storedType, const std::string& bytes, uint32_t* type, uint8_t* data, uint32_t* size);

}  // namespace hlx::os::registry
