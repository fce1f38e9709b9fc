// Handle duplication into another process (DuplicateHandle with a target process), for mappings.
//
// A process that receives handles opens its inbox: a SOCK_SEQPACKET socket "inbox-<pid>" in the user's
// socket directory, served by a thread of its own. A giver knows only the target's process ID: it
// connects to that inbox, checks with SO_PEERCRED that the listener is that process and runs as this
// user, and passes a new descriptor of the mapping with SCM_RIGHTS in a 24-byte frame (little-endian:
// kind 1, reserved 0, payload offset u64, payload size u64). The receiver checks the giver the same
// way, checks the descriptor against the frame, installs the mapping in its handle table
// (os/kernel_handles.h) and answers 8 bytes: a Windows error (0) and the handle value it allocated,
// which is what the giver reports, so that two givers can never collide on a value.
#pragma once

#include <cstdint>

namespace hlx::os {

class NamedMapping;

// Opens this process's inbox (once; later calls do nothing): 0 or a Windows error. The inbox lives
// until the process ends or the library is unloaded.
uint32_t openHandleInbox();

// Closes the inbox again, if open (the daemon's shutdown, tests).
void closeHandleInbox();

// OpenProcess for handle duplication: checks that process `pid` exists and can take handles from
// this one. 0, or 87 (no such process), 5 (it belongs to another user, or its inbox is not its own),
// 6 (a process of this user without an inbox).
uint32_t openProcessInbox(uint32_t pid);

// DuplicateHandle of a mapping into process `pid`: 0 with *handleInTarget, or the open error above,
// or 6 (the target did not take it), 1460 (it did not answer in time).
uint32_t giveMappingToProcess(uint32_t pid, const NamedMapping& mapping, uint32_t* handleInTarget);

}  // namespace hlx::os
