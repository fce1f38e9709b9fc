// The transport's own return codes and small helpers shared by its files.
#pragma once

#include <cstdint>

#include "platform/return_codes.h"

namespace hlx::transport {

using hlx::rc::kOutOfMemory;
inline constexpr uint32_t kCancelled = 8013;
inline constexpr uint32_t kSslNotInstalled = 8403;  // the secure-sockets component is not there
inline constexpr uint32_t kNotComplete = 8404;      // a work order is not complete yet
inline constexpr uint32_t kHostClosed = 8405;       // also: a reply no order can take
inline constexpr uint32_t kNotConnected = 8409;
inline constexpr uint32_t kUnexpected = 8999;
inline constexpr uint32_t kMapperRefusedCode = 8407;
inline constexpr uint32_t kTimedOut = 8411;     // the connect time-out, or nothing to accept in time
inline constexpr uint32_t kIoTimedOut = 8413;   // a send or receive timed out
inline constexpr uint32_t kWaitTimedOut = 258;  // the os layer's wait result

// Copies the text into the buffer, cut to size - 1 bytes and terminated; nothing for a null buffer
// or size 0.
void copyText(const char* text, char* buffer, uint32_t size);

}  // namespace hlx::transport
