#!/usr/bin/env python3
"""Reference results of the Windows code-page conversions, computed with Python's codecs.

code_pages_reference_test.cc runs this script and checks the code-page stand-in against every line:

    D <code page> <strict> <bytes hex or -> <UTF-16 units hex or -, or INVALID>
    E <code page> <UTF-16 units hex> <bytes hex or -> <default used 0/1>

D lines decode (MultiByteToWideChar; strict = MB_ERR_INVALID_CHARS), E lines encode
(WideCharToMultiByte, no flags, the page's default character '?'). Units are 4 hex digits each.

Python's codecs are the reference, with the differences from Windows that are known and written out
here (each is also pinned by a case of its own in the C++ tests):
- 1252 maps the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D to the C1 controls of the same value; Python
  leaves them undefined.
- There is no best fit in the stand-in: where Python encodes a character to bytes that decode to
  another character (cp932 U+00A2 -> 0x8191, which is U+FFE0), the reference expects the default
  character.
- 932 characters with several codes are encoded as Windows does: the lowest code, except that the
  NEC-selected rows 0xED and 0xEE come after the IBM extension rows 0xFA to 0xFC (Python picks them).
- 936, 949 and 950: every single byte and byte pair, and every character of the basic plane, where
  Python's cp936, cp949 and cp950 and glibc's CP936, CP949 and CP950 (whose tables the stand-in
  takes) give the same answer; where they differ neither is the Windows table, so nothing is
  expected there.
"""
import ctypes
import sys

PAGES = {1252: "cp1252", 437: "cp437", 850: "cp850", 932: "cp932", 936: "cp936", 949: "cp949", 950: "cp950",
         54936: "gb18030", 65001: "utf-8"}
GLIBC = {936: "CP936", 949: "CP949", 950: "CP950"}
WINDOWS_BYTES = {1252: {0x81: "\x81", 0x8D: "\x8d", 0x8F: "\x8f", 0x90: "\x90", 0x9D: "\x9d"}}
LEAD_932 = set(range(0x81, 0xA0)) | set(range(0xE0, 0xFD))


