// The message catalogue: the file that stands for a message-resource library ("hlxcomsg.dll" is the
// catalogue "hlxcomsg.cat", logical_names.h), read by message number.
//
// A catalogue is UTF-8 text (a leading byte-order mark is skipped), one entry a line:
//
//   # a comment: a line whose first non-blank character is '#'; blank lines are ignored
//   version 1                  the first line that is not blank or a comment; 1 is the only version
//   6041 = "My Connections"    a message number (decimal, 0 to 65535, no leading zeros), '=', the
//                              text in double quotes; blanks (spaces, tabs) around each part; a '#'
//                              comment may follow the closing quote
//
// Inside the quotes: any character but a control character (a tab may stand as it is), and the
// escapes \" \\ \n \t \r and \uXXXX (four hex digits, one UTF-16 unit; a pair for a character above
// U+FFFF, \u0000 refused). Lines end with LF or CR LF. A text holds at most 65535 UTF-16 units (the
// limit of a Windows string resource); a catalogue at most kMaxCatalogueBytes. Anything else (a bad
// line, invalid UTF-8, an unknown escape, a number given twice, a missing or unknown version) makes
// the whole catalogue invalid: a library that cannot be loaded, never one with some texts missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::os {

inline constexpr size_t kMaxCatalogueBytes = 16u * 1024u * 1024u;
inline constexpr uint32_t kMaxMessageNumber = 65535;
inline constexpr size_t kMaxMessageTextUnits = 65535;

// The texts of one catalogue as UTF-16, parsed once and never changed; safe to read from any thread.
class MessageCatalogue {
public:
    // The text of a number; empty when the catalogue has none (or an empty one).
    std::u16string_view text(uint32_t number) const;

    // Whether the catalogue lists the number (with a text that may be empty).
    bool contains(uint32_t number) const;

    // The numbers it lists, ascending.
    std::vector<uint32_t> numbers() const;

    size_t size() const { return entries_.size(); }

private:
    friend class CatalogueParser;

    struct Entry {
        uint32_t number;
        uint32_t offset;  // into units_
        uint32_t length;
    };
    const Entry* find(uint32_t number) const;

    std::vector<Entry> entries_;  // ascending by number
    std::u16string units_;        // every text, one after the other
};

// Where and why a catalogue is invalid: the 1-based line (0 for the file as a whole) and a reason.
struct CatalogueError {
    uint32_t line = 0;
    std::string reason;
};

// Parses a catalogue. True with *catalogue filled; false with *error set (and *catalogue empty).
bool parseMessageCatalogue(std::string_view bytes, MessageCatalogue* catalogue, CatalogueError* error);

}  // namespace hlx::os
