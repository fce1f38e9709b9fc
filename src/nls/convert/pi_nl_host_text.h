// PiNlHostText: one text item as the host sends it in a datastream: a 6-byte header (a 4-byte
// big-endian length that counts the header itself, then a 2-byte code point), the text bytes that
// follow, and the CCSID of those bytes. A caller receives the header into createHeader's buffer, lets
// createText size the text buffer from the header's length, fills that buffer, and asks getText for
// the text in the client's code page. Exported by ordinal to sibling modules.
//
// The item owns both buffers. Creating a header or text buffer while one exists releases the old
// one. A copy takes the source's CCSID and client code page, no header, and a copy of the source's
// text (none when the source has none). Two items without text are equal; an item with text and one
// without are not.
#pragma once

#include <cstdint>

#include "os/win_types.h"

class PiByteBuffer;
class PiString;

class HLX_EXPORT PiNlHostText {
  public:
    PiNlHostText();  // CCSID 37, client code page 0 (the current code page)
    PiNlHostText(uint32_t ccsid, uint32_t clientCodePage);
    PiNlHostText(const PiNlHostText& other);
    virtual ~PiNlHostText();
    // Nothing for itself; otherwise the header is dropped and, when the other item has text, the text
    // becomes a copy of it (an item assigned from one without text keeps its own). The CCSID and the
    // client code page stay.
    PiNlHostText& operator=(const PiNlHostText& other);
    bool operator==(const PiNlHostText& other) const;
    bool operator!=(const PiNlHostText& other) const;

    // A new 6-byte header buffer, kept and returned; null when it cannot be allocated.
    PiByteBuffer* createHeader();
    // A new text buffer of (header length - 6) bytes, kept and returned; null without a header, for a
    // header length below 7 (no text to hold) or when the size cannot be allocated: the item then
    // keeps no text buffer.
    PiByteBuffer* createText();
    // 1 without a text buffer (the string unchanged); else 0, with the text converted from the item's
    // CCSID to its client code page in the string's bytes and code-page word (its flag word is kept).
    uint32_t getText(PiString& text) const;

    PiByteBuffer* header() const { return header_; }
    PiByteBuffer* text() const { return text_; }
    uint32_t ccsid() const { return ccsid_; }
    uint32_t clientCodePage() const { return clientCodePage_; }

  private:
    void setText(PiByteBuffer* text);

    PiByteBuffer* header_ = nullptr;
    PiByteBuffer* text_ = nullptr;
    uint32_t ccsid_ = 37;
    uint32_t clientCodePage_ = 0;
};
