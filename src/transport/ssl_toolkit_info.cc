/*
 * Answers queries about the installed security toolkit: its paths, library names, version, key
 * database and Java stores. Templates over the character type do the shared work, reading toolkit
 * values from the registry in narrow or wide form. The plain exports return that text directly,
 * most A exports convert the plain result from OEM to ANSI, and most W exports use the wide
 * template. The key database runs the other way, with the A form built on the W form, and the Java
 * query starts from the key database path.
 */
#include "transport/ssl_toolkit_info.h"

#include <cstring>
#include <string>

#include "config/installed_components.h"
#include "config/toolkit_install.h"
#include "os/registry.h"
#include "platform/pi_string.h"
#include "platform/return_codes.h"
#include "platform/wiped_bytes.h"
#include "service/api_text_forms.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/pi_co_ssl_cfg.h"
#include "transport/transport_codes.h"

namespace hlx::transport {

namespace {

using hlx::rc::kNullPointer;

bool sslInstalled() { return hlx::config::componentInstalled(hlx::config::kSecureSocketsLayer); }

// Reads the toolkit's value `name` into the buffer of `capacity` units; 8403 when the key or the
// value is missing, is not a string or does not fit with its terminator.
template <class Char>
uint32_t readToolkitValue(const char* name, Char* buffer, uint32_t capacity) {
    hlx::os::HKEY key = 0;
    if (hlx::os::regOpenKeyExA(hlx::os::kHkeyLocalMachine, hlx::config::kToolkitKey, 0, hlx::os::reg::kRead,
                               &key) != 0) {
        return kSslNotInstalled;
    }
    // The registry counts in bytes, so the capacity is scaled by the unit size here and the
    // returned size is divided by it below.
    uint32_t size = capacity * sizeof(Char);
    uint32_t type = 0;
    uint32_t rc = 0;
    if constexpr (sizeof(Char) == 1) {
        rc = hlx::os::regQueryValueExA(key, name, &type, reinterpret_cast<uint8_t*>(buffer), &size);
    } else {
        // Widens the name one character at a time, which is right only for ASCII value names.
        const std::u16string wideName(name, name + std::strlen(name));
        rc = hlx::os::regQueryValueExW(key, wideName.c_str(), &type, reinterpret_cast<uint8_t*>(buffer), &size);
    }
    // The key is closed before the result is judged, so the error returns below do not leak it.
    hlx::os::regCloseKey(key);
    if (rc != 0 || type != hlx::os::reg::kSz) return kSslNotInstalled;
    const uint32_t units = size / sizeof(Char);
    // A registry string may be stored without its terminator. With a capacity of 10, 9
    // unterminated units get a zero at index 9, while 10 have no room and are refused. An empty
    // value skips this test, which would index before the buffer, and ends as an empty text.
    if (units > 0 && buffer[units - 1] == 0) return 0;
    if (units >= capacity) return kSslNotInstalled;  // no room for the terminator
    buffer[units] = 0;
    return 0;
}

// Copies up to and including the terminator and skips a null output, which lets callers leave out
// results they don't want. There is no bound here, so the length must be settled beforehand.
template <class Char>
void copyUnits(const Char* text, Char* out) {
    if (out == nullptr) return;
    size_t i = 0;
    for (; text[i] != 0; ++i) out[i] = text[i];
    out[i] = 0;
}

template <class Char>
void clearOutput(Char* out) {
    if (out != nullptr) out[0] = 0;
}

// The installation check comes before the null check, so a null path still yields kSslNotInstalled
// when the component is absent.
template <class Char>
uint32_t installPath(Char* path) {
    if (!sslInstalled()) return kSslNotInstalled;
    if (path == nullptr) return kNullPointer;
    return readToolkitValue("InstallPath", path, kInstallPathChars);
}

// Each output is optional. Both directories receive the same LibPath value, and the names are
// constants that are written even when reading the directory failed; the result then still carries
// that failure.
template <class Char>
uint32_t libraryInfo(Char* sslDirectory, Char* sslName, Char* kmDirectory, Char* kmName) {
    if (!sslInstalled()) return kSslNotInstalled;
    uint32_t rc = 0;
    // The registry is read only when a directory is wanted, so a call for names alone cannot fail
    // on LibPath.
    if (sslDirectory != nullptr || kmDirectory != nullptr) {
        Char directory[kLibraryDirectoryChars] = {};
        rc = readToolkitValue("LibPath", directory, kLibraryDirectoryChars);
        if (rc == 0) {
            copyUnits<Char>(directory, sslDirectory);
            copyUnits<Char>(directory, kmDirectory);
        }
    }
    const std::string ssl = kSecureSocketLibrary;
    const std::string km = kKeyManagementLibrary;
    // The iterator constructor widens each character for the char16_t form; the temporary string
    // lasts until the copy is finished.
    copyUnits<Char>(std::basic_string<Char>(ssl.begin(), ssl.end()).c_str(), sslName);
    copyUnits<Char>(std::basic_string<Char>(km.begin(), km.end()).c_str(), kmName);
    return rc;
}

// Appends the program name to BinPath in the caller's buffer. kBinPathChars limits the registry
// value alone, so the buffer must also have room for the appended name.
template <class Char>
uint32_t keyMgmtProgram(Char* path) {
    if (!sslInstalled()) return kSslNotInstalled;
    if (path == nullptr) return kNullPointer;
    const uint32_t rc = readToolkitValue("BinPath", path, kBinPathChars);
    if (rc != 0) return rc;
    size_t end = 0;
    while (path[end] != 0) ++end;
    // Starts on the old terminator and overwrites it, so a new one has to be written after the
    // loop.
    for (const char* c = kKeyManagementProgram; *c != '\0'; ++c) path[end++] = static_cast<Char>(*c);
    path[end] = 0;
    return 0;
}

// The A form of a plain call: each non-null output from the OEM into the ANSI code page, in place,
// after the plain form succeeded; the first failing conversion's code.
uint32_t oemOutputsToAnsi(uint32_t rc, std::initializer_list<char*> outputs) {
    // After a failure the outputs are not converted, and the original code is passed on.
    if (rc != 0) return rc;
    for (char* output : outputs) {
        if (output == nullptr) continue;
        if (uint32_t converted = NlTrnOemToChar(output, output, nullptr)) return converted;
    }
    return 0;
}

// Copies the wide text into a 260-character output; false when it does not fit.
bool fits(const PiWString& text) { return text.size() < kKeyDatabaseChars; }

}  // namespace

}  // namespace hlx::transport

