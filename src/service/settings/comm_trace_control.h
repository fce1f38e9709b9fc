// The trace-control calls: switch the communications trace in the current user's configuration (it
// takes effect in processes that load the library afterwards), read and change the live options of a
// running process by its ID, and delete the calling process's trace file. Results are 32-bit codes.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// Wide buffer units that getCommTraceFilePath may fill: 259 characters of folder, 259 of file name,
// one unit spare and the terminator.
inline constexpr uint32_t kCommTraceFilePathUnits = 520;

HLX_EXPORT uint32_t setCommTrace(uint32_t value);
uint32_t setCommTraceSSL(uint32_t value);
// 4014 for a null pointer.
HLX_EXPORT uint32_t getCommTrace(uint32_t* value);
uint32_t getCommTraceSSL(uint32_t* value);
// Null writes the empty text.
HLX_EXPORT uint32_t setCommTraceFilePath(const char16_t* folder);
// The calling process's trace-file path with its terminator, at most kCommTraceFilePathUnits units
// (the configured folder is cut to 259 characters); 4014 for a null buffer.
HLX_EXPORT uint32_t getCommTraceFilePath(char16_t* buffer);
HLX_EXPORT uint32_t resetCommTrace();
// For the process whose ID `processId` points to (null: the calling process): 6 when it has no
// trace-control block. A wrap size of 0 or above 4,095 becomes 4,095, also in *wrapSize.
HLX_EXPORT uint32_t setCommTraceOptions(uint8_t on, uint32_t* wrapSize, const uint8_t* ssl, const uint8_t* filter,
                                        const uint32_t* processId);
// Copies the block's options to the out pointers that are not null; 6 without a block.
HLX_EXPORT uint32_t getCommTraceOptions(uint8_t* on, uint32_t* wrapSize, uint8_t* ssl, uint8_t* filter,
                                        const uint32_t* processId);
