// hlxCO_GenerateSeed: the 8-byte client seed of a host connection.
//
// The bytes come from the kernel's random source, so that a seed cannot be predicted from the time
// and two connections opened at once get different seeds; the form that hosts expect is kept: bit
// 0x20 of byte 0 and the high bit of bytes 1, 3, 5 and 7 are always 0. It lives in the transport,
// which makes the seed of every connection before it opens.
#pragma once

#include <cstdint>

#include "hlx/hlxco.h"
