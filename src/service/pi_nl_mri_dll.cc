/*
 * Loads a message library on demand and reads its texts by number, narrow or wide. Both readers go
 * through load(), which has the process-wide language directory determined, builds the path from
 * it and keeps the handle in an atomic for later calls. When the handle or the text is missing,
 * writeFallback() composes a replacement that names the library. gets() and getsW() run the
 * readers over fixed, zeroed buffers.
 */
#include "service/pi_nl_mri_dll.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "os/init_order.h"
#include "service/core_providers.h"

// Construction order across source files is otherwise unspecified; the priority fixes it, so that
// static objects with a later priority can already read texts through these two.
PiNlMriDll hlxComMsgDll __attribute__((init_priority(hlx::init::kMessageDllHolders)))(PiString("hlxcomsg.dll"));
PiNlMriDll hlxMsgbDll __attribute__((init_priority(hlx::init::kMessageDllHolders)))(PiString("hlxmsgb.dll"));

namespace {

constexpr uint32_t kPathSize = 260;
constexpr uint32_t kGetsSize = 1000;
constexpr const char kMissingLibrary[] = "HLXNL0202 - ";
constexpr const char kMissingString[] = "HLXNL0203 - ";

// The first load determines the language directory; loads that find it known only read it.
void determineLanguageDirectory() {
    if (PiNlMriFile::languageDirectoryLength.load(std::memory_order_acquire) != 0) return;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    // A thread that waited for the lock may find the directory already stored; without this second
    // look it would overwrite text that other threads are reading.
    if (PiNlMriFile::languageDirectoryLength.load(std::memory_order_relaxed) != 0) return;
    char directory[PiNlMriFile::kDirectorySize] = {};
    // Without a language the buffer holds the base directory alone: that is no language directory,
    // and keeping it would fix a wrong path for the process. The length stays 0, so that the next
    // load asks again.
    if (hlx::service::processLanguagePath(directory, sizeof directory) != 0) return;
    // At most 260 characters, so that length + 1 bytes, terminator included, fit both arrays of
    // 261.
    const size_t length = strnlen(directory, sizeof directory - 1);
    std::memcpy(PiNlMriFile::languageDirectory, directory, length + 1);
    PiNlMriFile::languageDirectoryLength.store(static_cast<uint32_t>(length), std::memory_order_release);
}

// The narrow fall-back text, as far as it fits the cursor.
void writeFallback(const PiNlMriDll& dll, bool loaded, uint32_t number, TextCursor& cursor) {
    if (!loaded) {
        cursor.append(kMissingLibrary, sizeof kMissingLibrary - 1);
        dll.fullPath(cursor);
        return;
    }
    // Number 4711 of hlxcomsg.dll gives "HLXNL0203 - hlxcomsg.dll(4711)".
    const std::string digits = std::to_string(number);
    cursor.append(kMissingString, sizeof kMissingString - 1)
        .append(dll.name(), dll.nameLength())
        .append("(", 1)
        .append(digits.data(), digits.size())
        .append(")", 1);
}

}  // namespace

PiNlMriDll::PiNlMriDll(const PiString& name) : PiNlMriFile(name) {}

PiNlMriDll::PiNlMriDll(const PiString& name, uint32_t) : PiNlMriFile(name) {}

PiNlMriDll::PiNlMriDll(const char* name, uint32_t count) : PiNlMriFile(name, count) {}

PiNlMriDll::~PiNlMriDll() {
    const hlx::os::MessageLibrary module = module_.exchange(0);
    if (module != 0) hlx::os::freeMessageLibrary(module);
}

PiNlMriDll& PiNlMriDll::operator=(const PiNlMriDll& other) {
    // load() returns a held handle without looking at the name, so texts still come from the
    // library loaded before the assignment.
    PiNlMriFile::operator=(other);
    return *this;
}

bool PiNlMriDll::operator!=(const PiNlMriDll& other) const { return !PiNlMriFile::operator==(other); }

hlx::os::MessageLibrary PiNlMriDll::load() {
    hlx::os::MessageLibrary module = module_.load(std::memory_order_acquire);
    if (module != 0) return module;
    determineLanguageDirectory();
    char path[kPathSize];
    TextCursor cursor{path, path + sizeof path};
    cursor.append("", 0);
    fullPath(cursor);
    const hlx::os::MessageLibrary loaded = hlx::os::loadMessageLibrary(path);
    if (loaded == 0) return 0;
    // Another thread may have loaded it meanwhile: its handle is kept and this one freed.
    if (!module_.compare_exchange_strong(module, loaded, std::memory_order_acq_rel)) {
        hlx::os::freeMessageLibrary(loaded);
        // The failed exchange has stored the other thread's handle in `module`.
        return module;
    }
    return loaded;
}

void PiNlMriDll::releaseForTest() {
    const hlx::os::MessageLibrary held = module_.exchange(0, std::memory_order_acq_rel);
    if (held != 0) hlx::os::freeMessageLibrary(held);
}

uint32_t PiNlMriDll::loadString(uint32_t number, char* buffer, uint32_t size) {
    const hlx::os::MessageLibrary module = load();
    if (buffer == nullptr) size = 0;
    if (module != 0 && size != 0) {
        const int32_t n = hlx::os::loadStringA(module, number, buffer, static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX)));
        // A result of 0 counts as no text and falls through to the fall-back.
        if (n > 0) return static_cast<uint32_t>(n);
    }
    if (size == 0) return 0;
    TextCursor cursor{buffer, buffer + size};
    cursor.append("", 0);
    writeFallback(*this, module != 0, number, cursor);
    return static_cast<uint32_t>(cursor.position - buffer);
}

uint32_t PiNlMriDll::loadStringW(uint32_t number, char16_t* buffer, uint32_t size) {
    const hlx::os::MessageLibrary module = load();
    if (buffer == nullptr) size = 0;
    // The size is in bytes and an odd last byte is dropped: 7 bytes give 3 units.
    const uint32_t units = size / 2;
    if (module != 0 && units != 0) {
        const int32_t n = hlx::os::loadStringW(module, number, buffer, static_cast<int32_t>(std::min<uint32_t>(units, INT32_MAX)));
        if (n > 0) return 2 * static_cast<uint32_t>(n);
    }
    // The narrow fall-back text in full, then widened with the ANSI code page.
    char narrow[2 * kPathSize + 32];
    TextCursor cursor{narrow, narrow + sizeof narrow};
    cursor.append("", 0);
    // The longest text, 12 characters of prefix, 260 of directory and 259 of name, takes 532 bytes
    // with its terminator, so the 552 of the buffer hold it whole.
    writeFallback(*this, module != 0, number, cursor);
    const PiWString wide = PiString(narrow).toWide();
    const uint32_t bytes = 2 * static_cast<uint32_t>(wide.size());
    // A text of 40 units needs 82 bytes. A null buffer has size 0 by now, so this test also keeps
    // the copy away from it.
    if (bytes + 2 <= size) {
        std::memcpy(buffer, wide.data(), bytes);
        buffer[wide.size()] = u'\0';
    }
    return bytes;
}

void PiNlMriDll::gets(PiString& text, uint32_t number) {
    char buffer[kGetsSize] = {};
    loadString(number, buffer, sizeof buffer);
    text = PiString(buffer);
}

void PiNlMriDll::getsW(PiWString& text, uint32_t number) {
    char16_t buffer[kGetsSize] = {};
    // sizeof gives 2,000 here, because loadStringW takes its size in bytes, not units.
    loadStringW(number, buffer, sizeof buffer);
    text = PiWString(buffer);
}
