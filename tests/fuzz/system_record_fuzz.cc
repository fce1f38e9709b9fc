// System-object records as another process of the user may have stored them: any bytes. Loading
// never reads outside the record; what it accepts writes back with every text inside its field and
// terminated, and loads again. Runs under a root of its own.
#include <ftw.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comm/pi_co_system.h"
#include "platform/byte_order.h"

namespace {

constexpr uint32_t kRecordSize = 2240;
std::string gRoot;

void removeRoot() {
    nftw(gRoot.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

// The field's last UTF-16 unit is its terminator.
bool terminated(const uint8_t* record, uint32_t offset, uint32_t bytes) {
    return hlx::platform::get16le(record + offset + bytes - 2) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gRoot.empty()) {
        char root[] = "/tmp/hlxfuzz-XXXXXX";
        if (mkdtemp(root) == nullptr) return 0;
        setenv("HLX_ROOT", root, 1);
        gRoot = root;
        std::atexit(removeRoot);
    }
    // Exactly the record's bytes, the rest zero, in a buffer of its own size (a read past it is seen).
    std::vector<uint8_t> record(kRecordSize, 0);
    std::memcpy(record.data(), data, size < kRecordSize ? size : kRecordSize);
    PiCoSystem* object = nullptr;
    const uint32_t rc = PiCoSystem::createFromRecord(record.data(), &object);
    if (rc != 0 && rc != 8408) {
        if (object != nullptr) std::abort();
        return 0;
    }
    if (object == nullptr) std::abort();
    std::vector<uint8_t> saved(kRecordSize);
    uint32_t savedSize = kRecordSize;
    if (object->saveToRecord(saved.data(), &savedSize) != 0) std::abort();
    static const uint32_t kTexts[][2] = {{0, 512}, {512, 514}, {1026, 22}, {1048, 22}, {1584, 520}};
    for (const auto& field : kTexts) {
        if (!terminated(saved.data(), field[0], field[1])) std::abort();
    }
    if (saved[2148 + 47] != 0) std::abort();
    PiCoSystem* again = nullptr;
    const uint32_t rcAgain = PiCoSystem::createFromRecord(saved.data(), &again);
    if (rcAgain != 0 && rcAgain != 8408) std::abort();
    PiCoSystem::destroy(again);
    PiCoSystem::destroy(object);
    return 0;
}
