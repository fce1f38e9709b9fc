/*
 * Writes one environment of the current user to a file, reads it back into the registry, and
 * offers the plain-function calls for that and for bare registry trees. An environment file is a
 * header (magic, version, name, reserved word) followed by a key tree, and PiUiEnvFile handles the
 * header while PiUiKeyTree handles the tree. On import the header must be read first, because it
 * sets the text form and the key path that the tree is then checked against. The ANSI calls
 * convert their arguments to wide text and share the helpers of the wide calls.
 */
#include "config/pi_ui_env_file.h"

#include <atomic>
#include <cstring>

#include "config/pi_ui_key_tree.h"
#include "os/file.h"
#include "os/file_handles.h"
#include "os/last_error.h"
#include "os/process.h"
#include "os/registry.h"
#include "os/registry_names.h"
#include "os/win_errors.h"

namespace err = hlx::os::err;
namespace reg = hlx::os::reg;
using namespace hlx::config::envfile;

namespace {

// The import target of an environment: the tree must be the current user's, with one top-level
// record that is the environment's key (compared as the registry compares names).
class EnvironmentTarget : public RegistryKeyTreeTarget {
public:
    // Keeps a reference, so the PiUiEnvFile that owns the path must outlive this target.
    explicit EnvironmentTarget(const std::u16string& keyPath) : keyPath_(keyPath) {}

    // importTree calls this before it reads a key record, so a wrong root or count is refused
    // while the registry is still untouched. The base call is still needed: it stores the root
    // under which the first key is created.
    uint32_t beginTree(uint32_t root, uint32_t count) override {
        if (root != hlx::os::kHkeyCurrentUser || count != 1) return err::kInvalidData;
        return RegistryKeyTreeTarget::beginTree(root, count);
    }
    // Only the top-level record carries the whole path, as exportSubtree writes it; deeper records
    // hold a name relative to their parent and pass unchecked.
    uint32_t beginKey(uint32_t depth, const std::u16string& name, const std::u16string& keyClass) override {
        if (depth == 0 && hlx::os::registry::fold(name) != hlx::os::registry::fold(keyPath_)) return err::kInvalidData;
        return RegistryKeyTreeTarget::beginKey(depth, name, keyClass);
    }

private:
    const std::u16string& keyPath_;
};

// The null test comes first because a string_view cannot be built from a null pointer.
bool fromAnsi(const char* text, std::u16string* wide) {
    return text != nullptr && ansiToWide(std::string_view(text), wide);
}

// Opens a file for reading and runs `body` on a buffered source over it.
template <typename Body>
uint32_t withReadFile(const std::u16string& fileName, Body body) {
    // The last error is read straight after the failed open, before another call can change it.
    uint32_t handle = hlx::os::createFileW(fileName.c_str(), hlx::os::kFileGenericRead, hlx::os::kOpenExisting);
    if (handle == hlx::os::kInvalidHandleValue) return hlx::os::getLastError();
    HandleSource source(handle, true);
    uint32_t rc = body(source);
    hlx::os::closeHandle(handle);
    return rc;
}

// Gives the temporary file a name that differs between processes and between calls: the first
// export to env.bin by process 1234 goes to env.bin.~1234-0.tmp. It lies in the target's own
// directory, so the final step is a rename there.
uint32_t exportToFile(const std::u16string& environment, const std::u16string& fileName, Form form) {
    static std::atomic<uint32_t> counter{0};
    std::string target = hlx::os::pathFromWide(fileName);
    if (target.empty()) return err::kPathNotFound;
    std::string temporary = target + ".~" + std::to_string(hlx::os::currentProcessId()) + "-" +
                            std::to_string(counter.fetch_add(1)) + ".tmp";
    uint32_t handle = hlx::os::createFile(temporary, hlx::os::kFileGenericWrite, hlx::os::kCreateAlways);
    if (handle == hlx::os::kInvalidHandleValue) return hlx::os::getLastError();
    HandleSink sink(handle);
    uint32_t rc = PiUiEnvFile(environment).exportEnvironment(sink, form);
    // Bytes may still wait in the sink, so the flush has to succeed before the file is closed and
    // takes the target's place.
    if (rc == 0) rc = sink.flush();
    hlx::os::closeHandle(handle);
    if (rc == 0) rc = hlx::os::moveFileReplace(temporary, target);
    // Also reached when the rename itself failed, so no temporary file is left behind in that case
    // either.
    if (rc != 0) hlx::os::deleteFile(temporary);
    return rc;
}

}  // namespace

