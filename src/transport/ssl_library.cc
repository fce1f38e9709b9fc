#include "transport/ssl_library.h"

#include "os/init_order.h"
#include "os/module.h"

namespace {
__attribute__((init_priority(hlx::init::kTransportState))) SslToolkitHolder gSslToolkit;
}

SslToolkitHolder& sslToolkit() { return gSslToolkit; }

uint32_t sslLibraryInit() { return 0; }

uint32_t sslLibraryUnload() {
    SslToolkitHolder& holder = sslToolkit();
    if (holder.library == nullptr) return 0;
    if (holder.environment != nullptr && holder.closeEnvironment != nullptr) {
        holder.closeEnvironment(&holder.environment);
    }
    holder.environment = nullptr;
    hlx::os::freeLibrary(holder.library);
    holder.library = nullptr;
    holder.closeEnvironment = nullptr;
    return 0;
}
