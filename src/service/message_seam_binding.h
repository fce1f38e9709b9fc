// The binding of the failure-message seam (os/message_seam.h) to the service messages: a failure
// report becomes an SvMessage of product "Velmora" and the report's component and class, with the
// text of its number from its message-resource library and "%1" to "%5" replaced in one pass by the
// inserts it gives (an insert given by number is that text of the same library); the message is
// printed when asked, added to the process-wide list (limit 16), written to the history log, and handed
// to the report's error object as the message builders hand theirs (service/error_handles.h).
#pragma once

#include "os/message_seam.h"

namespace hlx::service {

// The seam's sink while the process-wide list exists.
void reportToServiceMessages(const hlx::os::FailureMessage& report);

}  // namespace hlx::service
