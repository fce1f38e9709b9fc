// The loopback IPC calls (hlxCO_IPCConnect to hlxCO_IPCStop): byte streams between processes of one
// machine over TCP on the loopback addresses, without framing.
//
// Connections live in ipcConnectionHandles, listeners in ipcChannelHandles; a handle is valid from the
// call that hands it out to the disconnect or stop that frees it, after which it may be handed out
// again. A disconnect and a stop take the object out of its table before destroying it, so of two
// threads closing one handle exactly one destroys it; using a handle on one thread while another
// closes it is the caller's fault. A null out-pointer gives 4014.
#pragma once

#include <cstdint>

#include "hlx/hlxco.h"
