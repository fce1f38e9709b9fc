#!/usr/bin/env python3
"""Checks the generated conversion tables with Python alone: every file's form and size from the layout
(struct), every entry of a table whose CCSID glibc knows against glibc iconv, with the committed list
of differences matching exactly, Python's codecs as a third opinion, and the trace's EBCDIC column.

  nl_tables_check.py <build nltables directory> <source directory> <ebcdic column header>
"""
import ctypes
import os
import struct
import subprocess
import sys

GLIBC = {37: "IBM037", 273: "IBM273", 420: "IBM420", 424: "IBM424", 437: "IBM437", 500: "IBM500",
         850: "IBM850", 870: "IBM870", 875: "IBM875", 891: "IBM891", 904: "IBM904", 1025: "IBM1025",
         1026: "IBM1026", 1046: "IBM1046", 1112: "IBM1112", 1140: "IBM1140", 1252: "CP1252"}
# Where Python's codec alone disagrees with both ICU and glibc: (ccsid, byte) -> reason.
PYTHON_ONLY = {(273, 0xBC): "Python's cp273 has OVERLINE where ICU and glibc have MACRON"}
PYTHON = {37: "cp037", 273: "cp273", 500: "cp500", 1140: "cp1140", 437: "cp437", 850: "cp850"}
# The double-byte tables: the host CCSIDs glibc knows by name, and the double-byte parts whose source
# is another CCSID's (300 through 930), which glibc is asked through that CCSID.
GLIBC_DBCS = {930: "IBM930", 939: "IBM939", 933: "IBM933", 935: "IBM935", 937: "IBM937", 1364: "IBM1364",
              1371: "IBM1371", 1388: "IBM1388", 1399: "IBM1399", 300: "IBM930"}
DBCS_CCSIDS = {300, 834, 835, 837, 930, 933, 935, 937, 939, 1364, 1371, 1388, 1399, 4930, 4933, 5026, 5035,
               16684}
UCS2 = 13488
HEADER = 1280


class Iconv:
    """glibc iconv in this process (one call per character is too slow through the iconv program)."""

    libc = ctypes.CDLL("libc.so.6")
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4

    def __init__(self, to, frm):
        self.cd = self.libc.iconv_open(to.encode(), frm.encode())

    def __call__(self, data):
        inb, outb = ctypes.create_string_buffer(data, len(data)), ctypes.create_string_buffer(16)
        ip, op = ctypes.c_void_p(ctypes.addressof(inb)), ctypes.c_void_p(ctypes.addressof(outb))
        il, ol = ctypes.c_size_t(len(data)), ctypes.c_size_t(16)
        self.libc.iconv(self.cd, None, None, None, None)
        r = self.libc.iconv(self.cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op), ctypes.byref(ol))
        if r == ctypes.c_size_t(-1).value or il.value:
            return None
        return outb.raw[:16 - ol.value]


def dbcs_points(data):
    """The (index, code point) of every entry of a double-byte file, from its header's index maps."""
    trail_count, lead_count = struct.unpack_from("<HH", data, 70)
    def bytes_of(offset, count):
        # A map numbers its bytes 0 up; with 256 of them the last number is 0xFF, the "none" mark.
        if count == 256:
            return list(range(256))
        return sorted((b for b in range(256) if data[offset + b] != 0xFF), key=lambda b: data[offset + b])
    leads, trails = bytes_of(768, lead_count), bytes_of(1024, trail_count)
    for i, lead in enumerate(leads):
        for j, trail in enumerate(trails):
            yield i * len(trails) + j, lead << 8 | trail


def check_dbcs(name, data, s, t, shared, found, failures):
    size = len(data)
    (parameter,) = struct.unpack_from("<I", data, HEADER)
    trail_count, lead_count = struct.unpack_from("<HH", data, 70)
    (related,) = struct.unpack_from("<I", data, 250)
    if parameter != size - HEADER or struct.unpack_from(">H", data, HEADER + 4)[0] != 4:
        failures.append("%s: parameter length %d or code point wrong" % (name, parameter))
    if size != HEADER + 6 + 2 * lead_count * trail_count:
        failures.append("%s: size %d, %d lead and %d trail bytes" % (name, size, lead_count, trail_count))
    if struct.unpack_from("<5I", data, 128) != (256, 128, 768, 1024, 640) or related not in (0, 262, 518):
        failures.append("%s: offsets or related length %d wrong" % (name, related))
    if s == 300 and (trail_count, lead_count) + struct.unpack_from("<HH", data, 64) != (191, 51, 0x4040, 0xFEFE):
        failures.append("%s: the 300 header is %r" % (name, (trail_count, lead_count, data[64:68].hex())))
    if s == UCS2 and size != 97542:
        failures.append("%s: a 13488 source has %d bytes, not 97,542" % (name, size))
    if s == 930 and data[250:250 + 518] != open(os.path.join(shared, "012234b0.tbl"), "rb").read():
        failures.append("%s: the related table is not 290 -> 13488" % name)
    host = s if t == UCS2 else t
    if host not in GLIBC_DBCS:
        return
    if t == UCS2:
        decode = Iconv("UTF-16BE", GLIBC_DBCS[host])
        for index, point in dbcs_points(data):
            (entry,) = struct.unpack_from(">H", data, HEADER + 6 + 2 * index)
            out = decode(bytes([0x0E, point >> 8, point & 0xFF, 0x0F]))
            glibc = struct.unpack(">H", out)[0] if out and len(out) == 2 else 0xFFFD
            if entry != glibc:
                found.add((s, t, point, entry, glibc))
    else:
        decode = Iconv("UTF-16BE", GLIBC_DBCS[host])
        (substitute,) = struct.unpack_from("<H", data, 98)
        for index, point in dbcs_points(data):
            (entry,) = struct.unpack_from(">H", data, HEADER + 6 + 2 * index)
            if entry == substitute:
                continue
            out = decode(bytes([0x0E, entry >> 8, entry & 0xFF, 0x0F]))
            glibc = struct.unpack(">H", out)[0] if out and len(out) == 2 else 0
            if glibc != point:
                found.add((s, t, point, entry, glibc))


