// Verifying a system: each service of a set is connected and disconnected again on a temporary copy
// of the system object that never prompts, never validates anew and is never stored, with one
// history-log line per service and a summary.
#pragma once

#include <cstdint>

#include "os/win_types.h"

class PiCoCallback;
class PiCoSystem;

namespace hlx::comm {

// The verify set: 1 for the central, file, print, database, data-queue, remote-command, signon,
// DRDA and telnet services (1, 2, 3, 4, 6, 7, 8, 9, 13), else 0.
HLX_EXPORT uint32_t isVerifyService(uint32_t service);

// Verifies the services of the selector (0 to 18 that one; 101 services 1 to 18; 200 the verify
// set; else 8406 and nothing tried). 0 when every service was reached, 8408 when some, 4019 when
// none, 8013 when the callback's cancel word stopped it; the copy's codes. copySignon non-zero:
// the copy signs on with the object's user ID and password. A non-zero port, or selector 0,
// connects by the service name and port. The callback (may be null) gets steps x 5 as its step
// count, every line and the group boundaries. The copy is destroyed on every way out.
HLX_EXPORT uint32_t fullVerify(PiCoSystem* system, uint32_t service, PiCoCallback* callback, uint32_t copySignon,
                    const char* serviceName, uint32_t port);

}  // namespace hlx::comm
