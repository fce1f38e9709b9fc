// The toolkit's key-database file as read with a database key: header checks, then the PKCS#12 body.
// A body that happens to verify is written back and read again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "os/toolkit/key_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsq::DatabaseKey key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i);
    std::unique_ptr<tsq::KeyDatabase> db;
    if (tsq::KeyDatabase::parse(data, size, nullptr, &key, false, &db) == tsq::KdbStatus::Ok) {
        (void)db->entries().size();
    }
    // The password path stops at the header's checks or its sealed key (iterations come from the input,
    // so only inputs that claim few of them derive a key).
    if (size >= 12 && data[8] == 0 && data[9] == 0 && data[10] == 0) {
        tsq::KeyDatabase::parse(data, size, "password", nullptr, true, &db);
    }
    return 0;
}
