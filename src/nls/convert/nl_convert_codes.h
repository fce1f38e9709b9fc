// The return codes of the converters and the conversion tables, and the NLS message numbers they log.
#pragma once

#include <cstdint>

inline constexpr uint32_t kNlOk = 0;
inline constexpr uint32_t kNlNoMemory = 8;
inline constexpr uint32_t kNlTargetTooSmall = 111;
inline constexpr uint32_t kNlUnsupported = 6101;      // pair not supported or table missing
inline constexpr uint32_t kNlTableFileError = 6102;   // a table file cannot be read or written
inline constexpr uint32_t kNlTableInvalid = 6103;
inline constexpr uint32_t kNlRecursive = 6104;        // composite within a composite; download failed
inline constexpr uint32_t kNlSubstituted = 6107;      // characters that could not be converted
inline constexpr uint32_t kNlDbcsCut = 6108;          // host double-byte text ends inside a character

// Messages of the communications message library, component "NLS".
inline constexpr uint32_t kNlMsgNoTableObject = 2;
inline constexpr uint32_t kNlMsgNoMemory = 8;
inline constexpr uint32_t kNlMsgTooSmall = 111;
inline constexpr uint32_t kNlMsgSystemNotCreated = 1148;
inline constexpr uint32_t kNlMsgUnsupported = 2001;
inline constexpr uint32_t kNlMsgTableFile = 2002;
inline constexpr uint32_t kNlMsgTableInvalid = 2003;
inline constexpr uint32_t kNlMsgSubstituted = 2007;
inline constexpr uint32_t kNlMsgNoSystem = 2008;
inline constexpr uint32_t kNlMsgTableAppeared = 80;
inline constexpr uint32_t kNlMsgDownloading = 1901;
inline constexpr uint32_t kNlMsgDownloaded = 1903;
inline constexpr uint32_t kNlMsgDownloadResource = 1907;  // the resource text of the download's signon
inline constexpr uint32_t kNlMsgDownloadFailed = 2004;
inline constexpr uint32_t kNlMsgHostRefused = 2005;
inline constexpr uint32_t kNlMsgBadParameter = 4021;
