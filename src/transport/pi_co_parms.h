// PiCoParms: the connection parameters of one host connection.
//
// The fifteen tuning words of a connection come from a built-in row per performance type of its
// service, overridden by the stored 60-byte tuning block (fifteen 32-bit little-endian words; layout in
// tuning_block.h).
#pragma once

#include <cstdint>

#include "os/win_types.h"

class HLX_EXPORT PiCoParms {
public:
    // Copies the built-in row of the service's performance type into the 60-byte block; a service
    // number of 19 or more takes row 0. Returns the block.
    static uint8_t* getDefaultTuning(uint8_t* block, uint32_t service);
};
