// Fuzzes the service-file reader and writer with arbitrary file contents.
//
// Input: one byte of options (bit 0: also write; bits 1 to 3: the maximum size in units of 1,024
// bytes, less one), then the file's bytes. The reader walks the whole list both ways and reads lists of
// records; the writer appends two records with wrapping on, and when it reports success the newest
// record must read back as the one written. Nothing may crash, read out of bounds or hang.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "service/service_file.h"
#include "service/service_record.h"

namespace {

const std::string& scratchPath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/hlx-service-file-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

PiWString wideName(const std::string& path) { return PiWString(std::u16string(path.begin(), path.end())); }

bool putFile(const uint8_t* data, size_t size) {
    int fd = open(scratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    return ok;
}

// A walk through a damaged file may go round a cycle of links: it is cut after more steps than a sound
// file of that size can hold records.
void walk(ServiceFile& file, int32_t origin, uint32_t direction, size_t fileSize) {
    ServiceRecord record;
    file.seek(0, origin);
    for (size_t steps = 0; steps < fileSize / 53 + 2 && !file.isAtEnd() && !file.hasFailed(); ++steps) {
        file.read(record, direction);
        (void)record.getDataLength();
    }
}

void readAll(const PiWString& name, size_t fileSize) {
    ServiceFile file(name, u"Dummy", ServiceFile::kModeRead);
    if (!file.isOpen()) return;
    (void)file.getRecordCount();
    (void)file.getMaxRecordSize();
    walk(file, 0, ServiceFile::kForward, fileSize);
    walk(file, 2, ServiceFile::kBackward, fileSize);
    ServiceRecord a, b, c;
    uint32_t count = 0;
    file.seek(0, 0);
    file.read({&a, &b, &c}, count, ServiceFile::kForward);
    file.seek(INT32_MIN, 2);
    file.seek(INT32_MAX, 0);
    file.read(a, ServiceFile::kStay);
}

void writeTwo(const PiWString& name, uint32_t maxUnits) {
    ServiceFile file(name, u"Dummy", ServiceFile::kModeWrite);
    if (!file.isOpen()) return;
    file.setMaxFileSize(maxUnits);
    std::vector<uint8_t> small(17, 0x5A);
    std::vector<uint8_t> large(700, 0xA5);
    ServiceRecord first, second;
    first.setProduct("fuzz");
    second.setProduct("last");
    first.attachData(small.data(), static_cast<uint32_t>(small.size()));
    first.setDataLength(static_cast<uint32_t>(small.size()));
    second.attachData(large.data(), static_cast<uint32_t>(large.size()));
    second.setDataLength(static_cast<uint32_t>(large.size()));
    file.write({&first, &second});
    if (file.hasFailed()) return;

    ServiceRecord got;
    file.seek(0, 2);
    file.read(got, ServiceFile::kStay);
    if (file.hasFailed() || std::strcmp(got.getProduct(), "last") != 0 || got.getDataLength() != large.size() ||
        std::memcmp(got.getData(), large.data(), large.size()) != 0) {
        __builtin_trap();  // a write that reports success must leave its record as the newest
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 256 * 1024) return 0;
    uint8_t options = data[0];
    if (!putFile(data + 1, size - 1)) return 0;
    PiWString name = wideName(scratchPath());
    readAll(name, size - 1);
    if ((options & 1) != 0) {
        writeTwo(name, 1 + ((options >> 1) & 7));
        readAll(name, size - 1 + 2 * 1024 * 8);
    }
    unlink(scratchPath().c_str());
    return 0;
}
