// Writes records into a wrapped service file until it is killed, as the service daemon does (started
// by the service-file tests, which kill it at random points).
//
//   service_file_writer <file> <acknowledgement file>
// The file has a maximum of 4 KiB and wrapping on. Record n carries n in its product text and the
// payload of hlx::test::payload(n, n % 61); numbering goes on after the file's newest record. After
// each write returns, n is stored in the acknowledgement file (8 bytes, little-endian).
// Exit status: 2 when the file cannot be opened or read, 3 when a write fails.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "service/service_file.h"
#include "service/service_file_support.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    ServiceFile file;
    file.setMaxFileSize(4);
    file.setWrapOn();
    file.open(hlx::test::wide(argv[1]), PiWString(), ServiceFile::kModeWrite);
    if (file.hasFailed() != 0 || file.isOpen() == 0) return 2;
    uint32_t next = 1;
    if (file.getRecordCount() > 0) {
        ServiceRecord newest;
        file.read(newest, ServiceFile::kStay);
        if (file.hasFailed() != 0) return 2;
        next = static_cast<uint32_t>(std::stoul(newest.getProduct())) + 1;
    }
    int ack = ::open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (ack < 0) return 2;
    for (;; ++next) {
        ServiceRecord record;
        record.setProduct(std::to_string(next).c_str());
        record.setComponent("Kill");
        record.setServiceType("SVTRCD");
        hlx::test::setData(record, hlx::test::payload(next, next % 61));
        file.write({&record});
        if (file.hasFailed() != 0) return 3;
        uint8_t word[8];
        for (int i = 0; i < 8; ++i) word[i] = static_cast<uint8_t>(uint64_t{next} >> (8 * i));
        if (pwrite(ack, word, sizeof word, 0) != static_cast<ssize_t>(sizeof word)) return 3;
    }
}
