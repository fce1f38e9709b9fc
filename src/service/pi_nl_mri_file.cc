/*
 * Keeps a library name in a fixed buffer and joins it to the process-wide language directory. The
 * constructors that take a name and the assignment store it through setName(), which cuts and
 * terminates it. The directory and its length start empty here, and the readers load the length
 * first, then take that many characters.
 */
#include "service/pi_nl_mri_file.h"

#include <algorithm>
#include <cstring>

char PiNlMriFile::languageDirectory[PiNlMriFile::kDirectorySize] = {};
std::atomic<uint32_t> PiNlMriFile::languageDirectoryLength{0};

// The size is limited before the cast, since a size beyond 32 bits would otherwise wrap to a small
// count.
PiNlMriFile::PiNlMriFile(const PiString& name) { setName(name.data(), static_cast<uint32_t>(std::min<size_t>(name.size(), kNameCapacity))); }

PiNlMriFile::PiNlMriFile(const PiString& name, uint32_t) : PiNlMriFile(name) {}

PiNlMriFile::PiNlMriFile(const char* name, uint32_t count) { setName(name, name != nullptr ? count : 0); }

PiNlMriFile::~PiNlMriFile() = default;

void PiNlMriFile::setName(const char* name, uint32_t count) {
    // At most 259, the last index of the 260-byte array, so the terminator fits. A null name comes
    // with count 0 and is not copied from.
    nameLength_ = std::min(count, kNameCapacity);
    if (nameLength_ != 0) std::memcpy(name_, name, nameLength_);
    name_[nameLength_] = '\0';
}

PiNlMriFile& PiNlMriFile::operator=(const PiNlMriFile& other) {
    if (this != &other) setName(other.name_, other.nameLength_);
    return *this;
}

bool PiNlMriFile::operator==(const PiNlMriFile& other) const {
    return nameLength_ == other.nameLength_ && std::memcmp(name_, other.name_, nameLength_) == 0;
}

bool PiNlMriFile::operator!=(const PiNlMriFile& other) const { return !(*this == other); }

void PiNlMriFile::gets(PiString& text, uint32_t) { text = PiString("PiNlMriFile::gets() should not be called"); }

void PiNlMriFile::fullPath(TextCursor& cursor) const {
    const uint32_t length = std::min(languageDirectoryLength.load(std::memory_order_acquire), kDirectorySize - 1);
    cursor.append(languageDirectory, length).append(name_, nameLength_);
}

PiString PiNlMriFile::getLanguageDirectory() {
    const uint32_t length = std::min(languageDirectoryLength.load(std::memory_order_acquire), kDirectorySize - 1);
    return PiString(languageDirectory, length);
}
