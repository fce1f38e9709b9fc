#!/usr/bin/env python3
"""Reference results of the text-form conversions of the exported calls, from Python's codecs.

api_text_forms_test.cc runs this script and checks every line:

    O <ansi page> <oem page> <ANSI bytes hex> <OEM bytes hex>   ANSI text to its OEM copy
    A <oem page> <ansi page> <OEM bytes hex> <ANSI bytes hex>   OEM text back to ANSI
    W <ansi page> <ANSI bytes hex> <UTF-16 units hex>           ANSI text to wide and back

for every character 0x80 to 0xFF of the ANSI pages 1252 and 65001 (there: U+0080 to U+00FF) against
the OEM pages 437 and 850. A character that the target page lacks becomes '?' (no best fit). The
bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D of 1252 are the C1 controls of the same value, as on Windows.
"""

PAGES = {1252: "cp1252", 437: "cp437", 850: "cp850", 65001: "utf-8"}
WINDOWS_1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def decode(page, data):
    if page == 1252 and len(data) == 1 and data[0] in WINDOWS_1252:
        return chr(data[0])
    return data.decode(PAGES[page])


def encode(page, text):
    out = b""
    for ch in text:
        if page == 1252 and ord(ch) in WINDOWS_1252:
            out += bytes([ord(ch)])
            continue
        try:
            out += ch.encode(PAGES[page])
        except UnicodeEncodeError:
            out += b"?"
    return out


def units(text):
    data = text.encode("utf-16-le")
    return "".join("%02x%02x" % (data[i + 1], data[i]) for i in range(0, len(data), 2))


def main():
    for ansi in (1252, 65001):
        chars = [decode(ansi, bytes([b])) for b in range(0x80, 0x100)] if ansi == 1252 else \
                [chr(c) for c in range(0x80, 0x100)]
        for ch in chars:
            ansi_bytes = encode(ansi, ch)
            print("W %d %s %s" % (ansi, ansi_bytes.hex(), units(ch)))
            for oem in (437, 850):
                print("O %d %d %s %s" % (ansi, oem, ansi_bytes.hex(), encode(oem, ch).hex()))
        for oem in (437, 850):
            for b in range(0x80, 0x100):
                ch = decode(oem, bytes([b]))
                print("A %d %d %02x %s" % (oem, ansi, b, encode(ansi, ch).hex()))


if __name__ == "__main__":
    main()
