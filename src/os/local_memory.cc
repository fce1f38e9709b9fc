/*
 * Serves blocks from the C heap with calloc and free; a zero-byte request becomes one byte, so
 * null means only failure.
 */
#include "os/local_memory.h"

#include <cstdlib>

#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

void* localAlloc(size_t bytes) {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) setLastError(err::kNotEnoughMemory);
    return block;
}

void* localFree(void* block) {
    std::free(block);
    return nullptr;
}

}  // namespace hlx::os