def glibc_characters(name):
    out = []
    for b in range(256):
        r = subprocess.run(["iconv", "-f", name, "-t", "UTF-16BE"], input=bytes([b]), capture_output=True)
        out.append(struct.unpack(">H", r.stdout)[0] if r.returncode == 0 and len(r.stdout) == 2 else 0)
    return out


def main():
    tables, source, column_header = sys.argv[1:4]
    failures = []
    differences = set()
    with open(os.path.join(source, "data/nltables/glibc_differences.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                ccsid, byte, table, glibc = line.split()[:4]
                differences.add((int(ccsid), int(byte, 16), int(table, 16), int(glibc, 16)))
    dbcs_differences = set()
    with open(os.path.join(source, "data/nltables/glibc_dbcs_differences.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                fields = line.split()
                dbcs_differences.add((int(fields[0]), int(fields[1]), int(fields[2], 16), int(fields[3], 16),
                                      int(fields[4], 16)))
    found = set()
    dbcs_found = set()
    shared = os.path.join(tables, "Shared")
    names = sorted(os.listdir(shared))
    for required in ("002534b0.tbl", "012c34b0.tbl", "34b0012c.tbl", "03a234b0.tbl", "34b003a2.tbl"):
        if required not in names:
            failures.append("%s was not generated" % required)
    for name in names:
        data = open(os.path.join(shared, name), "rb").read()
        s, t = int(name[:4], 16), int(name[4:8], 16)
        (length,) = struct.unpack_from("<I", data)
        if s in DBCS_CCSIDS or s == UCS2:
            if length != len(data):
                failures.append("%s: length word %d, size %d" % (name, length, len(data)))
                continue
            check_dbcs(name, data, s, t, shared, dbcs_found, failures)
            continue
        expected = 518 if t == 13488 else 262
        if length != len(data) or length != expected:
            failures.append("%s: length word %d, size %d, expected %d" % (name, length, len(data), expected))
            continue
        if t != 13488 or s not in GLIBC:
            continue
        entries = struct.unpack_from(">256H", data, 6)
        reference = glibc_characters(GLIBC[s])
        for b in range(256):
            if entries[b] != reference[b]:
                found.add((s, b, entries[b], reference[b]))
        if s in PYTHON:
            for b in range(256):
                try:
                    py = ord(bytes([b]).decode(PYTHON[s]))
                except UnicodeDecodeError:
                    py = 0
                if py != entries[b] and (s, b, entries[b], py) not in differences and (s, b) not in PYTHON_ONLY:
                    failures.append("%s byte %02x: table %04x, Python %04x" % (name, b, entries[b], py))
    for extra in sorted(found - differences):
        failures.append("difference not listed: %d %02x %04x %04x" % extra)
    for missing in sorted(differences - found):
        failures.append("listed difference not found: %d %02x %04x %04x" % missing)
    for extra in sorted(dbcs_found - dbcs_differences):
        failures.append("double-byte difference not listed: %d %d %04x %04x %04x" % extra)
    for missing in sorted(dbcs_differences - dbcs_found):
        failures.append("listed double-byte difference not found: %d %d %04x %04x %04x" % missing)
    text = open(column_header).read()
    rows = [line.strip() for line in text.splitlines() if line.strip().startswith('"')]
    column = "".join(r[1:r.rindex('"')].replace('\\"', '"').replace("\\\\", "\\") for r in rows)
    cp037 = "".join(c if 0x20 <= ord(c) <= 0x7E else "." for c in bytes(range(256)).decode("cp037"))
    if column != cp037:
        failures.append("EBCDIC column differs from cp037:\n%s\n%s" % (column, cp037))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
