// The Java trust store as the command tool reads it: every length and count checked against the
// bytes. A store that parses is written again and must read back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "os/toolkit/jceks_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    std::vector<tsq::TrustedCertificate> entries;
    // The integrity digest fails for nearly every input: the structure is still read in full first.
    if (tsq::parseJceks(bytes, "mt862", &entries) != tsq::JceksStatus::Ok) return 0;
    std::vector<unsigned char> again;
    if (!tsq::encodeJceks(entries, "mt862", &again)) return 0;
    std::vector<tsq::TrustedCertificate> reread;
    if (tsq::parseJceks(again, "mt862", &reread) != tsq::JceksStatus::Ok || reread.size() != entries.size()) std::abort();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (reread[i].alias != entries[i].alias || reread[i].der != entries[i].der) std::abort();
    }
    return 0;
}
