/*
 * Copies text into fixed-size buffers, cutting what does not fit.
 */
#include "transport/transport_codes.h"

#include <cstring>

namespace hlx::transport {

void copyText(const char* text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return;
    // With size 4, "abcdef" keeps 3 bytes; a null text keeps 0.
    size_t kept = text != nullptr ? strnlen(text, size - 1) : 0;
    if (kept != 0) std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
}

}  // namespace hlx::transport
