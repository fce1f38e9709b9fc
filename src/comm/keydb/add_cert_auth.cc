// hlxCO_AddSSLCertAuthW and hlxCO_AddSSLCertAuth: a certificate authority added to the client's key
// database with the cached key-database password (never asked for here).
#include <cstring>
#include <string>

#include "comm/keydb/ca_label.h"
#include "comm/keydb/certificate_form.h"
#include "comm/keydb/key_mgmt_library.h"
#include "platform/return_codes.h"
#include "platform/wiped_bytes.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/pi_co_ssl_cfg.h"
#include "transport/ssl_toolkit_info.h"

namespace {

// Handed to TSQtoRC when no cached password is found, so this case yields its return code the same
// way as a failing toolkit call.
constexpr int32_t kNoPassword = 16;

// Each step runs only if the one before gave 0. The database path and the cached password come
// first, since either can end the call before the key library is loaded. Once the password is held
// there is no early return: every later failure falls through to the wipe at the end.
uint32_t addCertAuth(const char16_t* name, const uint8_t* certificate, uint32_t length) {
    if (name == nullptr || certificate == nullptr) return hlx::rc::kNullPointer;
    char file[hlx::transport::kKeyDatabaseChars] = {};
    if (uint32_t rc = hlxCO_GetSSLKeyDatabaseA(file, nullptr, nullptr)) return rc;
    PiString password;
    PiCoSslCfg config;
    if (!config.getCachedKeyDbPassword(password)) return TSQtoRC(kNoPassword, "getkdbpwd");
    KeyMgmtLibrary km;
    uint32_t rc = loadKeyMgmt(km);
    if (rc == 0) {
        // Built from km and declared after it, so it is destroyed first, while the library object
        // still exists.
        KeyDbHandle db(km);
        rc = db.open(file, password.c_str());
        if (rc == 0) {
            // Both start as the caller's bytes, which are stored as they are unless the PEM branch
            // replaces the pointer and the length together.
            const uint8_t* data = certificate;
            int32_t size = static_cast<int32_t>(length);
            unsigned char* decoded = nullptr;
            std::string base64;
            if (pemCertificateBody(certificate, length, &base64)) {
                if (dTraceCommAPI.isActive()) dTraceCommAPI << "Detected base64, converting" << std::endl;
                rc = TSQtoRC(km.base64DecodeBufToBuf(base64.c_str(), static_cast<int32_t>(base64.size()), &decoded,
                                                     &size),
                             "caLen");
                // After a failed decode this may be null, but rc is then nonzero and the store
                // call is skipped.
                data = decoded;
            }
            if (rc == 0) {
                const PiString label = makeCALabelA(PiWString(name).toNarrow());
                rc = TSQtoRC(km.storeCACert(db.get(), data, size, label.c_str()), "tsqStoreCA");
            }
            // The decoded buffer is given back through the library's own free, and only after the
            // store call has read it.
            if (decoded != nullptr) km.free(decoded);
        }
    }
    hlx::platform::wipeText(password);
    return rc;
}

}  // namespace

extern "C" {

uint32_t hlxCO_AddSSLCertAuthW(const char16_t* name, const uint8_t* certificate, uint32_t length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_AddSSLCertAuthW");
    return traced(frame, [&] { return addCertAuth(name, certificate, length); });
}

// The name is checked before it is converted to wide; the certificate pointer is left to the wide
// form, whose own call frame nests inside this one.
uint32_t hlxCO_AddSSLCertAuth(const char* name, const uint8_t* certificate, uint32_t length) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_AddSSLCertAuth");
    return traced(frame, [&]() -> uint32_t {
        if (name == nullptr) return hlx::rc::kNullPointer;
        const PiWString wide = PiString(name).toWide();
        return hlxCO_AddSSLCertAuthW(wide.c_str(), certificate, length);
    });
}

}  // extern "C"
