// The registry primitives and the policy reads that the configuration key calls, under one name per
// operation for narrow (char: PiString) and wide (char16_t: PiWString) text, so that the key's
// operations are written once.
#pragma once

#include "config/policy_reads.h"
#include "config/registry_primitives.h"

namespace hlx::config {

// Only declared, so that using a character type other than the two below fails to compile.
template <class Char>
struct RegistryForm;

// Each member is a constant pointer to a free function, so a template can call
// RegistryForm<Char>::getString and reach the right form without a run-time choice. A new
// operation must be added to both specialisations under one name, or templates that use it compile
// for one width only.
template <>
struct RegistryForm<char> {
    static constexpr auto getString = ::regGetString;
    static constexpr auto getDword = ::regGetDword;
    static constexpr auto getBinary = ::regGetBinary;
    static constexpr auto queryValueInfo = ::regQueryValueInfo;
    static constexpr auto setString = ::regSetString;
    static constexpr auto setDword = ::regSetDword;
    static constexpr auto setBinary = ::regSetBinary;
    // Any failure comes back as the single code kWrongValue, not as the registry's own code.
    static constexpr auto deleteValue = ::regDeleteValue;
    static constexpr auto removeKeyAndSubKeys = ::removeKeyAndSubKeys;
    // Gives 1 or 0 instead of a registry code, so 0 means failure here and success in its
    // neighbours.
    static constexpr auto keyExists = ::regKeyExists;
    // Empties the list before reading, whereas addSubKeyNames keeps what the list holds and
    // appends.
    static constexpr auto getSubKeyNames = ::regGetSubKeyNames;
    static constexpr auto addSubKeyNames = ::regAddSubKeyNames;
    static constexpr auto policyGetString = ::policyGetString;
    static constexpr auto policyGetDword = ::policyGetDword;
    static constexpr auto policyGetBinary = ::policyGetBinary;
    static constexpr auto policyQueryValueInfo = ::policyQueryValueInfo;
    static constexpr auto policyGetSubKeyNames = ::policyGetSubKeyNames;
};

// The same operations over the functions ending in W; the member names must match the narrow set
// exactly.
template <>
struct RegistryForm<char16_t> {
    static constexpr auto getString = ::regGetStringW;
    static constexpr auto getDword = ::regGetDwordW;
    static constexpr auto getBinary = ::regGetBinaryW;
    static constexpr auto queryValueInfo = ::regQueryValueInfoW;
    static constexpr auto setString = ::regSetStringW;
    static constexpr auto setDword = ::regSetDwordW;
    static constexpr auto setBinary = ::regSetBinaryW;
    static constexpr auto deleteValue = ::regDeleteValueW;
    static constexpr auto removeKeyAndSubKeys = ::removeKeyAndSubKeysW;
    static constexpr auto keyExists = ::regKeyExistsW;
    static constexpr auto getSubKeyNames = ::regGetSubKeyNamesW;
    static constexpr auto addSubKeyNames = ::regAddSubKeyNamesW;
    static constexpr auto policyGetString = ::policyGetStringW;
    static constexpr auto policyGetDword = ::policyGetDwordW;
    static constexpr auto policyGetBinary = ::policyGetBinaryW;
    static constexpr auto policyQueryValueInfo = ::policyQueryValueInfoW;
    static constexpr auto policyGetSubKeyNames = ::policyGetSubKeyNamesW;
};

}  // namespace hlx::config
