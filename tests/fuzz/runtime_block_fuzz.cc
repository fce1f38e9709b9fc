// The readers of the two layouts that other processes write: the runtime block (any 1,632 bytes, as a
// process of the user may leave them) and a queue element as the daemon finds it. Whatever the bytes,
// the readers stay inside their fields: a path is at most its slot, a text at most its field.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "service/pi_sv_queue_element.h"
#include "service/sv_runtime_cfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* block = svRuntimeCfgDefault.bytes();
    std::memset(block, 0, hlx::service::exchange::kRuntimeCfgSize);
    std::memcpy(block, data, size < hlx::service::exchange::kRuntimeCfgSize ? size : hlx::service::exchange::kRuntimeCfgSize);
    for (uint32_t type = 0; type <= 4; ++type) {
        PiWString path;
        SvRuntimeCfg::getFilePath(path, type);
        if (path.size() > hlx::service::exchange::kPathUnits) __builtin_trap();
        if (SvRuntimeCfg::getQueueWindow(type) != 0 && SvRuntimeCfg::isActive(type) == 0) __builtin_trap();
    }
    opeProcessInfo daemon = SvRuntimeCfg::getDaemonProcess();
    if (daemon.applicationName != nullptr) __builtin_trap();
    (void)SvRuntimeCfg::getControlResult();

    if (size >= PiSvQueueElement::kSize) {
        PiSvQueueElement element = PiSvQueueElement::fromBytes(data);
        if (element.productId().size() > hlx::service::exchange::kProductIdSize ||
            element.componentId().size() > hlx::service::exchange::kComponentIdSize ||
            element.serviceType().size() > hlx::service::exchange::kServiceTypeSize) {
            __builtin_trap();
        }
        (void)element.dataHandle();
    }
    return 0;
}
