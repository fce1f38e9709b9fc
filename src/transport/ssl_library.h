// The security toolkit's secure-socket library as the SSL socket loads it, and the one toolkit
// environment that serves every secure connection of the process.
//
// sslToolkit holds the loaded library and its 16 entry points (all null until the first secure
// connect loads it); sslEnvironment is the environment's toolkit handle, 0 until the first successful
// set-up; sslEnvironmentLock guards that set-up. The library's detach closes and frees both.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/critical_section.h"
#include "os/toolkit/tsq_toolkit.h"

// The loaded secure-socket library and its entry points, in the order they are resolved.
struct SslToolkit {
    void* library = nullptr;
    decltype(&::tsq_environment_open) environmentOpen = nullptr;
    decltype(&::tsq_attribute_set_callback) attributeSetCallback = nullptr;
    decltype(&::tsq_environment_init) environmentInit = nullptr;
    decltype(&::tsq_environment_close) environmentClose = nullptr;
    decltype(&::tsq_secure_soc_open) secureSocOpen = nullptr;
    decltype(&::tsq_secure_soc_init) secureSocInit = nullptr;
    decltype(&::tsq_secure_soc_read) secureSocRead = nullptr;
    decltype(&::tsq_secure_soc_write) secureSocWrite = nullptr;
    decltype(&::tsq_secure_soc_close) secureSocClose = nullptr;
    decltype(&::tsq_attribute_set_buffer) attributeSetBuffer = nullptr;
    decltype(&::tsq_attribute_set_enum) attributeSetEnum = nullptr;
    decltype(&::tsq_attribute_set_numeric_value) attributeSetNumericValue = nullptr;
    decltype(&::tsq_attribute_get_buffer) attributeGetBuffer = nullptr;
    decltype(&::tsq_attribute_get_enum) attributeGetEnum = nullptr;
    decltype(&::tsq_attribute_get_numeric_value) attributeGetNumericValue = nullptr;
    decltype(&::tsq_attribute_get_data) attributeGetData = nullptr;

    // Frees the library if it is still loaded.
    ~SslToolkit();
    // Back to all null (the library not freed).
    void clear();
};

SslToolkit& sslToolkit();
// The environment handle; 0 when none is set up.
tsq_handle& sslEnvironment();
hlx::os::CriticalSection& sslEnvironmentLock();

// Loads a library of the toolkit, `logicalName` ("tsq7ssl.dll", ...) in `directory`: the directory is
// added to PATH once (the toolkit's programs find each other through it), but the library is loaded
// by its absolute path, since the loader never searches PATH. Returns 0 with the library, else the
// loader's code (126 when it gives none) and null.
uint32_t loadToolkitLibrary(const char* directory, const char* logicalName, void** library);

// Resolves each entry point of a toolkit library into its slot, in the order asked, stopping at the
// first one missing; `complete()` tells whether every one was found.
class ToolkitEntries {
public:
    explicit ToolkitEntries(void* library) : library_(library) {}
    template <class Slot>
    void operator()(Slot& slot, const char* name) {
        if (!complete_) return;
        slot = reinterpret_cast<Slot>(getEntry(name));
        complete_ = slot != nullptr;
    }
    bool complete() const { return complete_; }

private:
    void* getEntry(const char* name) const;
    void* library_;
    bool complete_ = true;
};

// Called by the library's attach after the code-page start-up: does nothing and returns 0 (a non-zero
// result would fail the load).
uint32_t sslLibraryInit();

// Called first by the library's detach: closes the environment when one is open and the close entry
// is there, frees the library; the table is empty afterwards. Returns 0.
uint32_t sslLibraryUnload();
