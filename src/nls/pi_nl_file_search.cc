#include "nls/pi_nl_file_search.h"

#include <memory>

#include "nls/nl_language.h"
#include "nls/nls_codes.h"
#include "os/win_errors.h"
#include "platform/handle_tables.h"
#include "platform/text_cursor.h"

namespace {

using hlx::nls::rc::kNullPointer;
constexpr const char* kLanguagePattern = "MRI????";

void writeName(const std::string& name, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return;
    TextCursor{buffer, buffer + size}.append(name.data(), name.size());
}

}  // namespace

PiNlFileSearch::PiNlFileSearch(const char* pattern, uint32_t mode) : PiNlFileSearch(nullptr, pattern, mode) {}

PiNlFileSearch::PiNlFileSearch(const char* directory, const char* pattern, uint32_t mode)
    : directory_(directory != nullptr ? directory : ""), pattern_(pattern != nullptr ? pattern : ""), mode_(mode) {}

PiNlFileSearch::~PiNlFileSearch() = default;

void PiNlFileSearch::setDirectory(const char* directory) {
    if (directory != nullptr) directory_ = directory;
}

void PiNlFileSearch::setPattern(const char* pattern) {
    if (pattern != nullptr) pattern_ = pattern;
}

uint32_t PiNlFileSearch::takeFitting(uint32_t rc, char* buffer, uint32_t size) {
    const bool wantDirectories = (mode_ & hlx::os::kFileAttributeDirectory) != 0;
    while (rc == 0) {
        const bool isDirectory = (findData_.attributes & hlx::os::kFileAttributeDirectory) != 0;
        if (isDirectory == wantDirectories) {
            writeName(findData_.fileName, buffer, size);
            return 0;
        }
        rc = find_.next(&findData_);
    }
    return rc;
}

uint32_t PiNlFileSearch::findFirst(char* buffer, uint32_t size) {
    if (buffer != nullptr && size != 0) buffer[0] = '\0';
    // The pattern names entries of the directory: one that holds a separator matches none, so that
    // a stored name cannot lead the search into another directory.
    if (pattern_.find('/') != std::string::npos) return hlx::os::err::kFileNotFound;
    return takeFitting(find_.first(directory_ + pattern_, &findData_), buffer, size);
}

uint32_t PiNlFileSearch::findNext(char* buffer, uint32_t size) {
    if (buffer != nullptr && size != 0) buffer[0] = '\0';
    return takeFitting(find_.next(&findData_), buffer, size);
}

void PiNlFileSearch::close() { find_.close(); }

uint32_t hlxNL_LangFindFirst(const char* baseDirectory, char* buffer, uint16_t size, uint32_t* handle) {
    // The whole base directory: one cut to a buffer would name another directory.
    const std::string base = nlMriBaseDirText(baseDirectory);
    auto search = std::make_unique<PiNlFileSearch>(base.c_str(), kLanguagePattern, kNlSearchDirectories);
    const uint32_t rc = search->findFirst(buffer, size);
    uint32_t added = 0;
    // Without a place for the handle the search could never be continued or ended: it is not kept.
    if (rc == 0 && handle != nullptr) {
        added = langFindHandles.add(search.get());
        search.release();
    } else {
        search->close();
    }
    if (handle != nullptr) *handle = added;
    return rc;
}

uint32_t hlxNL_LangFindNext(char* buffer, uint16_t size, uint32_t* handle) {
    if (handle == nullptr) return kNullPointer;
    PiNlFileSearch* search = langFindHandles.get(*handle);
    if (search == nullptr) return hlx::os::err::kInvalidHandle;
    const uint32_t rc = search->findNext(buffer, size);
    if (rc != 0 && rc != hlx::os::err::kInvalidHandle) {
        // take() empties the slot and gives the object exactly once.
        std::unique_ptr<PiNlFileSearch> ended(langFindHandles.take(*handle));
        if (ended != nullptr) ended->close();
        *handle = 0;
    }
    return rc;
}
