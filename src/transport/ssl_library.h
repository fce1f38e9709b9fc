// The security toolkit's library, as the library entry attaches and detaches it.
//
// The toolkit's secure-socket library is loaded on first use by the SSL socket; the process-wide holder
// keeps its handle and the open toolkit environment, and the detach closes and frees both.
#pragma once

#include <cstdint>

// The process-wide holder of the loaded toolkit library and its environment.
struct SslToolkitHolder {
    void* library = nullptr;      // the loaded secure-socket library, or null
    void* environment = nullptr;  // the open toolkit environment, or null
    // The toolkit's close call for an environment; set when the library is loaded.
    int32_t (*closeEnvironment)(void** environment) = nullptr;
};

SslToolkitHolder& sslToolkit();

// Called by the library's attach after the code-page start-up: does nothing and returns 0 (a non-zero
// result would fail the load).
uint32_t sslLibraryInit();

// Called first by the library's detach: closes the environment when one is open, frees the library;
// the holder is empty afterwards. Returns 0.
uint32_t sslLibraryUnload();
