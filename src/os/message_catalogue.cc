/*
 * Parses a text catalogue of numbered messages and looks the messages up by number. The text is a
 * version line followed by lines such as 105 = "Disk full", with blank lines and # comments
 * allowed between them. CatalogueParser appends each text as UTF-16 to one shared string, units_,
 * and records its number, offset and length in entries_. Entries are sorted once the last line is
 * read, and the lookups' binary search depends on that. A fault at any point empties the
 * catalogue, so callers never see half of one.
 */
#include "os/message_catalogue.h"

#include <algorithm>
#include <unordered_map>

namespace hlx::os {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit in either case, or -1 for another character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[*pos] strictly (no overlong forms, no surrogates, nothing above
// U+10FFFF) and advances *pos past it.
bool decodeUtf8(std::string_view text, size_t* pos, uint32_t* codePoint) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    size_t at = *pos;
    // *pos must be inside the text, as the lead byte is read without a check. On failure *pos
    // stays where it was.
    unsigned char lead = byte(at);
    size_t length;
    uint32_t value;
    uint32_t minimum;
    if (lead < 0x80) {
        *codePoint = lead;
        *pos = at + 1;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
        return false;
    }
    if (text.size() - at < length) return false;
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = byte(at + i);
        if ((next & 0xC0u) != 0x80u) return false;
        value = (value << 6) | (next & 0x3Fu);
    }
    // The minimum catches overlong forms that the lead byte alone does not show: E0 80 80 decodes
    // to 0, below the 0x800 that three bytes need.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *codePoint = value;
    *pos = at + length;
    return true;
}

}  // namespace

// Reads a catalogue line by line into a MessageCatalogue; the first fault ends it.
class CatalogueParser {
public:
    // Both pointers are borrowed and must outlive the parser. One parser serves one parse, as the
    // version flag and the seen numbers are not reset.
    CatalogueParser(MessageCatalogue* catalogue, CatalogueError* error) : catalogue_(catalogue), error_(error) {}

    bool parse(std::string_view bytes) {
        if (bytes.size() > kMaxCatalogueBytes) return fail(0, "larger than the catalogue limit");
        // Skips a UTF-8 byte order mark, which would otherwise stand before the version keyword.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        uint32_t lineNumber = 0;
        while (!bytes.empty()) {
            size_t end = bytes.find('\n');
            std::string_view line = bytes.substr(0, end);
            // The last line may lack a newline. When it has one, nothing is left after it, so no
            // extra empty line is counted.
            bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!parseLine(line, lineNumber)) return false;
        }
        if (!sawVersion_) return fail(0, "no version line");
        // The lines may come in any order. Numbers are unique by now, so the sorted order is
        // unambiguous.
        std::sort(catalogue_->entries_.begin(), catalogue_->entries_.end(),
                  [](const auto& a, const auto& b) { return a.number < b.number; });
        return true;
    }

