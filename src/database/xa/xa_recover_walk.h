// The walk over a recover reply's data: LL/CP parameters, of which 0x38A1 holds the xids.
//
// Every length comes from the host and is checked before use: a parameter with an LL below 6 or
// beyond the data, a 0x38A1 parameter that does not hold 14 + 140 x N bytes, an N below 0 or above
// the caller's count, or an xid whose gtrid or bqual length is outside 0 to 64 (or whose sum is
// above 128) gives -3 with nothing more written.
#pragma once

#include <cstdint>

#include "hlx/hlx_xa.h"

namespace hlx::xa {

// The number of xids copied into xids (at most count), 0 when the data has no 0x38A1 parameter, or
// -3. The xids' numbers are converted to host order.
int32_t walkRecoverReply(const uint8_t* data, uint64_t length, hlx_xa_xid* xids, int32_t count);

}  // namespace hlx::xa
