// PiNlMriFile: the name of one message-resource library ("hlxcomsg.dll") of the current language.
//
// The name is kept as narrow characters, at most 259 of them. The directory of the current
// language's message resources (nls/nl_language.h, ending in its separator) is process-wide: found by
// the first load that needs it and then shared by every object. A plain PiNlMriFile has no texts;
// PiNlMriDll (pi_nl_mri_dll.h) loads the library and reads them.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"
#include "platform/pi_string.h"
#include "platform/text_cursor.h"

class HLX_EXPORT PiNlMriFile {
public:
    static constexpr uint32_t kNameCapacity = 259;
    static constexpr uint32_t kDirectorySize = 261;

    // Keeps the first 259 characters of the name (up to its length, NULs included).
    explicit PiNlMriFile(const PiString& name);
    PiNlMriFile(const PiString& name, uint32_t unused);
    // The first min(count, 259) characters; a null name is empty.
    PiNlMriFile(const char* name, uint32_t count);
    PiNlMriFile(const PiNlMriFile& other) = default;
    virtual ~PiNlMriFile();

    PiNlMriFile& operator=(const PiNlMriFile& other);
    // Equal lengths and equal name characters, byte for byte.
    bool operator==(const PiNlMriFile& other) const;
    bool operator!=(const PiNlMriFile& other) const;

    // Slot 1: the text of a message number. A plain file has none: "PiNlMriFile::gets() should not
    // be called".
    virtual void gets(PiString& text, uint32_t number);

    // Appends the language directory (as far as it is known) and the file name.
    void fullPath(TextCursor& cursor) const;
    // The language directory, empty while it has not been determined.
    static PiString getLanguageDirectory();

    const char* name() const { return name_; }
    uint32_t nameLength() const { return nameLength_; }

    // The language directory of the message resources and its length (0: not determined yet). The
    // length is published after the text, so a reader that sees a length sees the whole text.
    static char languageDirectory[kDirectorySize];
    static std::atomic<uint32_t> languageDirectoryLength;

protected:
    void setName(const char* name, uint32_t count);

private:
    uint32_t nameLength_ = 0;
    char name_[kNameCapacity + 1] = {};
};