private:
    // Returns false so that callers can report a fault and leave in one statement.
    bool fail(uint32_t line, std::string reason) {
        error_->line = line;
        error_->reason = std::move(reason);
        *catalogue_ = MessageCatalogue();
        return false;
    }

    bool parseLine(std::string_view line, uint32_t lineNumber) {
        if (line.find('\0') != std::string_view::npos) return fail(lineNumber, "a NUL byte");
        // The whole line is checked before anything in it is used, comments included. parseEntry
        // relies on this when it ignores the result of decodeUtf8.
        for (size_t pos = 0; pos < line.size();) {
            uint32_t codePoint;
            if (!decodeUtf8(line, &pos, &codePoint)) return fail(lineNumber, "invalid UTF-8");
        }
        size_t pos = skipBlanks(line, 0);
        if (pos == line.size() || line[pos] == '#') return true;
        if (!sawVersion_) return parseVersion(line, pos, lineNumber);
        return parseEntry(line, pos, lineNumber);
    }

    static size_t skipBlanks(std::string_view line, size_t pos) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        return pos;
    }

    // True when only blanks and perhaps a comment follow pos.
    static bool restIsEmpty(std::string_view line, size_t pos) {
        pos = skipBlanks(line, pos);
        return pos == line.size() || line[pos] == '#';
    }

    bool parseVersion(std::string_view line, size_t pos, uint32_t lineNumber) {
        constexpr std::string_view kKeyword = "version";
        if (line.substr(pos, kKeyword.size()) != kKeyword) return fail(lineNumber, "expected the version line");
        pos += kKeyword.size();
        size_t digits = skipBlanks(line, pos);
        // At least one blank must follow the keyword, so "version1" is refused.
        if (digits == pos) return fail(lineNumber, "expected the version line");
        size_t end = digits;
        while (end < line.size() && isDigit(line[end])) ++end;
        if (end == digits || !restIsEmpty(line, end)) return fail(lineNumber, "expected the version line");
        // Compares the digits as text, so "01" is an unknown version too, and a long run of digits
        // cannot overflow.
        if (line.substr(digits, end - digits) != "1") {
            return fail(lineNumber, "unknown version " + std::string(line.substr(digits, end - digits)));
        }
        sawVersion_ = true;
        return true;
    }

    bool parseEntry(std::string_view line, size_t pos, uint32_t lineNumber) {
        size_t start = pos;
        uint32_t number = 0;
        while (pos < line.size() && isDigit(line[pos])) {
            number = number * 10 + static_cast<uint32_t>(line[pos] - '0');
            // Checked after each digit, so the number stays small however many digits follow and
            // cannot wrap round to a valid one.
            if (number > kMaxMessageNumber) return fail(lineNumber, "message number above 65535");
            ++pos;
        }
        if (pos == start) return fail(lineNumber, "expected a message number");
        // A plain "0" is a valid number, but "007" is not, so each number has one spelling.
        if (line[start] == '0' && pos - start > 1) return fail(lineNumber, "message number with a leading zero");
        pos = skipBlanks(line, pos);
        if (pos == line.size() || line[pos] != '=') return fail(lineNumber, "expected '=' after the number");
        pos = skipBlanks(line, pos + 1);
        if (pos == line.size() || line[pos] != '"') return fail(lineNumber, "expected a quoted text");
        ++pos;

        std::u16string& units = catalogue_->units_;
        // The text starts where the last one ended: after a first text "Hi" at offset 0, the next
        // has offset 2. No terminator is stored between them.
        size_t offset = units.size();
        bool closed = false;
        while (pos < line.size()) {
            char c = line[pos];
            if (c == '"') {
                closed = true;
                ++pos;
                break;
            }
            // Escapes are taken here, before the next turn looks for a quote, so \" does not end
            // the text.
            if (c == '\\') {
                if (!parseEscape(line, &pos, lineNumber)) return false;
                continue;
            }
            uint32_t codePoint;
            decodeUtf8(line, &pos, &codePoint);  // validated with the line
            // A tab may stand as itself; other control characters must be written as escapes.
            if ((codePoint < 0x20 && codePoint != '\t') || codePoint == 0x7F) {
                return fail(lineNumber, "a control character in the text");
            }
            appendCodePoint(codePoint);
        }
        if (!closed) return fail(lineNumber, "the text has no closing quote");
        if (!restIsEmpty(line, pos)) return fail(lineNumber, "characters after the closing quote");
        size_t length = units.size() - offset;
        if (length > kMaxMessageTextUnits) return fail(lineNumber, "text longer than 65535 units");

        // emplace leaves an existing entry alone, so on a duplicate it->second is still the line
        // that gave the number first.
        auto [it, added] = firstLine_.emplace(number, lineNumber);
        if (!added) {
            return fail(lineNumber, "message number " + std::to_string(number) + " given twice (first on line " +
                                        std::to_string(it->second) + ")");
        }
        // A text never has more UTF-16 units than it has bytes in the catalogue, so the size limit
        // in parse bounds the offsets as well.
        catalogue_->entries_.push_back(
            {number, static_cast<uint32_t>(offset), static_cast<uint32_t>(length)});
        return true;
    }

    // At a backslash: appends what the escape stands for and advances past it.
    bool parseEscape(std::string_view line, size_t* pos, uint32_t lineNumber) {
        size_t at = *pos + 1;
        if (at == line.size()) return fail(lineNumber, "the text has no closing quote");
        char kind = line[at];
        char16_t simple = 0;
        switch (kind) {
            case '"': simple = u'"'; break;
            case '\\': simple = u'\\'; break;
            case 'n': simple = u'\n'; break;
            case 't': simple = u'\t'; break;
            case 'r': simple = u'\r'; break;
            case 'u': break;
            default: return fail(lineNumber, "unknown escape");
        }
        if (simple != 0) {
            catalogue_->units_.push_back(simple);
            *pos = at + 1;
            return true;
        }
        uint32_t unit;
        if (!readHex4(line, at + 1, &unit)) return fail(lineNumber, "\\u needs four hex digits");
        // Steps over the u and its four digits, to where the second half of a surrogate pair must
        // begin.
        at += 5;
        if (unit == 0) return fail(lineNumber, "\\u0000 in the text");
        if (isLowSurrogate(unit)) return fail(lineNumber, "a low surrogate without a high one");
        if (isHighSurrogate(unit)) {
            uint32_t low;
            if (line.substr(at, 2) != "\\u" || !readHex4(line, at + 2, &low) || !isLowSurrogate(low)) {
                return fail(lineNumber, "a high surrogate without a low one");
            }
            catalogue_->units_.push_back(static_cast<char16_t>(unit));
            unit = low;
            at += 6;
        }
        catalogue_->units_.push_back(static_cast<char16_t>(unit));
        *pos = at;
        return true;
    }

    static bool readHex4(std::string_view line, size_t at, uint32_t* value) {
        if (line.size() < at + 4) return false;
        uint32_t result = 0;
        for (size_t i = 0; i < 4; ++i) {
            int digit = hexValue(line[at + i]);
            if (digit < 0) return false;
            result = result * 16 + static_cast<uint32_t>(digit);
        }
        *value = result;
        return true;
    }

    void appendCodePoint(uint32_t codePoint) {
        std::u16string& units = catalogue_->units_;
        if (codePoint < 0x10000) {
            units.push_back(static_cast<char16_t>(codePoint));
        } else {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            codePoint -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
    }

    MessageCatalogue* catalogue_;
    CatalogueError* error_;
    bool sawVersion_ = false;
    std::unordered_map<uint32_t, uint32_t> firstLine_;  // number -> line that gave it
};