using namespace hlx::transport;
using hlx::service::CallFrameRc;

extern "C" {

int32_t hlxCO_IsSSLInstalled() { return sslInstalled() ? 1 : 0; }

// Unlike the plain query, this reports absence as an error code as well as through the output,
// which is 0 in that case.
uint32_t hlxCO_IsSSLInstalledEx(uint32_t* installed) {
    if (installed == nullptr) return hlx::rc::kNullPointer;
    *installed = 0;
    if (!sslInstalled()) return kSslNotInstalled;
    *installed = 1;
    return 0;
}

uint32_t hlxCO_GetSSLInstallPath(char* path) { return installPath(path); }

uint32_t hlxCO_GetSSLInstallPathA(char* path) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLInstallPathA");
    // The plain call is an argument, so it has filled the buffer before the conversion starts.
    return traced(frame, [&] { return oemOutputsToAnsi(hlxCO_GetSSLInstallPath(path), {path}); });
}

uint32_t hlxCO_GetSSLInstallPathW(char16_t* path) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLInstallPathW");
    // Reads the wide registry value directly, so no code page conversion is involved.
    return traced(frame, [&] { return installPath(path); });
}

uint32_t hlxCO_GetSSLLibraryInfo(char* sslDirectory, char* sslName, char* kmDirectory, char* kmName) {
    return libraryInfo(sslDirectory, sslName, kmDirectory, kmName);
}

uint32_t hlxCO_GetSSLLibraryInfoA(char* sslDirectory, char* sslName, char* kmDirectory, char* kmName) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLLibraryInfoA");
    return traced(frame, [&] {
        return oemOutputsToAnsi(hlxCO_GetSSLLibraryInfo(sslDirectory, sslName, kmDirectory, kmName),
                                {sslDirectory, sslName, kmDirectory, kmName});
    });
}

uint32_t hlxCO_GetSSLLibraryInfoW(char16_t* sslDirectory, char16_t* sslName, char16_t* kmDirectory,
                                  char16_t* kmName) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLLibraryInfoW");
    return traced(frame, [&] { return libraryInfo(sslDirectory, sslName, kmDirectory, kmName); });
}

uint32_t hlxCO_GetSSLKeyMgmtPgm(char* path) { return keyMgmtProgram(path); }

uint32_t hlxCO_GetSSLKeyMgmtPgmA(char* path) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLKeyMgmtPgmA");
    return traced(frame, [&] { return oemOutputsToAnsi(hlxCO_GetSSLKeyMgmtPgm(path), {path}); });
}

uint32_t hlxCO_GetSSLKeyMgmtPgmW(char16_t* path) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLKeyMgmtPgmW");
    return traced(frame, [&] { return keyMgmtProgram(path); });
}

uint32_t hlxCO_GetSSLVersionInfo(char* version) {
    if (!sslInstalled()) return kSslNotInstalled;
    if (version == nullptr) return hlx::rc::kNullPointer;
    return readToolkitValue("Version", version, kVersionChars);
}

uint32_t hlxCO_GetSSLVersionInfoA(char* version) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLVersionInfoA");
    return traced(frame, [&] { return oemOutputsToAnsi(hlxCO_GetSSLVersionInfo(version), {version}); });
}

