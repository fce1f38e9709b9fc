// Wide client text narrowed to the process's ANSI code page, for the cells that parse text. The
// narrow text is measured before it is converted, so a multi-byte ANSI page gets the room it needs;
// it is zero-ended and freed with the holder.
#ifndef HLX_DATABASE_ANSI_TEXT_HOLDER_H
#define HLX_DATABASE_ANSI_TEXT_HOLDER_H

#include <cstdint>
#include <string>

class AnsiTextHolder {
public:
    // `source` holds `sourceLength` bytes of UTF-16 in the machine's byte order (an odd last byte is
    // ignored); a null source gives the empty text.
    AnsiTextHolder(const uint8_t* source, uint32_t sourceLength);

    const char* text() const { return text_.c_str(); }
    uint32_t length() const { return static_cast<uint32_t>(text_.size()); }

private:
    std::string text_;
};

#endif
