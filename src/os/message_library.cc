/*
 * Turns a library path into a catalogue file, and the file into a numeric handle through which
 * texts are copied out. A load resolves the path, identifies the opened file by its stat data, and
 * either joins a parse that is still alive or makes a new one. One registry behind one mutex holds
 * the handles, their names and the known parses. The text calls hold that mutex only while they
 * fetch the shared parse, then read and copy without it.
 */
#include "os/message_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "os/ansi_text.h"
#include "os/code_pages.h"
#include "os/debug_output.h"
#include "os/last_error.h"
#include "os/logical_names.h"
#include "os/message_catalogue.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

using Catalogue = std::shared_ptr<const MessageCatalogue>;

// A catalogue file as it is on disk: a file rewritten since (a new inode, size or time) is another.
struct FileKey {
    // An inode number is unique only within its device, so the two are compared together.
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t modifiedNs;
    bool operator<(const FileKey& other) const {
        return std::tie(device, inode, size, modifiedNs) <
               std::tie(other.device, other.inode, other.size, other.modifiedNs);
    }
};

// The live handles and the parses they share. Never destroyed: holders of handles (the message
// library globals) free them during static destruction, in an order no static here could follow.
struct Registry {
    std::mutex lock;
    // Weak, so that this map alone never keeps a parse in memory; the strong references are those
    // in handles.
    std::map<FileKey, std::weak_ptr<const MessageCatalogue>> parses;
    std::unordered_map<MessageLibrary, Catalogue> handles;
    std::unordered_map<MessageLibrary, std::string> names;  // the logical name of each handle
    MessageLibrary next = 1;
};

Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Folds ASCII letters only, whatever the locale, so the bytes of a non-ASCII UTF-8 name must match
// exactly.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// An empty directory adds no slash, since "/name" would turn a relative path into one from the
// root.
std::string joinEntry(const std::string& directory, std::string_view name) {
    if (directory.empty()) return std::string(name);
    if (directory.back() == '/') return directory + std::string(name);
    return directory + "/" + std::string(name);
}

// stat follows symbolic links, so a link counts as what it points to. Anything but a directory
// passes as a file here; loadMessageLibrary checks for a regular file after opening.
bool isKind(const std::string& path, bool directory) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    return directory ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode);
}

// The entry of `directory` called `name`: the exact spelling when it exists, else the first entry
// (in byte order) equal to it without regard to case. Nothing when there is neither.
std::optional<std::string> findEntry(const std::string& directory, std::string_view name, bool wantDirectory) {
    std::string exact = joinEntry(directory, name);
    if (isKind(exact, wantDirectory)) return exact;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> matches;
    while (dirent* entry = readdir(dir)) {
        if (equalIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
    }
    closedir(dir);
    // readdir gives no fixed order, so sorting makes the choice repeatable: of "MRI2924" and
    // "mri2924" the upper-case one comes first.
    std::sort(matches.begin(), matches.end());
    for (const std::string& match : matches) {
        std::string candidate = joinEntry(directory, match);
        // A match of the wrong kind, such as a directory with the catalogue's name, is passed over
        // for the next.
        if (isKind(candidate, wantDirectory)) return candidate;
    }
    return std::nullopt;
}

// The catalogue file that stands for a library path, or nothing.
std::optional<std::string> resolveCatalogue(std::string_view libraryPath) {
    std::string path(libraryPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that is empty or ends in a separator names no library.
    if (name.empty()) return std::nullopt;
    std::string file = fileForLogicalName(name, LogicalKind::MessageResource);

    std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    // For "/x.dll" the substring before the slash is empty, which findEntry would take as the
    // current directory.
    if (slash == 0) directory = "/";
    if (!directory.empty() && directory != "/") {
        // "base/MRI2924/x.dll" gives the parent "base/" and the language "MRI2924". The parent
        // keeps its slash, so that for "/MRI2924" it is "/" and not empty.
        size_t parentEnd = directory.find_last_of('/');
        std::string parent = parentEnd == std::string::npos ? std::string() : directory.substr(0, parentEnd + 1);
        std::string language = directory.substr(parentEnd == std::string::npos ? 0 : parentEnd + 1);
        // These two are path steps and not names to search for, so the directory stays as written.
        if (language != "." && language != "..") {
            std::optional<std::string> found = findEntry(parent, language, true);
            if (!found) return std::nullopt;
            directory = *found;
        }
    }
    return findEntry(directory, file, false);
}

// Reads at most limit + 1 bytes of an open file (one more than allowed tells that it is too large).
bool readAll(int fd, size_t limit, std::string* bytes) {
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes->append(chunk, static_cast<size_t>(n));
        // Passing the limit still returns true; the oversized content goes on to the parser, which
        // refuses it by its size.
        if (bytes->size() > limit) return true;
    }
}

// The last part of a library path, in lower case.
std::string logicalNameOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return name;
}

// The caller must hold reg.lock. Both maps get an entry under the same id, and freeMessageLibrary
// removes both.
MessageLibrary addHandle(Registry& reg, Catalogue catalogue, std::string_view path) {
    MessageLibrary id;
    do {
        // The counter may wrap: after 4294967295 it yields 0, which means failure and is skipped,
        // as is an id still in use.
        id = reg.next++;
    } while (id == 0 || reg.handles.count(id) != 0);
    reg.handles.emplace(id, std::move(catalogue));
    reg.names.emplace(id, logicalNameOf(path));
    return id;
}

MessageLibrary failLoad(uint32_t code) {
    setLastError(code);
    return 0;
}

