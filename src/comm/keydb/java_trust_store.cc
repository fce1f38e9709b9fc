// hlxCO_UpdateSSLJava, hlxCO_AddSSLCertAuthJavaW and hlxCO_AddSSLCertAuthJava: the Java programs'
// trust store kept in step with the client key database through the toolkit's command tool, whose
// runs are logged in "keyringdb.txt" of the trace folder.
//
// The rebuild works on a private copy of the key database (a unique ".kdb" name beside the trust
// store, 0600, created exclusively), from which every key holding a private key is deleted before
// the tool converts it; the tool's ".jck" output replaces the trust store by a rename only when the
// tool succeeded, so a failed rebuild leaves the old store in place. The copy and the tool's output
// are removed on every path. An added authority's certificate goes to a file of a unique name in the
// common writable path (0600, created exclusively), removed after the run.
//
// The Java store password is the default key-database password setting; without it neither call
// runs the tool (8403). It reaches the tool on its standard input, never its arguments, the log or
// the trace.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "comm/keydb/ca_label.h"
#include "comm/keydb/java_tool_commands.h"
#include "comm/keydb/key_db_password.h"
#include "comm/keydb/key_mgmt_library.h"
#include "comm/keydb/process_with_logging.h"
#include "config/installed_components.h"
#include "config/toolkit_install.h"
#include "config/product_config.h"
#include "config/product_paths.h"
#include "hlx/hlxco.h"
#include "os/file.h"
#include "os/win_errors.h"
#include "os/private_files.h"
#include "os/toolkit/jceks_store.h"
#include "platform/return_codes.h"
#include "platform/wiped_bytes.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/pi_co_ssl_cfg.h"
#include "transport/ssl_toolkit_info.h"
#include "transport/transport_codes.h"

namespace {

using hlx::transport::kSslNotInstalled;

constexpr uint32_t kToolFailed = 8412;
constexpr uint32_t kForce = 1;
constexpr uint32_t kPathChars = 1024;
constexpr char16_t kLogName[] = u"/keyringdb.txt";

std::string narrow(const std::u16string& text) { return hlx::os::pathFromWide(text); }

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string stemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The Java trust store, its type and password (hlxCO_GetSSLJavaInfoW); wiped when it ends.
struct JavaStore {
    char16_t store[hlx::transport::kKeyDatabaseChars] = {};
    char16_t type[hlx::transport::kKeyDatabaseChars] = {};
    char16_t password[hlx::transport::kKeyDatabaseChars] = {};

    JavaStore() = default;
    JavaStore(const JavaStore&) = delete;
    JavaStore& operator=(const JavaStore&) = delete;
    ~JavaStore() { hlx::platform::wipe(password, sizeof(password)); }

    // 0 with a password; 8403 when none is set, else the information call's code.
    uint32_t read() {
        if (uint32_t rc = hlxCO_GetSSLJavaInfoW(store, type, password, nullptr, nullptr, nullptr)) return rc;
        return password[0] == 0 ? kSslNotInstalled : 0;
    }
    std::string path() const { return narrow(store); }
};

// The directories of a tool run, the common writable path (its working directory) and the log.
struct ToolRun {
    hlx::comm::JavaToolDirectories directories;
    std::u16string workingDirectory;
    std::u16string log;

