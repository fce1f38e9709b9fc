// The words that every configuration operation takes: scope (whose tree), path kind (which names
// follow the root), location (which tree: the configuration tree or a policy tree), persistence (the
// ordinary tree or its "\Volatile" section), and the lookup word and origin of the reads.
//
// Scope, path kind, location and persistence are signed 32-bit; an argument of 4 (scope), 16 (path
// kind) or 2 (persistence) stands for the key's own value. The lookup word and the origin are unsigned
// 32-bit.
#pragma once

#include <cstdint>

using PiConfigScope = int32_t;
inline constexpr PiConfigScope kScopeCurrentUser = 0;       // HKEY_CURRENT_USER (3 with a user hive)
inline constexpr PiConfigScope kScopeAllUsers = 1;          // HKEY_LOCAL_MACHINE
inline constexpr PiConfigScope kScopeAllUsersWritable = 2;  // HKEY_LOCAL_MACHINE, "...\Common"
inline constexpr PiConfigScope kScopeUserHive = 3;          // HKEY_USERS, below the user hive name
inline constexpr PiConfigScope kScopeOwn = 4;               // argument only: the key's own scope

// Which names follow the root (S sub-key, K key, Y system, E environment, T the tag of the
// environment-level policy trees): 0 none, 1 \S, 2 \K, 3 \K\S, 4 to 11 below \Environments\E T
// (4 -, 5 \S, 6 \K, 7 \K\S, 8 \Y, 9 \Y\S, 10 \Y\K T, 11 \Y\K T \S), 12 to 15 below
// \Global System Information\Y (12 -, 13 \S, 14 \K, 15 \K\S); any other value adds no names.
using PiConfigPathKind = int32_t;
inline constexpr PiConfigPathKind kPathRoot = 0;
inline constexpr PiConfigPathKind kPathSubKey = 1;
inline constexpr PiConfigPathKind kPathKey = 2;
inline constexpr PiConfigPathKind kPathKeySubKey = 3;
inline constexpr PiConfigPathKind kPathEnvironment = 4;
inline constexpr PiConfigPathKind kPathEnvironmentSystem = 8;
inline constexpr PiConfigPathKind kPathEnvironmentSystemKey = 10;
inline constexpr PiConfigPathKind kPathOwn = 16;  // argument only: the key's own path kind

using PiConfigLocation = int32_t;
inline constexpr PiConfigLocation kLocationConfigured = 0;      // the configuration tree of the scope
inline constexpr PiConfigLocation kLocationSuggestions = 1;     // policy Suggestions tree (registry)
inline constexpr PiConfigLocation kLocationMandates = 2;        // policy Mandates tree (registry)
inline constexpr PiConfigLocation kLocationRestrictions = 3;    // policy Restrictions tree (registry)
inline constexpr PiConfigLocation kLocationEnvSuggestions = 5;  // through the policy library
inline constexpr PiConfigLocation kLocationEnvMandates = 6;     // through the policy library

using PiConfigPersistence = int32_t;
inline constexpr PiConfigPersistence kPersistenceVolatile = 0;
inline constexpr PiConfigPersistence kPersistenceOrdinary = 1;  // as is any value but 0 and 2
inline constexpr PiConfigPersistence kPersistenceOwn = 2;       // argument only: the key's own

// The lookup word of the reads: which trees take part. Other bits are ignored.
using PiConfigLookup = uint32_t;
inline constexpr PiConfigLookup kLookupConfigured = 0x80000000u;          // location 0
inline constexpr PiConfigLookup kLookupSuggested = 0x40000000u;           // locations 5, then 1
inline constexpr PiConfigLookup kLookupMandated = 0x20000000u;            // locations 6, then 2
inline constexpr PiConfigLookup kLookupRestricted = 0x10000000u;          // location 3, 32-bit reads only
inline constexpr PiConfigLookup kLookupNoEnvironmentTrees = 0x00800000u;  // leave out 5 and 6
inline constexpr PiConfigLookup kLookupNoPolicyTrees = 0x00400000u;       // leave out 1 and 2
inline constexpr PiConfigLookup kLookupAll = 0xE0000000u;                 // mandated, configured, suggested

// Where a read found its value.
using PiConfigOrigin = uint32_t;
inline constexpr PiConfigOrigin kOriginConfigured = 0;
inline constexpr PiConfigOrigin kOriginSuggested = 1;
inline constexpr PiConfigOrigin kOriginMandated = 2;
inline constexpr PiConfigOrigin kOriginRestricted = 3;
inline constexpr PiConfigOrigin kOriginDefault = 4;
