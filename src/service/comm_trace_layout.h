// The trace-control block "hlxtrace-<pid>": 572 bytes of shared memory per process holding the options
// of its communications trace. All numbers little-endian; the change counter is incremented
// atomically after every change of the other fields.
//
//   offset  size  field
//        0     4  change counter
//        4     4  wrap size in units of 1,048,576 bytes
//        8     1  on flag (1 on)
//        9     1  SSL flag (1: dumps of SSL data are written)
//       10    40  component filter, one byte per trace component row (row 0: every component)
//       50   522  file path, UTF-16, NUL-terminated, at most 260 characters before the terminator
#pragma once

#include <cstdint>

namespace hlx::service::commtrace {

inline constexpr uint32_t kBlockSize = 572;
inline constexpr uint32_t kChangeCounter = 0;
inline constexpr uint32_t kWrapSize = 4;
inline constexpr uint32_t kOnFlag = 8;
inline constexpr uint32_t kSslFlag = 9;
inline constexpr uint32_t kFilter = 10;
inline constexpr uint32_t kFilterSize = 40;
inline constexpr uint32_t kPath = 50;
inline constexpr uint32_t kPathUnits = 261;  // 260 characters and the terminator
inline constexpr uint64_t kWrapUnit = 1048576;

// "hlxtrace-" and the process ID in decimal.
inline constexpr char kBlockNamePrefix[] = "hlxtrace-";

}  // namespace hlx::service::commtrace
