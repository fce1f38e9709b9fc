#!/usr/bin/env python3
"""Writes src/nls/bidi/bidi_tables.cc: the character data of the bidirectional layout.

- The bidirectional class of every UCS-2 unit (two levels: a class per 256-unit block, or a page),
  from the categories of Python's unicodedata with the layout's own decisions applied (below).
- The Arabic joining value of U+0600..U+06FF and U+FE70..U+FEFF, from the presentation forms'
  compatibility decompositions (<isolated>, <final>, <initial>, <medial>).
- The base letters of the presentation forms U+FE70..U+FEFC (the alef of a lam-alef ligature apart).
- The byte-to-character tables of the code pages of classes 0 to 10, and the published 864 table
  (letters as presentation forms) in slot 11, from glibc iconv; bytes without a character are U+001A.
- The one-way mappings of the Arabic code sets (classes 0 to 5): characters that no byte of the class's
  table gives back but that ICU's converter of the code page maps with its fallbacks (through ICU's C
  API, libicuuc), above all the presentation forms of shaped output. The host transform's reverse
  tables take them after the round-trip mappings. ICU has no 1046 converter; 425 (no mapping on the
  machine) takes the extras of 420, whose table it uses. Bytes that glibc and ICU read differently are listed
  in the output for review.

The table is committed so that layouts never change with the build machine; this script documents how
it was made: python3 tools/gen_bidi_tables.py > src/nls/bidi/bidi_tables.cc
"""
import ctypes
import ctypes.util
import re
import subprocess
import unicodedata

# Engine class numbers.
B, S, L, R, EN, AN, ET, ES, CS, WS, ON, FMT, AL = range(13)
UCD = {'B': B, 'S': S, 'L': L, 'R': R, 'EN': EN, 'AN': AN, 'ET': ET, 'ES': ES, 'CS': CS,
       'WS': WS, 'ON': ON, 'AL': AL}


def rng(a, b):
    return set(range(a, b + 1))


EXACT = {
    B: {0x0A, 0x0D, 0x2028, 0x2029},
    S: {0x09},
    WS: {0x20, 0xA0, 0x3000} | rng(0x2000, 0x200B),
    EN: rng(0x30, 0x39) | {0xB2, 0xB3, 0xB9, 0x2070} | rng(0x06F0, 0x06F9) | rng(0x2074, 0x2079)
        | rng(0x2080, 0x2089) | rng(0xFF10, 0xFF19),
    AN: rng(0x0660, 0x0669) | {0x066B, 0x066C},
    ES: {ord('/')},
    CS: {ord(','), ord('.'), ord(':')},
    ET: {ord(c) for c in '#$%+-'} | rng(0xA2, 0xA5) | {0xB0, 0xB1, 0x066A} | rng(0x2030, 0x2034)
        | {0x207A, 0x207B, 0x208A, 0x208B} | rng(0x20A0, 0x20AB),
    FMT: {0x202A, 0x202E} | rng(0x206C, 0x206F),
}


def bidi_class(u):
    for k, members in EXACT.items():
        if u in members:
            return k
    ch = chr(u)
    cat = unicodedata.category(ch)
    ucd = unicodedata.bidirectional(ch)
    assigned = cat != 'Cn'
    if 0x0590 <= u <= 0x05FF and assigned:
        return R
    if u == 0x200F or (0xFB50 <= u <= 0xFDFF and assigned) or 0xFE70 <= u <= 0xFE7F:
        return R
    if 0xFE80 <= u <= 0xFEFC or u in (0x060C, 0x061B):
        return AL
    if 0x0600 <= u <= 0x06FF and cat[0] in 'LM':
        return AL
    if ucd == 'NSM':
        return L
    c = UCD.get(ucd)
    if c is None or c in EXACT:  # other controls and the members left out of the exact sets
        return ON
    return c


def class_tables():
    level1, pages = [], []
    for hi in range(256):
        block = [bidi_class(hi * 256 + lo) for lo in range(256)]
        if len(set(block)) == 1:
            level1.append(block[0])
        else:
            pages.append(block)
            level1.append(0x10 + len(pages) - 1)
    return level1, pages


def decomposition(u):
    d = unicodedata.decomposition(chr(u)).split()
    if not d or not d[0].startswith('<'):
        return None, []
    return d[0], [int(x, 16) for x in d[1:]]


FORM = {'<isolated>': 0, '<final>': 1, '<initial>': 2, '<medial>': 3}
ALEFS = (0x0622, 0x0623, 0x0625, 0x0627)
LAM = 0x0644