// keyPath_ is built from environment_, as the parameter has been moved from by then. This relies
// on environment_ being declared before keyPath_ in the class, since members are initialised in
// declaration order.
PiUiEnvFile::PiUiEnvFile(std::u16string environment)
    : environment_(std::move(environment)), keyPath_(std::u16string(kEnvironmentsPath) + environment_) {}

uint32_t PiUiEnvFile::exportEnvironment(ByteSink& sink, Form form) const {
    uint32_t rc = writeHeader(sink, form);
    return rc != 0 ? rc : PiUiKeyTree(hlx::os::kHkeyCurrentUser).exportSubtree(sink, keyPath_, form);
}

// The target is built after readHeader, which replaces this object's name and path with those of
// the file and leaves the source at the first word of the tree.
uint32_t PiUiEnvFile::importEnvironment(ByteSource& source) {
    Form form = Form::kAnsi;
    uint32_t rc = readHeader(source, &form);
    if (rc != 0) return rc;
    EnvironmentTarget target(keyPath_);
    return PiUiKeyTree::importTree(source, form, target);
}

// Reads the header alone; the key tree behind it is not checked.
uint32_t PiUiEnvFile::queryFile(ByteSource& source, std::u16string* name, uint32_t* exists) {
    Form form = Form::kAnsi;
    uint32_t rc = readHeader(source, &form);
    if (rc != 0) return rc;
    *name = environment_;
    hlx::os::HKEY key = 0;
    rc = hlx::os::regOpenKeyExW(hlx::os::kHkeyCurrentUser, keyPath_.c_str(), 0, reg::kRead, &key);
    if (rc == 0) {
        hlx::os::regCloseKey(key);
        *exists = 1;
        return 0;
    }
    // A missing key is an answer, not a failure. Other codes, such as a denied access, are
    // returned and leave *exists unset.
    if (rc == err::kFileNotFound) {
        *exists = 0;
        return 0;
    }
    return rc;
}

// The magic has the same size in both forms, so a reader can fetch it before it knows the form.
// The reserved word goes out as it was last read, or as 0 for an object built from a name.
uint32_t PiUiEnvFile::writeHeader(ByteSink& sink, Form form) const {
    uint32_t rc = sink.write(form == Form::kWide ? kMagicWide : kMagicAnsi, kMagicSize);
    if (rc != 0 || (rc = writeWord(sink, kVersion)) != 0 || (rc = writeText(sink, form, environment_)) != 0) return rc;
    return writeWord(sink, reserved_);
}

uint32_t PiUiEnvFile::readHeader(ByteSource& source, Form* form) {
    char magic[kMagicSize];
    uint32_t version = 0;
    uint32_t rc = source.read(magic, kMagicSize);
    if (rc != 0 || (rc = readWord(source, &version)) != 0) return rc;
    // The magic is a text: what follows its NUL is not looked at.
    if (std::strncmp(magic, kMagicWide, kMagicSize) == 0) {
        *form = Form::kWide;
    } else if (std::strncmp(magic, kMagicAnsi, kMagicSize) == 0) {
        *form = Form::kAnsi;
    } else {
        hlx::os::setLastError(err::kInvalidData);
        return err::kInvalidData;
    }
    if (version != kVersion) {
        hlx::os::setLastError(err::kInvalidData);
        return err::kInvalidData;
    }
    // The name is read only now because its encoding depends on the form found in the magic.
    std::u16string name;
    if ((rc = readText(source, *form, kMaxEnvironmentNameUnits, &name)) != 0) return rc;
    *this = PiUiEnvFile(std::move(name));
    // Must follow the assignment above, which resets reserved_ to 0.
    return readWord(source, &reserved_);
}

uint32_t exportEnvironmentToFileW(const char16_t* environment, const char16_t* fileName) {
    if (environment == nullptr || fileName == nullptr) return err::kInvalidParameter;
    return exportToFile(environment, fileName, Form::kWide);
}

uint32_t exportEnvironmentToFile(const char* environment, const char* fileName) {
    std::u16string wideEnvironment;
    std::u16string wideFileName;
    // A null pointer and a text that cannot be converted give the same code.
    if (!fromAnsi(environment, &wideEnvironment) || !fromAnsi(fileName, &wideFileName)) return err::kInvalidParameter;
    return exportToFile(wideEnvironment, wideFileName, Form::kAnsi);
}