// Returns a strong reference taken under the lock, so a free on another thread cannot destroy the
// parse while the caller reads it.
Catalogue catalogueOf(MessageLibrary library) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    auto it = reg.handles.find(library);
    return it == reg.handles.end() ? nullptr : it->second;
}

// The text to copy out, or empty with the last error set.
std::u16string_view textFor(MessageLibrary library, uint32_t number, const void* buffer, int32_t size,
                            Catalogue* hold) {
    // Arguments are checked before the handle, so a null buffer with size 10 and handle 0 reports
    // 87, not 6.
    if (size < 0 || (buffer == nullptr && size > 0)) {
        setLastError(err::kInvalidParameter);
        return {};
    }
    *hold = catalogueOf(library);
    if (*hold == nullptr) {
        setLastError(err::kInvalidHandle);
        return {};
    }
    // A zero size leaves the last error alone, but only after the handle has proved valid.
    if (size == 0) return {};
    // The view points into the parse, so it stays valid only while the caller keeps *hold.
    std::u16string_view text = (*hold)->text(number);
    if (text.empty()) setLastError(err::kResourceNameNotFound);
    return text;
}

}  // namespace

MessageLibrary loadMessageLibrary(std::string_view path) {
    std::optional<std::string> file = resolveCatalogue(path);
    if (!file) return failLoad(err::kModNotFound);
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the file type
    // can be checked.
    int fd = open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failLoad(errno == EACCES ? err::kAccessDenied : err::kModNotFound);
    struct stat st {};
    // Asks the descriptor and not the path, so the key describes the file that was opened even if
    // the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return failLoad(err::kModNotFound);
    }
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    FileKey key{st.st_dev, st.st_ino, st.st_size,
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};

    Registry& reg = registry();
    {
        std::lock_guard<std::mutex> guard(reg.lock);
        auto it = reg.parses.find(key);
        if (it != reg.parses.end()) {
            // The record may outlast its parse. Then lock() gives null and the file is parsed
            // again.
            if (Catalogue shared = it->second.lock()) {
                close(fd);
                return addHandle(reg, std::move(shared), path);
            }
        }
    }

    // Parsed outside the lock; a load of the same file that finished meanwhile wins below.
    std::string bytes;
    bool read = readAll(fd, kMaxCatalogueBytes, &bytes);
    close(fd);
    if (!read) return failLoad(err::kModNotFound);
    auto parsed = std::make_shared<MessageCatalogue>();
    CatalogueError error;
    if (!parseMessageCatalogue(bytes, parsed.get(), &error)) {
        outputDebugString("message library " + *file + ": " +
                          (error.line != 0 ? "line " + std::to_string(error.line) + ": " : std::string()) +
                          error.reason);
        return failLoad(err::kBadExeFormat);
    }

    std::lock_guard<std::mutex> guard(reg.lock);
    // Drops the records of parses whose last handle is gone. This happens only on a load that
    // parsed a file, so such records can linger until then.
    for (auto it = reg.parses.begin(); it != reg.parses.end();) {
        it = it->second.expired() ? reg.parses.erase(it) : std::next(it);
    }
    // A new key gets an empty weak pointer, whose lock() is null, so a first load and an expired
    // one take the same path.
    std::weak_ptr<const MessageCatalogue>& slot = reg.parses[key];
    Catalogue shared = slot.lock();
    if (shared == nullptr) {
        shared = std::move(parsed);
        slot = shared;
    }
    return addHandle(reg, std::move(shared), path);
}

// The declaration order matters: locals are destroyed in reverse, so the guard unlocks before
// released lets go of the parse.
bool freeMessageLibrary(MessageLibrary library) {
    Catalogue released;  // the last handle's parse is destroyed outside the lock
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    auto it = reg.handles.find(library);
    if (it == reg.handles.end()) {
        setLastError(err::kInvalidHandle);
        return false;
    }
    released = std::move(it->second);
    reg.handles.erase(it);
    reg.names.erase(library);
    return true;
}

std::string messageLibraryName(MessageLibrary library) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    auto it = reg.names.find(library);
    return it == reg.names.end() ? std::string() : it->second;
}

int32_t loadStringW(MessageLibrary library, uint32_t number, char16_t* buffer, int32_t size) {
    Catalogue hold;
    std::u16string_view text = textFor(library, number, buffer, size, &hold);
    if (text.empty()) return 0;
    // The size is at least 1 here, because textFor returns an empty text for 0 and below. Size 5
    // with a 14-unit text copies 4 units and the terminator.
    size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
    // With size 3 and a text of "A" and a surrogate pair, count is 2 and the last unit would be
    // half the pair, so only "A" is copied. With size 2 and the pair first, nothing but the
    // terminator is written and 0 is returned.
    if (count < text.size() && count > 0 && isHighSurrogate(text[count - 1])) --count;
    std::copy_n(text.data(), count, buffer);
    buffer[count] = u'\0';
    return static_cast<int32_t>(count);
}

int32_t loadStringA(MessageLibrary library, uint32_t number, char* buffer, int32_t size) {
    // Must live until the conversion below is done, since text points into the parse it holds.
    Catalogue hold;
    std::u16string_view text = textFor(library, number, buffer, size, &hold);
    if (text.empty()) return 0;
    return copyAsAnsi(text, buffer, size);
}

size_t loadedCatalogueCountForTest() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    size_t count = 0;
    // Expired records still in the map are not counted.
    for (const auto& [key, parse] : reg.parses) count += parse.expired() ? 0 : 1;
    return count;
}

}  // namespace hlx::os