def joining_tables():
    forms = {}  # base letter -> {form: code}
    deshape = [0] * (0xFEFD - 0xFE70)
    alef = [0] * (0xFEFD - 0xFE70)
    pres = [0] * 0x90
    for u in range(0xFE70, 0xFEFD):
        tag, parts = decomposition(u)
        if tag not in FORM:
            continue
        form = FORM[tag]
        if len(parts) == 2 and parts[0] == 0x20:  # isolated vowel mark
            deshape[u - 0xFE70] = parts[1]
            pres[u - 0xFE70] = ((parts[1] - 0x600) << 8) | 0x04
        elif len(parts) == 2 and parts[0] == 0x0640:  # vowel mark on tatweel
            deshape[u - 0xFE70] = parts[1]
            pres[u - 0xFE70] = ((parts[1] - 0x600) << 8) | 0x03
        elif len(parts) == 2 and parts[0] == LAM:  # lam-alef ligature
            deshape[u - 0xFE70] = LAM
            alef[u - 0xFE70] = parts[1]
            pres[u - 0xFE70] = ((LAM - 0x600) << 8) | 0x10 | form
        elif len(parts) == 1:
            base = parts[0]
            deshape[u - 0xFE70] = base
            forms.setdefault(base, {})[form] = u
            low = form | (0x10 if base == LAM else 0) | (0x20 if base in ALEFS else 0)
            pres[u - 0xFE70] = ((base - 0x600) << 8) | low
    arabic = [0] * 0x100
    for base in range(0x0622, 0x064B):
        f = forms.get(base)
        if base == 0x0640:
            arabic[base - 0x600] = 0x03
            continue
        if not f or 0 not in f:
            continue
        bits = 0x01 if 1 in f else 0
        if 2 in f or 3 in f:
            bits |= 0x02
        bits |= 0x10 if base == LAM else 0
        bits |= 0x20 if base in ALEFS else 0
        arabic[base - 0x600] = ((f[0] - 0xFE70) << 8) | bits
    arabic[0x21] = (0x10 << 8) | 0x04  # hamza: isolated form only, transparent for joining
    for i, mark in enumerate(range(0x064B, 0x0653)):
        arabic[mark - 0x600] = ((2 * i) << 8) | 0x03
    arabic[0x70] = 0x04
    # Lam-alef markers: right-joining, their forms those of the ligature for the alef.
    for marker, lig in zip(range(0x065C, 0x0660), (0xFEF5, 0xFEF7, 0xFEF9, 0xFEFB)):
        arabic[marker - 0x600] = ((lig - 0xFE70) << 8) | 0x01
    return arabic, pres, deshape, alef


CODE_PAGES = ['IBM420', None, 'IBM864', 'IBM1046', 'IBM1089', 'CP1256',
              'IBM424', 'IBM862', 'IBM856', 'IBM916', 'CP1255', 'IBM864']


def iconv_table(name):
    table = []
    for b in range(256):
        p = subprocess.run(['iconv', '-f', name, '-t', 'UTF-16BE'], input=bytes([b]),
                           capture_output=True)
        table.append(int.from_bytes(p.stdout, 'big') if p.returncode == 0 and len(p.stdout) == 2
                     else 0x1A)
    return table


def code_page_tables(deshape):
    tables = []
    for cls, name in enumerate(CODE_PAGES):
        # No mapping of 425 is on the machine: its class uses the 420 table.
        table = iconv_table(name if name else 'IBM420')
        if cls == 2:  # the 864 table of implicit text: letters as their base characters
            table = [deshape[c - 0xFE70] if 0xFE70 <= c <= 0xFEFC and deshape[c - 0xFE70]
                     and c not in range(0xFEF5, 0xFEFD) else c for c in table]
        tables.append(table)
    return tables


ICU_CONVERTERS = {0: 'ibm-420_X120-1999', 1: 'ibm-420_X120-1999', 2: 'ibm-864', 4: 'ibm-1089',
                  5: 'windows-1256'}


