// The small socket conversions behind the host-lookup calls. Each starts sockets first when they
// are not started yet.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// The local host name, the buffer emptied first; 0 or the Windows Sockets code (87 for a null
// buffer or size 0).
uint32_t tcpGetHostName(char* buffer, uint32_t size);
// The dotted text's 32-bit address in network order; 0xFFFFFFFF (INADDR_NONE) when it is none.
uint32_t tcpInetAddr(const char* text);
// The dotted text of the address into the caller's buffer (at least 16 bytes); its length, or 0 with
// an empty text when the conversion fails, and 0 without writing for a null buffer.
uint32_t tcpInetNtoa(uint32_t address, char* buffer);
uint32_t tcpHtonl(uint32_t value);
uint16_t tcpHtons(uint16_t value);
uint32_t tcpNtohl(uint32_t value);
uint16_t tcpNtohs(uint16_t value);
