// PiCoSharedMemory: a named block of shared memory (a paging-file mapping), created or opened by name
// and mapped whole for the object's life.
//
// The constructor never fails: the caller checks view() and lastError(). The mapping is the store's
// (os/named_objects.h), so it exists while any process holds it; the destructor unmaps and closes it.
#pragma once

#include <cstdint>
#include <memory>

#include "os/win_types.h"

namespace hlx::os {
class NamedMapping;
}

class HLX_EXPORT PiCoSharedMemory {
public:
    static constexpr uint32_t kOpenForReading = 0;  // the view is read-only
    static constexpr uint32_t kOpenForWriting = 1;
    static constexpr uint32_t kCreate = 2;           // creates the block, or opens the one of that name

    // Mode kCreate: a zero-filled block of `size` bytes, or the existing block of that name with its own
    // size (last error 183, created() false); a null name makes an unnamed block. The other modes open
    // the existing block (last error 2 when there is none, 87 for a null name); `size` is not used.
    PiCoSharedMemory(uint32_t mode, const char* name, uint32_t size);
    ~PiCoSharedMemory();
    PiCoSharedMemory(const PiCoSharedMemory&) = delete;
    PiCoSharedMemory& operator=(const PiCoSharedMemory&) = delete;

    // The mapped block, null when it could not be created or opened.
    void* view() const { return view_; }
    // The Windows error of the create or open call (0, or 183 when kCreate found the block).
    uint32_t lastError() const { return lastError_; }
    // True only when kCreate made a new block.
    bool created() const { return created_ != 0; }
    // The block's size in bytes, 0 without a view.
    uint64_t size() const;

private:
    hlx::os::NamedMapping* mapping_ = nullptr;
    uint32_t lastError_ = 0;
    void* view_ = nullptr;
    uint8_t created_ = 0;
};