def units_hex(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return "".join(f"{data[i + 1]:02x}{data[i]:02x}" for i in range(0, len(data), 2)) or "-"


def bytes_hex(data):
    return data.hex() or "-"


def decode(page, data, strict):
    """Windows decoding of `data`, or None when strict and the data is invalid."""
    codec = PAGES[page]
    if page == 65001:
        try:
            return data.decode("utf-8", "strict" if strict else "replace")
        except UnicodeDecodeError:
            return None
    overrides = WINDOWS_BYTES.get(page, {})
    if not overrides:
        try:
            return data.decode(codec)
        except UnicodeDecodeError:
            return None
    try:
        return "".join(overrides.get(b) or bytes([b]).decode(codec) for b in data)
    except UnicodeDecodeError:
        return None


def decode_table_932():
    table = {}
    for b in range(256):
        if b not in LEAD_932:
            try:
                table[bytes([b])] = bytes([b]).decode("cp932")
            except UnicodeDecodeError:
                pass
    for lead in sorted(LEAD_932):
        for trail in range(0x40, 0x100):
            seq = bytes([lead, trail])
            try:
                c = seq.decode("cp932")
            except UnicodeDecodeError:
                continue
            if len(c) == 1:
                table[seq] = c
    return table


def windows_codes_932(table):
    codes = {}
    for seq, c in table.items():
        codes.setdefault(c, []).append(seq)
    # The NEC-selected IBM rows (0xED, 0xEE) rank after every other code of the character.
    return {c: min(seqs, key=lambda s: (s[0] in (0xED, 0xEE), s)) for c, seqs in codes.items()}


def encoder(page):
    codec = PAGES[page]
    overrides = {c: bytes([b]) for b, c in WINDOWS_BYTES.get(page, {}).items()}
    codes = windows_codes_932(decode_table_932()) if page == 932 else None

    def encode_char(c):
        """The bytes of one code point, or None for the default character."""
        if c in overrides:
            return overrides[c]
        if codes is not None:
            return codes.get(c)
        try:
            data = c.encode(codec)
        except UnicodeEncodeError:
            return None
        return data if decode(page, data, True) == c else None

    def encode(text):
        out, used = b"", False
        for c in text:
            data = encode_char(c)
            if data is None:
                out, used = out + b"?", True
            else:
                out += data
        return out, used

    return encode


def emit_decode(out, page, data, strict):
    result = decode(page, data, strict)
    out.append(f"D {page} {int(strict)} {bytes_hex(data)} {'INVALID' if result is None else units_hex(result)}")


class Glibc:
    """glibc's iconv through ctypes: one conversion of a whole text, or None when it refuses it."""

    def __init__(self):
        self.libc = ctypes.CDLL("libc.so.6")
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.libc.iconv_close.argtypes = [ctypes.c_void_p]
        self.handles = {}

    def convert(self, to, frm, data):
        key = (to, frm)
        if key not in self.handles:
            self.handles[key] = self.libc.iconv_open(to.encode(), frm.encode())
        cd = self.handles[key]
        self.libc.iconv(cd, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        dst = ctypes.create_string_buffer(64)
        src_ptr, dst_ptr = ctypes.c_char_p(ctypes.addressof(src)), ctypes.c_char_p(ctypes.addressof(dst))
        src_left, dst_left = ctypes.c_size_t(len(data)), ctypes.c_size_t(64)
        rc = self.libc.iconv(cd, ctypes.byref(src_ptr), ctypes.byref(src_left), ctypes.byref(dst_ptr),
                             ctypes.byref(dst_left))
        if rc == ctypes.c_size_t(-1).value or src_left.value != 0:
            return None
        return dst.raw[:64 - dst_left.value]

    def decode(self, page, data):
        out = self.convert("UTF-16LE", GLIBC[page], data)
        return None if out is None else out.decode("utf-16-le", "surrogatepass")

    def encode(self, page, c):
        return self.convert(GLIBC[page], "UTF-16LE", c.encode("utf-16-le", "surrogatepass"))


def emit_encode(out, encode, page, text):
    data, used = encode(text)
    out.append(f"E {page} {units_hex(text)} {bytes_hex(data)} {int(used)}")


# Hand-picked cases: main paths, invalid sequences, unmappable characters, embedded NULs.
DECODE_CASES = [
    (1252, b"Gr\xfc\xdfe \x80 \x9f\xff"), (1252, b"a\x00b\x00"), (1252, b"\x81\x8d\x8f\x90\x9d"),
    (437, b"\x80\x81\x82\x9b\xe1\xfe\xff"), (437, b"\x01\x7f\x00x"),
    (850, b"\x80\x9b\x9d\xd5\xee\xff"), (850, b"\x00\x00"),
    (932, b"\x93\xfa\x96\x7b\x8c\xea"), (932, b"\xb1\xb2\xb3 ABC\x5c\x7e"), (932, b"\x82\xa0\x00\x82\xa2"),
    (932, b"\x80\xa0\xfd\xfe\xff"), (932, b"\x81"), (932, b"\x81\x20"), (932, b"\x85\x40"),
    (932, b"\xf0\x40\xf9\xfc"), (932, b"\x87\x40\xed\x40\xfa\x40\xfc\x4b"),
    (65001, b"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"), (65001, b"a\x00\xc3\xa9\x00"),
    (65001, b"\xc0\xaf"), (65001, b"\xe0\x80\xaf"), (65001, b"\xed\xa0\x80"), (65001, b"\xf4\x90\x80\x80"),
    (65001, b"\xf5\x80"), (65001, b"\x80\xbf"), (65001, b"\xe2\x82"), (65001, b"\xf0\x9f\x98"),
    (65001, b"a\xe2\x82b\xf0\x9fc"), (65001, b"\xef\xbb\xbfx"), (65001, b"\xf4\x8f\xbf\xbf"),
    (54936, b"a\xb0\xa1\x81\x30\x81\x30\x90\x30\x81\x30\xe3\x32\x9a\x35"), (54936, b"\x81"),
    (54936, b"\x81\x30\x81"), (54936, b"\xff\x41"),
]
ENCODE_CASES = [
    (1252, "Gr\u00fc\u00dfe \u20ac \u0178"), (1252, "\u0100\u4e00x"), (1252, "a\x00b"),
    (1252, "\U0001f600"), (1252, "\u0081\u008d\u008f\u0090\u009d"),
    (437, "\u00e9\u00c7\u2592\u03b1\u221a"), (437, "\u20ac\u00e0"), (437, "\x00\x7f"),
    (850, "\u00e9\u0131\u00ee\u00a4"), (850, "\u20ac\u2592"),
    (932, "\u65e5\u672c\u8a9e \uff71"), (932, "\u00a5\u203e\u2014\u00a2"), (932, "\u2170\u2252\u2160\uffe2"),
    (932, "\x80\uf8f0\uf8f3\ue000"), (932, "\u4e00\x00\u00e9"), (932, "\U00020000"),
    (65001, "caf\u00e9 \u20ac \U0001f600"), (65001, "a\x00\uffff\ufffd"),
    (54936, "a\u554a\u0080\U00010000\U0010ffff\u20ac\x00"),
]


def main():
    out = []
    for page, data in DECODE_CASES:
        for strict in (True, False):
            if strict or page == 65001:
                emit_decode(out, page, data, strict)
    encoders = {page: encoder(page) for page in PAGES}
    for page, text in ENCODE_CASES:
        emit_encode(out, encoders[page], page, text)

    # Every byte of the single-byte pages and every single byte and pair of 932, both directions.
    for page in (1252, 437, 850, 932):
        for b in range(256):
            emit_decode(out, page, bytes([b]), True)
    for lead in sorted(LEAD_932):
        for trail in range(0x40, 0x100):
            emit_decode(out, 932, bytes([lead, trail]), True)
    for page in (1252, 437, 850, 932):
        for code in range(0x10000):
            if not 0xD800 <= code <= 0xDFFF:
                emit_encode(out, encoders[page], page, chr(code))
    # GB18030 maps every character: every 7th code point of the basic plane. Left out: the surrogates,
    # and where the two editions differ (glibc follows the 2022 edition, Python the 2005 one, which
    # maps the vertical forms U+FE10 to U+FE19 and the ideographs U+9FB4 to U+9FBB to private-use code
    # points): those and the private-use area.
    def same_in_both_editions(code):
        return not (0xD800 <= code <= 0xF8FF or 0xFE10 <= code <= 0xFE19 or 0x9FB4 <= code <= 0x9FBB)

    for code in range(0, 0x10000, 7):
        if same_in_both_editions(code):
            emit_encode(out, encoders[54936], 54936, chr(code))
            emit_decode(out, 54936, chr(code).encode("gb18030"), True)
    # 936, 949, 950 where Python and glibc agree.
    glibc = Glibc()
    for page in (936, 949, 950):
        sequences = [bytes([b]) for b in range(0x80)]
        sequences += [bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in range(0x40, 0xFF)]
        for data in sequences:
            if decode(page, data, True) == glibc.decode(page, data):
                emit_decode(out, page, data, True)
        for code in range(0x10000):
            if 0xD800 <= code <= 0xDFFF:
                continue
            c = chr(code)
            data, _ = encoders[page](c)
            theirs = glibc.encode(page, c)
            if theirs is not None and glibc.decode(page, theirs) != c:
                theirs = None  # glibc's one-way mappings: the stand-in writes the default there
            if data == (theirs if theirs is not None else b"?"):
                emit_encode(out, encoders[page], page, c)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
