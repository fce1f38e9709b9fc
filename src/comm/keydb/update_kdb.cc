// hlxCO_UpdateSSLKdbFile and hlxCO_UpdateSSLKdb: the keys of other key-database files merged into
// the client's key database.
//
// The merge never changes the client database in place: its keys are merged into a private copy
// beside it (a unique name, 0600, created exclusively and never through a link), which replaces the
// client database only when the import succeeded; a failure leaves every key where it was. The
// ".backup" copy is made first, also 0600 and never through a link.
#include <cstdio>
#include <string>
#include <vector>

#include "comm/keydb/key_db_password.h"
#include "comm/keydb/key_mgmt_library.h"
#include "comm/keydb/update_kdb.h"
#include "config/installed_components.h"
#include "config/toolkit_install.h"
#include "os/console.h"
#include "os/file_search.h"
#include "os/private_files.h"
#include "platform/return_codes.h"
#include "platform/wiped_bytes.h"
#include "service/api_text_forms.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/ssl_toolkit_info.h"

namespace {

using hlx::os::ui::Hwnd;

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The password of the given file: the default when it opens the file, else the client's when that
// differs and opens it; else the code of the last test.
uint32_t sourcePassword(const KeyMgmtLibrary& km, const char* file, const PiString& clientPassword,
                        PiString& password) {
    uint32_t rc = 0;
    if (hlx::config::defaultKeyDbPassword(password) && km.passwordOpens(file, password.c_str(), &rc)) return 0;
    const bool differs = password != clientPassword;
    hlx::platform::wipeText(password);
    password = PiString();
    if (differs && km.passwordOpens(file, clientPassword.c_str(), &rc)) {
        password = clientPassword;
        return 0;
    }
    return rc != 0 ? rc : 20016;
}

// Steps on the working copy: the client's labels that the file holds too are deleted, then the
// file's keys imported.
uint32_t mergeInto(const KeyMgmtLibrary& km, const std::string& work, const PiString& clientPassword,
                   const char* file) {
    KeyDbHandle client(km);
    if (uint32_t rc = client.open(work.c_str(), clientPassword.c_str())) return rc;
    KeyDbLabelList clientLabels(km, client.get());
    if (clientLabels.rc() != 0) return clientLabels.rc();
    PiString password;
    uint32_t rc = sourcePassword(km, file, clientPassword, password);
    if (rc == 0) {
        KeyDbHandle source(km);
        rc = source.open(file, password.c_str());
        if (rc == 0) {
            KeyDbLabelList sourceLabels(km, source.get());
            rc = sourceLabels.rc();
            if (rc == 0) {
                const std::vector<PiString> theirs = sourceLabels.toVector();
                for (const PiString& label : clientLabels.toVector()) {
                    for (const PiString& other : theirs) {
                        if (label == other) {
                            TSQtoRC(km.deleteKey(client.get(), label.c_str()), "tsqDelKey");
                            break;
                        }
                    }
                }
                rc = TSQtoRC(km.importKeysEx(client.get(), file, password.c_str(), sourceLabels.list(), 0),
                             "tsqImportKeys");
            }
        }
    }
    hlx::platform::wipeText(password);
    return rc;
}

uint32_t updateFile(Hwnd window, const char16_t* fileW, uint8_t prompting) {
    if (fileW == nullptr) return hlx::rc::kNullPointer;
    if (!hlx::config::componentInstalled(hlx::config::kSecureSocketsLayer)) return 0;
    const std::string file(PiWString(fileW).toNarrow());
    if (dTraceCommAPI.isActive()) {
        dTraceCommAPI << "hlxCO_UpdateSSLKdbFile processing file " << file.c_str()
                      << ", prompting=" << static_cast<uint32_t>(prompting) << std::endl;
    }
    char16_t clientW[hlx::transport::kKeyDatabaseChars] = {};
    if (uint32_t rc = hlxCO_GetSSLKeyDatabaseW(clientW, nullptr, nullptr)) return rc;
    const std::string client(PiWString(clientW).toNarrow());
    if (uint32_t rc = hlx::os::copyFilePrivate(client, client + ".backup")) {
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "create temp c key ssl db failed rc=" << rc << std::endl;
        return rc;
    }
    KeyMgmtLibrary km;
    if (uint32_t rc = loadKeyMgmt(km)) return rc;
    PiString password;
    uint32_t rc = findKeyDbPassword(km, client.c_str(), window, prompting != 0, password);
    if (rc == 0) {
        std::string work;
        rc = hlx::os::copyToUniqueFile(client, directoryOf(client), "." + nameOf(client) + ".", ".merge", &work);
        if (rc != 0) {
            if (dTraceCommAPI.isActive()) dTraceCommAPI << "create temp c key ssl db failed rc=" << rc << std::endl;
        } else {
            rc = mergeInto(km, work, password, file.c_str());
            if (rc == 0) rc = hlx::os::replaceFileWith(work, client);
            if (rc != 0) hlx::os::removeFile(work);
        }
    }
    hlx::platform::wipeText(password);
    return rc;
}

uint32_t updateAll(Hwnd window, const char16_t* pathW, uint32_t prompting) {
    if (pathW == nullptr) return hlx::rc::kNullPointer;
    PiWString path(pathW);
    path.trim();
    std::vector<PiWString> files;
    hlx::os::FileFind search;
    hlx::os::FindData found;
    const std::string narrow(path.toNarrow());
    if (search.first(narrow + "/*.kdb", &found) == 0) {
        do {
            files.push_back(PiString(narrow + "/" + found.fileName).toWide());
        } while (search.next(&found) == 0);
    }
    search.close();
    if (files.empty()) files.push_back(path);
    uint32_t largest = 0;
    for (const PiWString& file : files) {
        const uint32_t rc = hlxCO_UpdateSSLKdbFile(window, file.c_str(), prompting != 0 ? 1 : 0);
        const std::string oem = ansiToOem(std::string(file.toNarrow()).c_str());
        char line[300 + 64] = {};
        std::snprintf(line, sizeof(line), "%supdateSSLKdbFile( '%s' )=%u\n", rc != 0 ? "***" : "",
                      oem.substr(0, 300).c_str(), rc);
        hlx::os::writeStandardOutput(line);
        if (rc > largest) largest = rc;
    }
    return largest;
}

}  // namespace

uint32_t hlxCO_UpdateSSLKdbFile(Hwnd window, const char16_t* file, uint8_t prompting) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_UpdateSSLKdbFile");
    return traced(frame, [&] { return updateFile(window, file, prompting); });
}

extern "C" uint32_t hlxCO_UpdateSSLKdb(uint32_t window, const char16_t* path, uint32_t prompting) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_UpdateSSLKdb");
    return traced(frame, [&] { return updateAll(window, path, prompting); });
}
