// Whether this library started Windows Sockets, and the matching clean-up at detach.
//
// The start-up runs once; its result is kept for the life of the process (a failed start-up is not
// retried), and the clean-up ends sockets only when the start-up succeeded.
#pragma once

#include <cstdint>

// Starts sockets on the first call; returns the start-up result (0 success).
uint32_t wsaStartup();

// Ends sockets when this library started them successfully; returns 0.
uint32_t wsaCleanup();

// Whether a successful start-up is in force (for tests).
bool wsaStarted();

// The description of the sockets implementation that the start-up reports.
const char* wsaDescription();
