// The Windows error codes that the library and its stand-ins return.
//
// They keep the values of the Windows interface, since callers and stored data see them.
#pragma once

#include <cstdint>

namespace hlx::os::err {

// Zero means no error, so a returned code can be tested directly, as Window::create does with rc.
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kInvalidFunction = 1;
// When a connect ends with this code, postMessage and sendMessage report 1400 instead: no socket
// file means no such window.
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kTooManyOpenFiles = 4;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kNotEnoughMemory = 8;
// The list is not in order of value (18 stands before 13), so search for the number before adding
// a constant.
inline constexpr uint32_t kNoMoreFiles = 18;
inline constexpr uint32_t kInvalidData = 13;
inline constexpr uint32_t kOutOfMemory = 14;
inline constexpr uint32_t kHandleEof = 38;
inline constexpr uint32_t kNotSupported = 50;
inline constexpr uint32_t kFileExists = 80;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kBrokenPipe = 109;
inline constexpr uint32_t kBufferOverflow = 111;
inline constexpr uint32_t kInsufficientBuffer = 122;
inline constexpr uint32_t kInvalidName = 123;
inline constexpr uint32_t kModNotFound = 126;
inline constexpr uint32_t kProcNotFound = 127;
// Window::create takes this code from listenAt as an id in use and tries another id; a different
// code ends its loop.
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kBadExeFormat = 193;  // the file is no valid library
inline constexpr uint32_t kDirectory = 267;  // the name is not a directory
// The message functions turn this one into 1400 as well.
inline constexpr uint32_t kFilenameExcedRange = 206;
inline constexpr uint32_t kMoreData = 234;
// Has the value of hlx::os::kWaitTimeout in os/wait.h, and the two must stay equal.
// Window::dispatch sets it as the last error when its time runs out.
inline constexpr uint32_t kWaitTimeout = 258;
// Shares the number 259 with kStillActive in os/wait.h, which is an exit code and not an error.
inline constexpr uint32_t kNoMoreItems = 259;
inline constexpr uint32_t kNotOwner = 288;
inline constexpr uint32_t kPartialCopy = 299;
inline constexpr uint32_t kInvalidFlags = 1004;
inline constexpr uint32_t kNoUnicodeTranslation = 1113;
inline constexpr uint32_t kBadKey = 1010;
inline constexpr uint32_t kRegistryCorrupt = 1015;
inline constexpr uint32_t kRegistryIoFailed = 1016;
inline constexpr uint32_t kKeyDeleted = 1018;
inline constexpr uint32_t kChildMustBeVolatile = 1021;
inline constexpr uint32_t kTimeout = 1460;
inline constexpr uint32_t kNotLocked = 158;
inline constexpr uint32_t kBusy = 170;
inline constexpr uint32_t kDiskFull = 112;
inline constexpr uint32_t kNotReady = 21;
inline constexpr uint32_t kGenFailure = 31;
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kDirNotEmpty = 145;
inline constexpr uint32_t kBadPathname = 161;
// Equal to kErrorInvalidWindowHandle in os/window_messages.h; keep both the same.
inline constexpr uint32_t kInvalidWindowHandle = 1400;
inline constexpr uint32_t kInvalidMenuHandle = 1401;
inline constexpr uint32_t kTlwWithWsChild = 1406;
inline constexpr uint32_t kCannotFindWndClass = 1407;
inline constexpr uint32_t kInvalidIndex = 1413;
inline constexpr uint32_t kChildWindowMenu = 1436;
inline constexpr uint32_t kRequiresInteractiveWindowStation = 1459;
inline constexpr uint32_t kResourceNameNotFound = 1814;

// Windows Sockets.
inline constexpr uint32_t kWsaEintr = 10004;
inline constexpr uint32_t kWsaEbadf = 10009;
inline constexpr uint32_t kWsaEacces = 10013;
// socketHostName returns this when the name does not fit the caller's buffer.
inline constexpr uint32_t kWsaEfault = 10014;
// The result for a SocketOption value that optionOf does not know.
inline constexpr uint32_t kWsaEinval = 10022;
inline constexpr uint32_t kWsaEmfile = 10024;
// From socketConnectStart this means that the connect is under way, and the caller goes on with
// socketConnectWait.
inline constexpr uint32_t kWsaEwouldblock = 10035;
inline constexpr uint32_t kWsaEinprogress = 10036;
inline constexpr uint32_t kWsaEalready = 10037;
// socketClose returns this for kInvalidSocket without making a system call.
inline constexpr uint32_t kWsaEnotsock = 10038;
inline constexpr uint32_t kWsaEmsgsize = 10040;
inline constexpr uint32_t kWsaEafnosupport = 10047;
inline constexpr uint32_t kWsaEaddrinuse = 10048;
inline constexpr uint32_t kWsaEaddrnotavail = 10049;
inline constexpr uint32_t kWsaEnetdown = 10050;
inline constexpr uint32_t kWsaEnetunreach = 10051;
inline constexpr uint32_t kWsaEconnaborted = 10053;
inline constexpr uint32_t kWsaEconnreset = 10054;
inline constexpr uint32_t kWsaEnobufs = 10055;
inline constexpr uint32_t kWsaEisconn = 10056;
inline constexpr uint32_t kWsaEnotconn = 10057;
inline constexpr uint32_t kWsaEshutdown = 10058;
// socketSend and socketReceive return this where Linux reports EAGAIN.
inline constexpr uint32_t kWsaEtimedout = 10060;
inline constexpr uint32_t kWsaEconnrefused = 10061;
inline constexpr uint32_t kWsaEhostdown = 10064;
inline constexpr uint32_t kWsaEhostunreach = 10065;
// The resolver's codes start a range of their own at 11001, apart from the socket codes above.
inline constexpr uint32_t kWsaHostNotFound = 11001;
inline constexpr uint32_t kWsaTryAgain = 11002;
inline constexpr uint32_t kWsaNoRecovery = 11003;
inline constexpr uint32_t kWsaNoData = 11004;
// socketServicePort returns this both for an unknown service and for a failed lookup.
inline constexpr uint32_t kWsaTypeNotFound = 10109;

}  // namespace hlx::os::err
