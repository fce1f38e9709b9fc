/*
 * Keeps the process-wide state of the security toolkit and loads and unloads its libraries. The
 * table, the environment handle and the lock are reached through accessors that return references,
 * so callers work on the shared objects themselves.
 */
#include "transport/ssl_library.h"

#include <string>

#include "os/init_order.h"
#include "os/last_error.h"
#include "os/logical_names.h"
#include "os/module.h"
#include "platform/path_list.h"

namespace {
__attribute__((init_priority(hlx::init::kTransportState))) SslToolkit gSslToolkit;
__attribute__((init_priority(hlx::init::kTransportState))) hlx::os::CriticalSection gSslEnvironmentLock;
tsq_handle gSslEnvironment = 0;
}  // namespace

SslToolkit::~SslToolkit() {
    if (library != nullptr) hlx::os::freeLibrary(library);
    library = nullptr;
}

// Assigns from an empty temporary, whose destructor has no library to free. The old handle is
// simply overwritten, so it must be freed beforehand.
void SslToolkit::clear() {
    *this = SslToolkit{};
}

SslToolkit& sslToolkit() { return gSslToolkit; }
tsq_handle& sslEnvironment() { return gSslEnvironment; }
hlx::os::CriticalSection& sslEnvironmentLock() { return gSslEnvironmentLock; }

uint32_t sslLibraryInit() { return 0; }

uint32_t sslLibraryUnload() {
    SslToolkit& toolkit = sslToolkit();
    if (toolkit.library == nullptr) return 0;
    hlx::os::CriticalSectionGuard guard(sslEnvironmentLock());
    // The close entry is code inside the library, so it has to run before the library is freed.
    if (sslEnvironment() != 0 && toolkit.environmentClose != nullptr) toolkit.environmentClose(&sslEnvironment());
    sslEnvironment() = 0;
    hlx::os::freeLibrary(toolkit.library);
    toolkit.clear();
    return 0;
}

uint32_t loadToolkitLibrary(const char* directory, const char* logicalName, void** library) {
    hlx::platform::appendToPathVariable("PATH", directory);
    const std::string path =
        std::string(directory) + "/" + hlx::os::fileForLogicalName(logicalName, hlx::os::LogicalKind::CodeLibrary);
    *library = hlx::os::loadLibraryFile(path.c_str());
    if (*library != nullptr) return 0;
    uint32_t rc = hlx::os::getLastError();
    // Substituting 126 keeps a failed load from returning 0, which callers read as success.
    return rc != 0 ? rc : 126;
}

void* ToolkitEntries::getEntry(const char* name) const { return hlx::os::getProcAddress(library_, name); }
