// The return codes of the service families (the hlxSV_ calls, the error and trace handles, the
// service files and the daemon's control results); the shared codes come from
// platform/return_codes.h.
#pragma once

#include <cstdint>

#include "platform/return_codes.h"

namespace hlx::service::rc {

using hlx::rc::kBufferTooSmall;
using hlx::rc::kInvalidHandle;
using hlx::rc::kInvalidParameter;
using hlx::rc::kNotSupported;
using hlx::rc::kNullPointer;
using hlx::rc::kOutOfMemory;
inline constexpr uint32_t kNoMoreRecords = 38;
inline constexpr uint32_t kFileFailed = 4018;        // the service file cannot be opened, read or cleared
inline constexpr uint32_t kKindNotDefined = 6000;    // a log kind or service file type that is not defined
inline constexpr uint32_t kWrongRecordType = 6001;
inline constexpr uint32_t kBadEventByte = 6002;
inline constexpr uint32_t kNoMessages = 6003;        // the error handle holds no messages
inline constexpr uint32_t kNoSuchItem = 6004;        // the asked message has no such item
inline constexpr uint32_t kClassNotDefined = 6005;
inline constexpr uint32_t kDaemonNotStarted = 6006;

}  // namespace hlx::service::rc
