/*
 * Gives each opened file a 32-bit handle in the process's kernel handle table and keeps a file
 * pointer beside it, which the positioned reads and writes of File lack. Opening builds the shared
 * object, opens the file and only then registers it, so a failed open leaves no handle. Reads and
 * writes look the object up, lock it, transfer at its position and then move the position on.
 * Renaming and deleting work on paths alone and return their code instead of setting the last
 * error.
 */
#include "os/file_handles.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "os/file.h"
#include "os/kernel_handles.h"
#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

// The object behind a file handle: the file and its pointer.
struct OpenFile {
    File file;
    // Held across both the transfer and the update of position, so that two threads on one handle
    // get consecutive ranges rather than the same one.
    std::mutex lock;
    uint64_t position = 0;
};

namespace {

BOOL fail(uint32_t code) {
    setLastError(code);
    return 0;
}

}  // namespace

uint32_t createFile(const std::string& path, uint32_t access, uint32_t disposition) {
    bool writable = (access & kFileGenericWrite) != 0;
    if ((access & ~(kFileGenericRead | kFileGenericWrite)) != 0 || access == 0 ||
        (disposition != kCreateAlways && disposition != kOpenExisting)) {
        setLastError(err::kInvalidParameter);
        return kInvalidHandleValue;
    }
    if (path.empty()) {
        setLastError(err::kPathNotFound);
        return kInvalidHandleValue;
    }
    auto open = std::make_shared<OpenFile>();
    uint32_t rc = 0;
    // openOrCreate opens for reading and writing in any case, so writable matters only to the
    // other branch.
    if (disposition == kCreateAlways) {
        // Emptied once it is known to be this user's regular file, never before.
        rc = open->file.openOrCreate(path);
        if (rc == 0) rc = open->file.truncate(0);
    } else {
        rc = open->file.openExisting(path, writable);
    }
    if (rc != 0) {
        setLastError(rc);
        return kInvalidHandleValue;
    }
    uint32_t handle = KernelHandles::process().add(open);
    // The table answers 0 when it could not register the file; callers test for
    // kInvalidHandleValue, so 0 is translated.
    return handle == 0 ? kInvalidHandleValue : handle;
}

uint32_t createFileW(const char16_t* path, uint32_t access, uint32_t disposition) {
    if (path == nullptr) {
        setLastError(err::kInvalidParameter);
        return kInvalidHandleValue;
    }
    return createFile(pathFromWide(path), access, disposition);
}

BOOL readFile(uint32_t handle, void* data, uint32_t size, uint32_t* done) {
    if (done != nullptr) *done = 0;
    auto open = KernelHandles::process().get<OpenFile>(handle);
    if (!open) return 0;
    if (data == nullptr && size != 0) return fail(err::kInvalidParameter);
    std::lock_guard<std::mutex> guard(open->lock);
    uint64_t fileSize = open->file.size();
    // readAt fails when it cannot fill the whole request, so the count is cut to what is left: at
    // position 90 of a 100-byte file, a request for 64 reads 10. A position at or past the end
    // gives 0 instead of wrapping around.
    uint64_t available = fileSize > open->position ? fileSize - open->position : 0;
    auto count = static_cast<uint32_t>(available < size ? available : size);
    if (count != 0) {
        uint32_t rc = open->file.readAt(open->position, data, count);
        if (rc != 0) return fail(rc);
    }
    open->position += count;
    if (done != nullptr) *done = count;
    return 1;
}

BOOL writeFile(uint32_t handle, const void* data, uint32_t size, uint32_t* done) {
    if (done != nullptr) *done = 0;
    auto open = KernelHandles::process().get<OpenFile>(handle);
    if (!open) return 0;
    if (data == nullptr && size != 0) return fail(err::kInvalidParameter);
    std::lock_guard<std::mutex> guard(open->lock);
    if (size != 0) {
        uint32_t rc = open->file.writeAt(open->position, data, size);
        // A failure returns before the position moves and with the count still 0, so a repeated
        // call writes at the same offset.
        if (rc != 0) return fail(rc);
    }
    open->position += size;
    if (done != nullptr) *done = size;
    return 1;
}

BOOL closeHandle(uint32_t handle) { return KernelHandles::process().close(handle) ? 1 : 0; }

// rename swaps the target in one step but works only within one file system; across two it fails
// rather than copying.
uint32_t moveFileReplace(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : winErrorFromErrno(errno);
}

uint32_t deleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : winErrorFromErrno(errno);
}

}  // namespace hlx::os
