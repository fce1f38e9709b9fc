/*
 * Keeps one last-error code per thread and translates errno values and getaddrinfo results into
 * Windows codes. File and socket errors have separate tables because the same errno needs a
 * different code in each; both are searched by one lookup that takes a fallback. The translating
 * functions only return a code; setLastErrorFromErrno is the one that also stores it.
 */
#include "os/last_error.h"

#include <netdb.h>

#include <cerrno>

#include "os/win_errors.h"

namespace hlx::os {

namespace {

// Per thread, so a failure on one thread cannot overwrite the code another is about to read. It
// starts at 0 in each thread, and a success does not reset it unless someone calls
// setLastError(0).
thread_local uint32_t tLastError = 0;

struct ErrnoRow {
    int errnoValue;
    uint32_t code;
};

// The row for 0 matters: without it, errno 0 would take the fallback and be reported as a device
// failure.
constexpr ErrnoRow kFileErrors[] = {
    {0, err::kSuccess},
    {ENOENT, err::kFileNotFound},
    {ENOTDIR, err::kPathNotFound},
    {ELOOP, err::kAccessDenied},  // a symbolic link where O_NOFOLLOW refuses one
    {EACCES, err::kAccessDenied},
    {EPERM, err::kAccessDenied},
    {EROFS, err::kAccessDenied},
    {EBADF, err::kInvalidHandle},
    {ENOMEM, err::kNotEnoughMemory},
    {EEXIST, err::kAlreadyExists},
    {EINVAL, err::kInvalidParameter},
    {EMFILE, err::kTooManyOpenFiles},
    {ENFILE, err::kTooManyOpenFiles},
    {ENOSPC, err::kDiskFull},
    {EDQUOT, err::kDiskFull},
    {ENAMETOOLONG, err::kFilenameExcedRange},
    {ENOTEMPTY, err::kDirNotEmpty},
    {EBUSY, err::kBusy},
    {EPIPE, err::kBrokenPipe},
    {ETIMEDOUT, err::kTimeout},
    {EAGAIN, err::kBusy},
    {ENOSYS, err::kNotSupported},
    {EOPNOTSUPP, err::kNotSupported},
    {ESRCH, err::kInvalidParameter},
    {ENXIO, err::kFileNotFound},
    {ECONNREFUSED, err::kFileNotFound},
    {EISDIR, err::kAccessDenied},
    {EIO, err::kGenFailure},
};

// Some causes differ from the file table: EAGAIN is "would block" here but "busy" there, and EPIPE
// counts as a connection reset.
constexpr ErrnoRow kSocketErrors[] = {
    {EINTR, err::kWsaEintr},
    {EBADF, err::kWsaEbadf},
    {EACCES, err::kWsaEacces},
    {EPERM, err::kWsaEacces},
    {EFAULT, err::kWsaEfault},
    {EINVAL, err::kWsaEinval},
    {EMFILE, err::kWsaEmfile},
    {ENFILE, err::kWsaEmfile},
    {EAGAIN, err::kWsaEwouldblock},
    {EINPROGRESS, err::kWsaEinprogress},
    {EALREADY, err::kWsaEalready},
    {ENOTSOCK, err::kWsaEnotsock},
    {EMSGSIZE, err::kWsaEmsgsize},
    {EAFNOSUPPORT, err::kWsaEafnosupport},
    {EADDRINUSE, err::kWsaEaddrinuse},
    {EADDRNOTAVAIL, err::kWsaEaddrnotavail},
    {ENETDOWN, err::kWsaEnetdown},
    {ENETUNREACH, err::kWsaEnetunreach},
    {ECONNABORTED, err::kWsaEconnaborted},
    {ECONNRESET, err::kWsaEconnreset},
    {EPIPE, err::kWsaEconnreset},
    {ENOBUFS, err::kWsaEnobufs},
    {ENOMEM, err::kWsaEnobufs},
    {EISCONN, err::kWsaEisconn},
    {ENOTCONN, err::kWsaEnotconn},
    {ESHUTDOWN, err::kWsaEshutdown},
    {ETIMEDOUT, err::kWsaEtimedout},
    {ECONNREFUSED, err::kWsaEconnrefused},
    {EHOSTDOWN, err::kWsaEhostdown},
    {EHOSTUNREACH, err::kWsaEhostunreach},
};

// The first matching row wins, so a second row for the same errno would have no effect. The array
// is taken by reference so that its length N is deduced and rows can be added freely.
template <size_t N>
uint32_t lookup(const ErrnoRow (&rows)[N], int value, uint32_t fallback) {
    for (const ErrnoRow& row : rows) {
        if (row.errnoValue == value) return row.code;
    }
    return fallback;
}

}  // namespace

uint32_t getLastError() { return tLastError; }

void setLastError(uint32_t code) { tLastError = code; }

uint32_t winErrorFromErrno(int errnoValue) { return lookup(kFileErrors, errnoValue, err::kGenFailure); }

uint32_t wsaErrorFromErrno(int errnoValue) {
    // The socket table has no row for 0, so without this test success would come back as the
    // fallback, kWsaEinval.
    if (errnoValue == 0) return 0;
    return lookup(kSocketErrors, errnoValue, err::kWsaEinval);
}

uint32_t wsaErrorFromGai(int gaiResult, int errnoValue) {
    switch (gaiResult) {
        case 0:
            return 0;
        // The guards are needed because some C libraries leave out the two optional names or hide
        // them behind feature macros.
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            return err::kWsaHostNotFound;
        case EAI_AGAIN:
            return err::kWsaTryAgain;
        case EAI_FAIL:
            return err::kWsaNoRecovery;
        case EAI_MEMORY:
            return err::kWsaEnobufs;
        case EAI_FAMILY:
            return err::kWsaEafnosupport;
        case EAI_SERVICE:
            return err::kWsaTypeNotFound;
        case EAI_SOCKTYPE:
        case EAI_BADFLAGS:
            return err::kWsaEinval;
        // Only this result uses errnoValue, which the caller must save right after getaddrinfo,
        // before another call changes errno.
        case EAI_SYSTEM:
            return wsaErrorFromErrno(errnoValue);
        default:
            return err::kWsaNoRecovery;
    }
}

uint32_t setLastErrorFromErrno() {
    // errno is read before anything else here; callers likewise must not make another library call
    // between the failure and this one.
    uint32_t code = winErrorFromErrno(errno);
    setLastError(code);
    return code;
}

}  // namespace hlx::os
