// Code libraries that stand in inside this library for a system library that the code loads by name
// at run time ("security.dll").
//
// A stand-in registers itself under its logical name for the life of its registration object. Then
// loadLibrary of that name (os/module.h) gives the registration's handle instead of a file's,
// getProcAddress asks the stand-in for the entry, and freeLibrary drops one load. A stand-in may
// report itself absent (a test's fault): its load then fails with 126, as for a missing file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace hlx::os {

// For os/module.cc. Each sets *known to whether the name or handle is a stand-in's; the results are
// those of the matching module call (null with the last error 126 or 127, false with 6).
void* loadBuiltInModule(std::string_view logicalName, bool* known);
void* builtInModuleEntry(void* handle, const char* entryName, bool* known);
bool freeBuiltInModule(void* handle, bool* known);

class BuiltInModule {
  public:
    using PresentCall = bool (*)();
    using ResolveCall = void* (*)(const char* entryName);

    // `present` null: always present. `resolve` gives an entry's address, or null when it has none.
    BuiltInModule(const char* logicalName, PresentCall present, ResolveCall resolve);
    ~BuiltInModule();
    BuiltInModule(const BuiltInModule&) = delete;
    BuiltInModule& operator=(const BuiltInModule&) = delete;

    const char* logicalName() const { return logicalName_; }
    // The loads not yet freed.
    int32_t loadCount() const { return loads_.load(); }

  private:
    friend struct BuiltInModules;
    friend void* loadBuiltInModule(std::string_view logicalName, bool* known);
    friend void* builtInModuleEntry(void* handle, const char* entryName, bool* known);
    friend bool freeBuiltInModule(void* handle, bool* known);
    const char* logicalName_;
    PresentCall present_;
    ResolveCall resolve_;
    std::atomic<int32_t> loads_{0};
};

// The loads not yet freed of the stand-in of that name (0 when none is registered), for tests.
int32_t builtInModuleLoadCount(std::string_view logicalName);

}  // namespace hlx::os
