/*
 * Fills an 8-byte seed with random bytes and clears five fixed bits, or returns a nonzero code.
 */
#include "transport/generate_seed.h"

#include <cstring>

#include "os/machine_identity.h"
#include "platform/return_codes.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

extern "C" uint32_t hlxCO_GenerateSeed(uint8_t seed[8]) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GenerateSeed");
    return traced(frame, [&]() -> uint32_t {
        if (seed == nullptr) return hlx::rc::kNullPointer;
        const uint32_t rc = hlx::os::randomBytes(seed, 8);
        if (rc != 0) {
            // Wipes anything a failed call may have written.
            std::memset(seed, 0, 8);
            return rc;
        }
        seed[0] &= static_cast<uint8_t>(~0x20u);
        // 0xFF becomes 0x7F here; in byte 0 it becomes 0xDF.
        for (int i = 1; i < 8; i += 2) seed[i] &= 0x7F;
        return 0;
    });
}