class Icu:
    """The few converter calls of ICU's C API, through libicuuc (its symbols carry the version)."""

    def __init__(self):
        path = ctypes.util.find_library('icuuc')
        self.lib = ctypes.CDLL(path)
        self.suffix = '_' + re.search(r'\.so\.(\d+)', path).group(1)
        self.open = self.fn('ucnv_open', ctypes.c_void_p, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)])
        self.close = self.fn('ucnv_close', None, [ctypes.c_void_p])
        self.set_fallback = self.fn('ucnv_setFallback', None, [ctypes.c_void_p, ctypes.c_int8])
        self.set_from_u_callback = self.fn('ucnv_setFromUCallBack', None, [ctypes.c_void_p] * 5 +
                                           [ctypes.POINTER(ctypes.c_int)])
        self.set_to_u_callback = self.fn('ucnv_setToUCallBack', None, [ctypes.c_void_p] * 5 +
                                         [ctypes.POINTER(ctypes.c_int)])
        self.from_uchars = self.fn('ucnv_fromUChars', ctypes.c_int32, [
            ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32, ctypes.POINTER(ctypes.c_uint16), ctypes.c_int32,
            ctypes.POINTER(ctypes.c_int)])
        self.to_uchars = self.fn('ucnv_toUChars', ctypes.c_int32, [
            ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint16), ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32,
            ctypes.POINTER(ctypes.c_int)])
        self.from_stop = ctypes.cast(getattr(self.lib, 'UCNV_FROM_U_CALLBACK_STOP' + self.suffix), ctypes.c_void_p)
        self.to_stop = ctypes.cast(getattr(self.lib, 'UCNV_TO_U_CALLBACK_STOP' + self.suffix), ctypes.c_void_p)

    def fn(self, name, restype, argtypes):
        f = getattr(self.lib, name + self.suffix)
        f.restype, f.argtypes = restype, argtypes
        return f

    def converter(self, name):
        status = ctypes.c_int(0)
        c = self.open(name.encode(), ctypes.byref(status))
        if status.value > 0:
            raise SystemExit(f'ICU has no converter {name}')
        self.set_from_u_callback(c, self.from_stop, None, None, None, ctypes.byref(status))
        self.set_to_u_callback(c, self.to_stop, None, None, None, ctypes.byref(status))
        self.set_fallback(c, 1)
        return c

    def encode_all(self, name):
        """Every BMP character that the converter writes as one byte, fallbacks included."""
        c = self.converter(name)
        out, status = {}, ctypes.c_int(0)
        buf = ctypes.create_string_buffer(8)
        unit = (ctypes.c_uint16 * 1)()
        for u in range(1, 0x10000):
            if 0xD800 <= u < 0xE000:
                continue
            status.value = 0
            unit[0] = u
            if self.from_uchars(c, buf, 8, unit, 1, ctypes.byref(status)) == 1 and status.value <= 0:
                out[u] = buf.raw[0]
        self.close(c)
        return out

    def decode_all(self, name):
        c = self.converter(name)
        out, status = {}, ctypes.c_int(0)
        units = (ctypes.c_uint16 * 4)()
        for b in range(256):
            status.value = 0
            if self.to_uchars(c, units, 4, bytes([b]), 1, ctypes.byref(status)) == 1 and status.value <= 0:
                out[b] = units[0]
        self.close(c)
        return out


def reverse_extras(tables):
    """(class, character, byte) for the characters that ICU maps and the class's table does not give."""
    icu = Icu()
    extras, differences = [], []
    for cls, name in sorted(ICU_CONVERTERS.items()):
        table = tables[cls]
        decoded = icu.decode_all(name)
        for b, c in decoded.items():
            ref = tables[11][b] if cls == 2 else table[b]
            if ref != 0x1A and c != 0x1A and ref != c:
                differences.append(f'{name}: byte {b:02X} is U+{ref:04X} here, U+{c:04X} in ICU')
        present = set(table) | (set(tables[11]) if cls == 2 else set())
        for c, b in sorted(icu.encode_all(name).items()):
            if c not in present and c != 0x1A:
                extras.append((cls, c, b))
    return extras, differences


def emit(name, ctype, values, per_line=16):
    print(f'const {ctype} {name}[{len(values)}] = {{')
    for i in range(0, len(values), per_line):
        print('    ' + ' '.join(f'0x{v:0{4 if ctype == "uint16_t" else 2}X},' for v in values[i:i + per_line]))
    print('};')


def main():
    level1, pages = class_tables()
    arabic, pres, deshape, alef = joining_tables()
    tables = code_page_tables(deshape)
    extras, differences = reverse_extras(tables)
    print('// Generated by tools/gen_bidi_tables.py; do not edit.')
    print('#include "nls/bidi/bidi_tables.h"')
    print()
    print('namespace hlx::bidi {')
    print()
    emit('kClassBlocks', 'uint8_t', level1)
    print(f'const uint8_t kClassPages[{len(pages)}][256] = {{')
    for p in pages:
        print('    {')
        for i in range(0, 256, 16):
            print('        ' + ' '.join(f'{v},' for v in p[i:i + 16]))
        print('    },')
    print('};')
    print(f'const unsigned kClassPageCount = {len(pages)};')
    emit('kJoiningArabic', 'uint16_t', arabic)
    emit('kJoiningForms', 'uint16_t', pres)
    emit('kDeshapeBase', 'uint16_t', deshape)
    emit('kDeshapeAlef', 'uint16_t', alef)
    print('const uint16_t kCodePageTables[12][256] = {')
    for t in tables:
        print('    {')
        for i in range(0, 256, 16):
            print('        ' + ' '.join(f'0x{v:04X},' for v in t[i:i + 16]))
        print('    },')
    print('};')
    # The forward tables stay glibc's; where ICU reads a byte otherwise it is listed for review (control
    # bytes of 864 and 1256 only, when these were made).
    for d in differences:
        print(f'// {d}')
    print(f'const ReverseExtra kReverseExtras[{len(extras)}] = {{')
    for i in range(0, len(extras), 4):
        print('   ' + ''.join(f' {{{cls}, 0x{c:04X}, 0x{b:02X}}},' for cls, c, b in extras[i:i + 4]))
    print('};')
    print(f'const unsigned kReverseExtraCount = {len(extras)};')
    print()
    print('}  // namespace hlx::bidi')


main()
