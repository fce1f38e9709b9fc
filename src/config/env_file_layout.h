// The layout of the environment export file and of the key tree inside it, shared by the writer and
// the reader.
//
// Every integer is a 32-bit unsigned little-endian number, written and read field by field (the ANSI
// form leaves the fields unaligned). A text of length N counts its terminating NUL, which is in the
// file: N UTF-16LE units (2N bytes) in the wide form, N bytes of the ANSI code page in the ANSI form.
//
//   file      magic[8] version N name[N] reserved tree
//   tree      root count nameLimit classLimit record[count]
//   record    L name[L] C class[C] subKeys subKeyNameLimit subKeyClassLimit values valueNameLimit
//             valueDataLimit securityDescriptorSize lastWriteTime[8] value[values] record[subKeys]
//   value     L name[L] type D data[D]
//
// In the ANSI form REG_SZ and REG_EXPAND_SZ data are the converted text without its NUL, REG_MULTI_SZ
// data the converted strings each with its NUL and one more NUL (an empty list is two NULs); all other
// data, and all data of the wide form, are the registry's bytes unchanged.
#pragma once

#include <cstdint>

namespace hlx::config::envfile {

enum class Form : uint8_t { kAnsi = 0, kWide = 1 };

// File header.
inline constexpr uint32_t kMagicOffset = 0;
inline constexpr uint32_t kMagicSize = 8;
inline constexpr char kMagicAnsi[kMagicSize] = {'H', 'L', 'X', 'E', 'N', 'V', '\0', '\0'};
inline constexpr char kMagicWide[kMagicSize] = {'H', 'L', 'X', 'E', 'N', 'V', 'W', '\0'};
inline constexpr uint32_t kVersionOffset = 8;
inline constexpr uint32_t kVersion = 2;
inline constexpr uint32_t kNameLengthOffset = 12;
inline constexpr uint32_t kNameOffset = 16;
// Then the reserved word (written 0, not interpreted) and the key tree.
inline constexpr uint32_t kReservedSize = 4;

// Key tree header: four words.
inline constexpr uint32_t kTreeRootOffset = 0;
inline constexpr uint32_t kTreeCountOffset = 4;
inline constexpr uint32_t kTreeNameLimitOffset = 8;
inline constexpr uint32_t kTreeClassLimitOffset = 12;
inline constexpr uint32_t kTreeHeaderSize = 16;

// Key record: after the name and the class, seven words and the last-write time.
inline constexpr uint32_t kKeySubKeysOffset = 0;
inline constexpr uint32_t kKeySubKeyNameLimitOffset = 4;
inline constexpr uint32_t kKeySubKeyClassLimitOffset = 8;
inline constexpr uint32_t kKeyValuesOffset = 12;
inline constexpr uint32_t kKeyValueNameLimitOffset = 16;
inline constexpr uint32_t kKeyValueDataLimitOffset = 20;
inline constexpr uint32_t kKeySecurityDescriptorSizeOffset = 24;
inline constexpr uint32_t kKeyLastWriteTimeOffset = 28;  // 8 bytes, a FILETIME
inline constexpr uint32_t kKeyNumbersSize = 36;

// Limits the writer puts in the file.
inline constexpr uint32_t kWholeTreeNameLimit = 256;
inline constexpr uint32_t kClassLimit = 261;
inline constexpr uint32_t kSubKeyNameLimit = 256;
inline constexpr uint32_t kMinValueNameLimit = 256;

// Caps on what the reader accepts. A limit read from the file must lie within its cap, and every
// length must fit its limit (13 otherwise). The limits are checks, not allocations: buffers are sized
// by the lengths actually read.
inline constexpr uint32_t kMaxEnvironmentNameUnits = 256;  // one key name of 255 units and its NUL
inline constexpr uint32_t kMaxKeyNameLimit = 32768;         // a top-level record holds a whole sub-path
inline constexpr uint32_t kMaxClassLimit = 32768;
inline constexpr uint32_t kMaxValueNameLimit = 16384;       // the registry's 16,383 units and the NUL
inline constexpr uint32_t kMaxValueDataLimit = 2u * 1024 * 1024;  // the registry's 1 MiB, doubled for ANSI
inline constexpr uint32_t kMaxDepth = 512;                  // the registry's levels
// Bytes of the ANSI form per UTF-16 unit of its wide text at most (UTF-8 as the ANSI code page).
inline constexpr uint32_t kMaxAnsiBytesPerUnit = 3;

// The environments of the current user; an environment's key is this path and its name.
inline constexpr const char16_t* kEnvironmentsPath = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Environments\\";

}  // namespace hlx::config::envfile