// Borrows the caller's wide buffer for the narrow text and then widens it in place. The buffer
// must therefore offer kVersionWideBytes bytes. A null version is caught by the narrow call before
// the conversion.
uint32_t hlxCO_GetSSLVersionInfoW(char16_t* version) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLVersionInfoW");
    return traced(frame, [&]() -> uint32_t {
        char* narrow = reinterpret_cast<char*>(version);
        if (uint32_t rc = hlxCO_GetSSLVersionInfo(narrow)) return rc;
        uint32_t length = 0;
        return convertAnsiToWideInPlace(narrow, kVersionWideBytes, &length, nullptr);
    });
}

// Clears the outputs before the first check, so a failing call leaves empty texts rather than old
// contents. The second output is never filled and stays empty on success too.
uint32_t hlxCO_GetSSLKeyDatabaseW(char16_t* keyDatabase, char16_t* second, char16_t* stashFile) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLKeyDatabaseW");
    return traced(frame, [&]() -> uint32_t {
        clearOutput(keyDatabase);
        clearOutput(second);
        clearOutput(stashFile);
        if (!sslInstalled()) return kSslNotInstalled;
        PiWString database;
        PiWString stash;
        PiCoSslCfg config;
        config.getKeyDatabaseFilesW(database, stash);
        // Both texts are measured before either is copied, so a stash path that is too long does
        // not leave a database path behind.
        if (!fits(database) || !fits(stash)) return kSslNotInstalled;
        copyUnits(database.c_str(), keyDatabase);
        copyUnits(stash.c_str(), stashFile);
        return 0;
    });
}

uint32_t hlxCO_GetSSLKeyDatabaseA(char* keyDatabase, char* second, char* stashFile) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLKeyDatabaseA");
    return traced(frame, [&]() -> uint32_t {
        char16_t wide[3][kKeyDatabaseChars] = {};
        // The code is held back until the loop below has cleared the caller's outputs; after a
        // failure the wide texts are empty.
        const uint32_t rc = hlxCO_GetSSLKeyDatabaseW(wide[0], wide[1], wide[2]);
        char* outputs[3] = {keyDatabase, second, stashFile};
        std::string narrow[3];
        for (int i = 0; i < 3; ++i) {
            clearOutput(outputs[i]);
            if (outputs[i] != nullptr) narrow[i] = std::string(PiWString(wide[i]).toNarrow());
            // The size is tested again after conversion, since a character can take more bytes in
            // narrow form than it had wide units.
            if (narrow[i].size() >= kKeyDatabaseChars) return kSslNotInstalled;
        }
        if (rc != 0) return rc;
        // Copying waits until the texts have passed the size test, so no output is filled when a
        // later one is too long.
        for (int i = 0; i < 3; ++i) copyUnits(narrow[i].c_str(), outputs[i]);
        return 0;
    });
}

// Derives both Java store paths from the directory of the key database, and gives both stores the
// same type and password.
uint32_t hlxCO_GetSSLJavaInfoW(char16_t* trustStore, char16_t* trustType, char16_t* trustPassword,
                               char16_t* keyStore, char16_t* keyType, char16_t* keyPassword) {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_GetSSLJavaInfoW");
    return traced(frame, [&]() -> uint32_t {
        for (char16_t* output : {trustStore, trustType, trustPassword, keyStore, keyType, keyPassword}) {
            clearOutput(output);
        }
        if (!sslInstalled()) return kSslNotInstalled;
        char16_t database[kKeyDatabaseChars] = {};
        // Only the database path is needed here; the null arguments are skipped by the callee.
        if (uint32_t rc = hlxCO_GetSSLKeyDatabaseW(database, nullptr, nullptr)) return rc;
        PiWString directory(database);
        const size_t slash = directory.rfind(u'/');
        // Cuts the path before its last slash: /a/b/key.kdb becomes /a/b, and the store names are
        // joined on without a separator being added. A path with no slash leaves an empty
        // directory.
        directory.resize(slash == PiWString::npos ? 0 : slash);
        const PiWString trust = directory + kJavaTrustStoreName;
        const PiWString key = directory + kJavaKeyStoreName;
        if (!fits(trust) || !fits(key)) return kSslNotInstalled;
        copyUnits(trust.c_str(), trustStore);
        copyUnits(key.c_str(), keyStore);
        copyUnits(kJavaStoreType, trustType);
        copyUnits(kJavaStoreType, keyType);
        PiString password;
        // Without a default password the two password outputs stay empty and the call still
        // succeeds.
        if (hlx::config::defaultKeyDbPassword(password)) {
            PiWString wide = password.toWide();
            copyUnits(wide.c_str(), trustPassword);
            copyUnits(wide.c_str(), keyPassword);
            // The local copies are wiped before their memory is released; the copies in the
            // caller's buffers remain for the caller to clear.
            hlx::platform::wipeText(wide);
        }
        hlx::platform::wipeText(password);
        return 0;
    });
}

// Sets up no ciphers: it opens its call frame and reports success.
uint32_t hlxCO_SetupSSLCiphers() {
    CallFrameRc frame(dTraceCommAPI, "hlxCO_SetupSSLCiphers");
    return traced(frame, [] { return 0u; });
}

}  // extern "C"