uint32_t importEnvironmentFromFileW(const char16_t* fileName) {
    if (fileName == nullptr) return err::kInvalidParameter;
    return withReadFile(fileName, [](ByteSource& source) { return PiUiEnvFile().importEnvironment(source); });
}

// Differs from the wide call in its argument only: the form comes from the magic, so wide files
// are imported here too.
uint32_t importEnvironmentFromFile(const char* fileName) {
    std::u16string wide;
    if (!fromAnsi(fileName, &wide)) return err::kInvalidParameter;
    return importEnvironmentFromFileW(wide.c_str());
}

namespace {

// Works on a local flag, so *exists stays as it was when the file cannot be read or the name is
// too long. A name of 100 units passes, since 100 + 1 = 101; one of 101 units gives kInvalidData.
uint32_t queryName(const char16_t* fileName, std::u16string* name, uint32_t* exists) {
    if (fileName == nullptr || exists == nullptr) return err::kInvalidParameter;
    uint32_t found = 0;
    uint32_t rc = withReadFile(fileName, [&](ByteSource& source) { return PiUiEnvFile().queryFile(source, name, &found); });
    if (rc != 0) return rc;
    if (name->size() + 1 > kQueryNameUnits) return err::kInvalidData;
    *exists = found;
    return 0;
}

}  // namespace

uint32_t queryEnvironmentFileW(const char16_t* fileName, char16_t* environment, uint32_t* exists) {
    if (environment == nullptr) return err::kInvalidParameter;
    std::u16string name;
    uint32_t rc = queryName(fileName, &name, exists);
    if (rc != 0) return rc;
    std::copy(name.begin(), name.end(), environment);
    // queryName has bounded the name, so the NUL lands at index 100 at the furthest, the last unit
    // of the caller's buffer.
    environment[name.size()] = u'\0';
    return 0;
}

uint32_t queryEnvironmentFile(const char* fileName, char* environment, uint32_t* exists) {
    std::u16string wideFileName;
    if (environment == nullptr || !fromAnsi(fileName, &wideFileName)) return err::kInvalidParameter;
    std::u16string name;
    uint32_t rc = queryName(wideFileName.c_str(), &name, exists);
    if (rc != 0) return rc;
    std::string bytes;
    // The size is tested again after conversion because a unit can become several bytes: 60 units
    // of two bytes each make 120 bytes, which do not fit in 101.
    if (!wideToAnsi(name, &bytes) || bytes.size() + 1 > kQueryNameUnits) return err::kInvalidData;
    std::memcpy(environment, bytes.c_str(), bytes.size() + 1);
    return 0;
}

namespace {

uint32_t exportTree(uint32_t file, uint32_t root, const std::u16string& subPath, Form form) {
    HandleSink sink(file);
    PiUiKeyTree tree(root);
    uint32_t rc = subPath.empty() ? tree.exportTree(sink, form) : tree.exportSubtree(sink, subPath, form);
    // What was written before a failure reaches the file, as with unbuffered writes.
    uint32_t flushed = sink.flush();
    // The first failure is the one reported; the flush result counts only when the export itself
    // succeeded.
    return rc != 0 ? rc : flushed;
}

}  // namespace

uint32_t exportRegistryTreeW(uint32_t file, uint32_t root, const char16_t* subPath) {
    return exportTree(file, root, subPath == nullptr ? std::u16string() : std::u16string(subPath), Form::kWide);
}

uint32_t exportRegistryTree(uint32_t file, uint32_t root, const char* subPath) {
    std::u16string wide;
    // A null sub-path skips the conversion and leaves the wide text empty, which selects the whole
    // tree.
    if (subPath != nullptr && !ansiToWide(subPath, &wide)) return err::kInvalidParameter;
    return exportTree(file, root, wide, Form::kAnsi);
}

// Expects the tree's root word at the start, with no header before it, so the caller has to name
// the form. The plain registry target is used, which takes more than one top-level record and does
// not compare names.
uint32_t importRegistryTree(uint32_t file, uint8_t form) {
    HandleSource source(file, false);
    RegistryKeyTreeTarget target;
    return PiUiKeyTree::importTree(source, form == 0 ? Form::kAnsi : Form::kWide, target);
}