const MessageCatalogue::Entry* MessageCatalogue::find(uint32_t number) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), number,
                               [](const Entry& entry, uint32_t n) { return entry.number < n; });
    // lower_bound gives the first number not below the one sought: with 10 and 20 stored, a search
    // for 15 lands on 20, so equality must be tested.
    if (it == entries_.end() || it->number != number) return nullptr;
    return &*it;
}

std::u16string_view MessageCatalogue::text(uint32_t number) const {
    const Entry* entry = find(number);
    // A missing number and an empty text both give an empty view; contains tells them apart. The
    // view points into units_, so it lasts only as long as the catalogue is unchanged.
    if (entry == nullptr) return {};
    return std::u16string_view(units_).substr(entry->offset, entry->length);
}

bool MessageCatalogue::contains(uint32_t number) const { return find(number) != nullptr; }

std::vector<uint32_t> MessageCatalogue::numbers() const {
    std::vector<uint32_t> result;
    result.reserve(entries_.size());
    // The entries are sorted, so the numbers come out in ascending order.
    for (const Entry& entry : entries_) result.push_back(entry.number);
    return result;
}

bool parseMessageCatalogue(std::string_view bytes, MessageCatalogue* catalogue, CatalogueError* error) {
    *catalogue = MessageCatalogue();
    // Takes the fault details when the caller passes null for error, so fail can write without a
    // check. On success the caller's error is left untouched.
    CatalogueError ignored;
    CatalogueParser parser(catalogue, error != nullptr ? error : &ignored);
    return parser.parse(bytes);
}

}  // namespace hlx::os
