/*
 * Prepares the client side's trust for secure connections. makeClientKeyDatabase looks up the
 * key-management functions at run time, creates a database, stores the authorities, closes it,
 * writes the stash file and finally names the database in the secure-sockets settings. Each step
 * runs only if the one before succeeded. derOfPemFile converts a PEM certificate into the DER
 * bytes that the authorities list takes.
 */
#include "support/secure_client.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include "os/module.h"
#include "os/toolkit/tsq_toolkit.h"
#include "support/key_management.h"
#include "transport/pi_co_ssl_cfg.h"

namespace hlx::test {

namespace {

// A test password of the key databases made here (the stash file holds the database's key).
constexpr char kKeyDatabasePassword[] = "Kdb-pass-4711";

}  // namespace

bool makeClientKeyDatabase(const std::string& kdb, const std::vector<std::vector<unsigned char>>& authorities,
                           std::string* why) {
    // Keeps the library loaded until the function returns; the function pointers taken from it
    // below are valid only that long.
    KeyManagement km;
    // decltype takes the signature from the toolkit header without evaluating its operand, so the
    // call is type-checked although the function itself is found by name at run time.
    auto create = km.entry<decltype(&::TSQKM_CreateKeyDb)>("TSQKM_CreateKeyDb");
    auto store = km.entry<decltype(&::TSQKM_StoreCACert)>("TSQKM_StoreCACert");
    auto close = km.entry<decltype(&::TSQKM_CloseKeyDb)>("TSQKM_CloseKeyDb");
    auto stash = km.entry<decltype(&::TSQKM_StashKeyDbPwd)>("TSQKM_StashKeyDbPwd");
    if (create == nullptr || store == nullptr || close == nullptr || stash == nullptr) {
        *why = "the key-management library " HLX_TOOLKIT_DIR "/libtsq7km.so is missing";
        return false;
    }
    tsq_handle db = 0;
    if (int32_t rc = create(kdb.c_str(), kKeyDatabasePassword, 0, &db); rc != 0) {
        *why = "TSQKM_CreateKeyDb gave " + std::to_string(rc);
        return false;
    }
    int n = 0;
    for (const std::vector<unsigned char>& der : authorities) {
        // Labels are numbered by position from 1, so each certificate gets a distinct one:
        // "Authority 1", "Authority 2".
        const std::string label = "Authority " + std::to_string(++n);
        if (int32_t rc = store(db, der.data(), static_cast<int32_t>(der.size()), label.c_str()); rc != 0) {
            // The handle is released on this path too, before the early return.
            close(db);
            *why = "TSQKM_StoreCACert gave " + std::to_string(rc);
            return false;
        }
    }
    // The stash step below works from the file path and password, not from this handle, so the
    // database is closed first.
    close(db);
    if (int32_t rc = stash(kdb.c_str(), kKeyDatabasePassword); rc != 0) {
        *why = "TSQKM_StashKeyDbPwd gave " + std::to_string(rc);
        return false;
    }
    PiCoSslCfg config;
    // The default database is switched off before the name is set; if the first call fails, the
    // second is not made.
    if (config.setUseDefaultKeyDatabaseOff() != 0 || config.setKeyDatabaseName(PiString(kdb)) != 0) {
        *why = "the secure-sockets settings refused the key database";
        return false;
    }
    return true;
}

std::vector<unsigned char> derOfPemFile(const std::string& path) {
    std::vector<unsigned char> der;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return der;
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (cert == nullptr) return der;
    // With a null pointer i2d_X509 allocates the buffer itself, which is why it is released with
    // OPENSSL_free after the copy. On failure n is not positive and the result stays empty.
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert, &out);
    if (n > 0) der.assign(out, out + n);
    OPENSSL_free(out);
    X509_free(cert);
    return der;
}

}  // namespace hlx::test
