/*
 * Checks the thread-local error slot and the tables that turn errno and resolver results into
 * Windows and Winsock codes. The mapping functions return their code, while setLastErrorFromErrno
 * also stores it in the slot that getLastError reads.
 */
#include "os/last_error.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, IsPerThread) {
    hlx::os::setLastError(87);
    // Starts at 1 so that the expected 0 must have been read by the new thread.
    uint32_t seenByOther = 1;
    std::thread([&] { seenByOther = hlx::os::getLastError(); }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(hlx::os::getLastError(), 87u);
}

TEST(LastError, MapsErrnoToWindowsCodes) {
    struct Row {
        int errnoValue;
        uint32_t code;
    };
    // Several errno values may share one code, as EACCES, EPERM and ELOOP do with 5. The made-up
    // 12345 checks that an unknown value falls back to 31 rather than to success.
    const Row rows[] = {{0, 0},       {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5},   {EPERM, 5},
                        {EBADF, 6},   {ENOMEM, 8}, {EEXIST, 183}, {EINVAL, 87}, {ENAMETOOLONG, 206},
                        {EMFILE, 4},  {ENOSPC, 112}, {ELOOP, 5},  {12345, 31}};
    for (const Row& row : rows) {
        EXPECT_EQ(hlx::os::winErrorFromErrno(row.errnoValue), row.code) << "errno " << row.errnoValue;
    }
}

TEST(LastError, MapsSocketErrorsToWinsockCodes) {
    struct Row {
        int errnoValue;
        uint32_t code;
    };
    const Row rows[] = {{0, 0},
                        {ECONNRESET, 10054},
                        {EPIPE, 10054},
                        {ETIMEDOUT, 10060},
                        {ECONNREFUSED, 10061},
                        {EWOULDBLOCK, 10035},
                        {EINPROGRESS, 10036},
                        {ENOTCONN, 10057},
                        {EHOSTUNREACH, 10065},
                        {EADDRINUSE, 10048}};
    for (const Row& row : rows) {
        EXPECT_EQ(hlx::os::wsaErrorFromErrno(row.errnoValue), row.code) << "errno " << row.errnoValue;
    }
    EXPECT_EQ(hlx::os::wsaErrorFromGai(0, 0), 0u);
    EXPECT_EQ(hlx::os::wsaErrorFromGai(EAI_NONAME, 0), 11001u);
    EXPECT_EQ(hlx::os::wsaErrorFromGai(EAI_AGAIN, 0), 11002u);
    EXPECT_EQ(hlx::os::wsaErrorFromGai(EAI_FAIL, 0), 11003u);
    // For EAI_SYSTEM the cause is in the second argument, so the result matches the socket table's
    // 10061 for ECONNREFUSED.
    EXPECT_EQ(hlx::os::wsaErrorFromGai(EAI_SYSTEM, ECONNREFUSED), 10061u);
}

TEST(LastError, SetFromErrnoStoresTheMappedCode) {
    errno = ENOENT;
    EXPECT_EQ(hlx::os::setLastErrorFromErrno(), 2u);
    EXPECT_EQ(hlx::os::getLastError(), 2u);
}

}  // namespace
