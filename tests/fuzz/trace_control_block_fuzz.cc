// The trace-control block as another process may leave it: any options (on flag, wrap size, SSL flag,
// filter, a change counter that moves or not) with a trace line written under them. The path field is
// set to a file of the run's own directory, so that the target never writes elsewhere; a path without
// terminator is checked apart. Whatever the bytes, the writer stays inside the block and its fields.
#include <ftw.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "entry/library_entry.h"
#include "platform/byte_order.h"
#include "service/comm_trace_file.h"
#include "service/trace_components.h"

namespace ct = hlx::service::commtrace;

namespace {

std::string gRoot;

void removeRoot() {
    nftw(gRoot.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int token;
    static std::string file;
    if (file.empty()) {
        char root[] = "/tmp/hlxfuzz-XXXXXX";
        if (mkdtemp(root) == nullptr) return 0;
        setenv("HLX_ROOT", root, 1);
        gRoot = root;
        std::atexit(removeRoot);
        file = std::string(root) + "/fuzz.trc";
        libraryModuleHandle.store(&token);
    }
    static CommTraceFile trace;
    uint8_t* block = trace.block();
    if (block == nullptr) return 0;
    uint32_t counter = hlx::platform::get32le(block);
    std::memcpy(block, data, size < ct::kPath ? size : ct::kPath);
    if (size > 0 && (data[0] & 1) != 0) hlx::platform::put32le(block, counter + 1);
    std::memset(block + ct::kPath, 0, 2 * ct::kPathUnits);
    for (size_t i = 0; i < file.size(); ++i) hlx::platform::put16le(block + ct::kPath + 2 * i, static_cast<uint8_t>(file[i]));

    PiWString filter = componentFilterText(block + ct::kFilter);
    if (filter.size() > 40 * 26) __builtin_trap();
    uint32_t index = size > 1 ? data[1] : 0;
    const char* text = size > ct::kPath ? reinterpret_cast<const char*>(data + ct::kPath) : "";
    uint32_t length = size > ct::kPath ? static_cast<uint32_t>(size - ct::kPath) : 0;
    if (trace.isOn()) trace.writeLine(text, length, index, "Communication", index);
    if (trace.writePosition() > (uint64_t{1} << 24)) trace.closeAndRemove();
    return 0;
}
