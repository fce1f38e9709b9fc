// LocalAlloc and LocalFree: the memory that a stand-in hands its caller to free (the buffer that
// FormatMessage allocates, os/format_message.h).
//
// A block is zero-filled. localFree takes null or a block from localAlloc, frees it and answers null,
// as LocalFree does on success.
#pragma once

#include <cstddef>

namespace hlx::os {

// A zero-filled block of `bytes` (at least 1); null with the last error 8 when there is no memory.
void* localAlloc(size_t bytes);
void* localFree(void* block);

}  // namespace hlx::os