    uint32_t gather() {
        char16_t toolkit[kPathChars] = {};
        if (uint32_t rc = hlxCO_GetSSLInstallPathW(toolkit)) return rc;
        directories.toolkitInstall = toolkit;
        directories.clientInstall = theProductConfig.getInstallPathW().c_str();
        // The common writable path, or the user's own one where that cannot be had; never the
        // process's current directory.
        char16_t common[kPathChars] = {};
        getCommonWritablePathW(common, nullptr);
        if (common[0] == u'\0') getUserWritablePathW(common, nullptr, 0);
        if (common[0] == u'\0') return hlx::os::err::kPathNotFound;
        workingDirectory = common;
        log = std::u16string(theProductConfig.getTraceFolderW().c_str()) + kLogName;
        return 0;
    }
    // The tool's result as the calls give it: 0, or 8412 for anything else.
    uint32_t run(const ::ToolCommand& command) const {
        return hlxCO_CreateProcessWithLogging(command, workingDirectory.c_str(), log.c_str()) == 0 ? 0 : kToolFailed;
    }
};

// Files removed when the run ends, whatever its path.
class RemovedAtEnd {
public:
    RemovedAtEnd() = default;
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    ~RemovedAtEnd() {
        for (const std::string& file : files_) hlx::os::removeFile(file);
    }
    void add(const std::string& file) { files_.push_back(file); }

private:
    std::vector<std::string> files_;
};

// Deletes every key of the copy that holds a private key; what remains are certificates.
uint32_t keepCertificatesOnly(const KeyMgmtLibrary& km, const std::string& copy, const PiString& password) {
    KeyDbHandle db(km);
    if (uint32_t rc = db.open(copy.c_str(), password.c_str())) return rc;
    KeyDbLabelList labels(km, db.get());
    if (labels.rc() != 0) return labels.rc();
    for (const PiString& label : labels.toVector()) {
        unsigned char present = 0;
        if (TSQtoRC(km.isPrivateKeyPresent(db.get(), label.c_str(), &present), "tsqHasPrivteKey") == 0 &&
            present != 0) {
            TSQtoRC(km.deleteKey(db.get(), label.c_str()), "tsqDelKey");
        }
    }
    return db.close();
}

// Steps 6 to 9 of a rebuild on the copy: the private keys gone, the Java store password set.
uint32_t prepareCopy(hlx::os::ui::Hwnd window, const std::string& copy, const PiString& javaPassword) {
    KeyMgmtLibrary km;
    if (uint32_t rc = loadKeyMgmt(km)) return rc;
    PiString password;
    uint32_t rc = findKeyDbPassword(km, copy.c_str(), window, true, password);
    if (rc == 0) rc = keepCertificatesOnly(km, copy, password);
    if (rc == 0 && password != javaPassword) {
        rc = TSQtoRC(km.changeKeyDbPwd(copy.c_str(), password.c_str(), javaPassword.c_str(), 0), "tsqChgPwd");
    }
    hlx::platform::wipeText(password);
    return rc;
}

uint32_t updateJava(hlx::os::ui::Hwnd window, uint32_t flags) {
    if (hlxCO_IsSSLInstalled() == 0) return 0;
    JavaStore java;
    if (uint32_t rc = java.read()) return rc;
    const std::string store = java.path();
    if ((flags & kForce) == 0) {
        PiCoSslCfg config;
        if (config.getUpdateSSLJava() == 0 && exists(store)) {
            if (dTraceCommAPI.isActive()) {
                dTraceCommAPI << "Java SSL trust database already exists and no forced update required" << std::endl;
            }
            return 0;
        }
    }
    char16_t databaseW[hlx::transport::kKeyDatabaseChars] = {};
    if (uint32_t rc = hlxCO_GetSSLKeyDatabaseW(databaseW, nullptr, nullptr)) return rc;
    RemovedAtEnd removed;
    std::string copy;
    if (uint32_t rc = hlx::os::copyToUniqueFile(narrow(databaseW), directoryOf(store), "." + stemOf(store) + ".",
                                                ".kdb", &copy)) {
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "create temp c key ssl db failed rc=" << rc << std::endl;
        return rc;
    }
    const std::string converted = tsq::convertedStorePathFor(copy);
    removed.add(copy);
    removed.add(converted);
    if (exists(store)) {
        if (uint32_t rc = hlx::os::copyFilePrivate(store, store + ".backup")) {
            if (dTraceCommAPI.isActive()) dTraceCommAPI << "create java backup failed rc=" << rc << std::endl;
        }
    }
    PiString javaPassword(narrow(java.password));
    uint32_t rc = prepareCopy(window, copy, javaPassword);
    hlx::platform::wipeText(javaPassword);
    if (rc != 0) return rc;
    ToolRun run;
    if ((rc = run.gather()) != 0) return rc;
    ::ToolCommand command =
        hlx::comm::conversionCommand(run.directories, hlx::os::wideFromPath(copy), java.password, java.type);
    rc = run.run(command);
    hlx::platform::wipeText(command.input);
    if (rc == 0) rc = hlx::os::replaceFileWith(converted, store);
    return rc;
}

uint32_t addCertAuthJava(const char16_t* name, const uint8_t* certificate, uint32_t length) {
    if (hlxCO_IsSSLInstalled() == 0 || !hlx::config::componentInstalled(hlx::config::kSecureSocketsRuntime)) {
        return kSslNotInstalled;
    }
    JavaStore java;
    if (uint32_t rc = java.read()) return rc;
    if (!exists(java.path())) {
        if (uint32_t rc = hlxCO_UpdateSSLJava(0, kForce, 0)) return rc;
    }
    ToolRun run;
    if (uint32_t rc = run.gather()) return rc;
    RemovedAtEnd removed;
    hlx::comm::CertificateAction action = hlx::comm::listAction();
    if (length != 0) {
        if (name == nullptr || certificate == nullptr) return hlx::rc::kNullPointer;
        std::string file;
        if (uint32_t rc = hlx::os::createUniqueFile(narrow(run.workingDirectory), "ca.", ".der", certificate, length,
                                                    &file)) {
            return rc;
        }
        removed.add(file);
        const PiWString label = makeCALabel(PiWString(name));
        action = hlx::comm::addAction(hlx::os::wideFromPath(file), label.c_str());
    }
    ::ToolCommand command = hlx::comm::certificateCommand(run.directories, action, java.store, java.password);
    const uint32_t rc = run.run(command);
    hlx::platform::wipeText(command.input);
    return rc;
}

}  // namespace

extern "C" {

uint32_t hlxCO_UpdateSSLJava(uint32_t window, uint32_t flags, uint32_t /*unused*/) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_UpdateSSLJava");
    return traced(frame, [&] { return updateJava(window, flags); });
}

uint32_t hlxCO_AddSSLCertAuthJavaW(const char16_t* name, const uint8_t* certificate, uint32_t length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_AddSSLCertAuthJavaW");
    return traced(frame, [&] { return addCertAuthJava(name, certificate, length); });
}

uint32_t hlxCO_AddSSLCertAuthJava(const char* name, const uint8_t* certificate, uint32_t length) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_AddSSLCertAuthJava");
    return traced(frame, [&]() -> uint32_t {
        // A null name reaches the wide form as null: the list (length 0) needs none.
        const PiWString wide = name != nullptr ? PiString(name).toWide() : PiWString();
        return hlxCO_AddSSLCertAuthJavaW(name != nullptr ? wide.c_str() : nullptr, certificate, length);
    });
}

}  // extern "C"
