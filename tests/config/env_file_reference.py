#!/usr/bin/env python3
"""An independent writer and reader of the environment export file, from its layout alone.

    env_file_reference.py write SPEC.json OUT   writes the file that SPEC describes
    env_file_reference.py read FILE CODEPAGE [wide]  prints what FILE holds, one line per key and value
                                                 (wide: a bare key tree is in the wide form)

All integers are 32-bit little-endian. A text counts its NUL: UTF-16LE units in the wide form ("HLXENVW"),
bytes of the ANSI code page in the ANSI form ("HLXENV"). The reader prints value data as the registry
holds it (UTF-16LE texts with their NULs), checks every terminator and every length against its limit,
recomputes the limits that a writer puts in each record and prints "error ..." for anything amiss.

SPEC: {"form": "ansi"|"wide", "codepage": 1252, "environment": "Name" or null (a bare key tree),
       "root": 2147483649, "records": [KEY, ...]}
KEY:  {"name": "...", "class": "", "values": [[name, type, data], ...], "subkeys": [KEY, ...]}
data: a text (types 1, 2), a list of texts (7), a number (4), else a hex string of the bytes.
"""
import json
import struct
import sys

REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_MULTI_SZ = 1, 2, 4, 7
LAST_WRITE = 0x01D9C0FFEE000000


def wide_len(text):
    return len(text.encode("utf-16le")) // 2


def registry_data(vtype, data):
    if vtype in (REG_SZ, REG_EXPAND_SZ):
        return (data + "\0").encode("utf-16le")
    if vtype == REG_MULTI_SZ:
        if not data:
            return "\0\0".encode("utf-16le")
        return "".join(s + "\0" for s in data).encode("utf-16le") + b"\0\0"
    if vtype == REG_DWORD:
        return struct.pack("<I", data)
    return bytes.fromhex(data)


class Writer:
    def __init__(self, form, codepage):
        self.wide = form == "wide"
        self.codec = "cp%d" % codepage
        self.out = bytearray()

    def u32(self, value):
        self.out += struct.pack("<I", value)

    def text(self, text):
        if self.wide:
            self.u32(wide_len(text) + 1)
            self.out += (text + "\0").encode("utf-16le")
        else:
            raw = text.encode(self.codec) + b"\0"
            self.u32(len(raw))
            self.out += raw

    def value(self, name, vtype, data):
        self.text(name)
        self.u32(vtype)
        if self.wide or vtype not in (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ):
            raw = registry_data(vtype, data)
        elif vtype == REG_MULTI_SZ:
            raw = b"".join(s.encode(self.codec) + b"\0" for s in data) + b"\0"
            if not data:
                raw += b"\0"
        else:
            raw = data.encode(self.codec)
        self.u32(len(raw))
        self.out += raw

    def key(self, key):
        values = key.get("values", [])
        subkeys = key.get("subkeys", [])
        self.text(key["name"])
        self.text(key.get("class", ""))
        self.u32(len(subkeys))
        self.u32(256)
        self.u32(max([wide_len(k.get("class", "")) for k in subkeys] or [0]) + 1)
        self.u32(len(values))
        self.u32(max(max([wide_len(v[0]) for v in values] or [0]) + 1, 256))
        self.u32(max([len(registry_data(v[1], v[2])) for v in values] or [0]))
        self.u32(0)
        self.out += struct.pack("<Q", LAST_WRITE)
        for v in values:
            self.value(*v)
        for k in subkeys:
            self.key(k)


def write(spec_path, out_path):
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    w = Writer(spec["form"], spec.get("codepage", 1252))
    records = spec["records"]
    if spec.get("environment") is not None:
        w.out += b"HLXENVW\0" if w.wide else b"HLXENV\0\0"
        w.u32(2)
        w.text(spec["environment"])
        w.u32(0)
    w.u32(spec.get("root", 0x80000001))
    w.u32(len(records))
    w.u32(spec.get("name_limit", max([wide_len(r["name"]) for r in records] or [0]) + 1))
    w.u32(261)
    for r in records:
        w.key(r)
    with open(out_path, "wb") as f:
        f.write(bytes(w.out))


class Reader:
    def __init__(self, data, codepage):
        self.data = data
        self.at = 0
        self.codec = "cp%d" % codepage
        self.wide = False
        self.lines = []

    def error(self, what):
        self.lines.append("error " + what)

    def take(self, size):
        if self.at + size > len(self.data):
            raise EOFError("short at %d" % self.at)
        chunk = self.data[self.at:self.at + size]
        self.at += size
        return chunk

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def text(self, limit=None):
        length = self.u32()
        raw = self.take(length * 2 if self.wide else length)
        if self.wide:
            text = raw.decode("utf-16le")
        else:
            text = raw.decode(self.codec)
        if not text.endswith("\0"):
            self.error("text without NUL at %d" % self.at)
        text = text[:-1]
        if limit is not None and wide_len(text) + 1 > limit:
            self.error("text %r beyond its limit %d" % (text, limit))
        return text

    def value(self, name_limit, data_limit):
        name = self.text(name_limit)
        vtype = self.u32()
        length = self.u32()
        raw = self.take(length)
        if not self.wide and vtype in (REG_SZ, REG_EXPAND_SZ):
            if b"\0" in raw:
                self.error("ANSI text with a NUL")
            data = (raw.decode(self.codec) + "\0").encode("utf-16le")
        elif not self.wide and vtype == REG_MULTI_SZ:
            if not raw.endswith(b"\0\0"):
                self.error("ANSI multi-string without its end")
            parts = [p for p in raw[:-2].split(b"\0")] if raw != b"\0\0" else []
            data = registry_data(REG_MULTI_SZ, [p.decode(self.codec) for p in parts])
        else:
            data = raw
        if len(data) > data_limit:
            self.error("data of %r beyond its limit" % name)
        self.lines.append("value %s | %d | %s" % (name, vtype, data.hex() or "-"))
        return name, data

    def key(self, depth, name_limit, class_limit):
        name = self.text(name_limit)
        kclass = self.text(class_limit)
        subkeys, sk_name_limit, sk_class_limit, values, vn_limit, vd_limit, _sd = struct.unpack("<7I", self.take(28))
        self.take(8)
        self.lines.append("key %d %s | %s" % (depth, name, kclass))
        if sk_name_limit != 256:
            self.error("sub-key name limit %d" % sk_name_limit)
        read_values = [self.value(vn_limit, vd_limit * (1 if self.wide else 2)) for _ in range(values)]
        want_vn = max(max([wide_len(n) for n, _ in read_values] or [0]) + 1, 256)
        want_vd = max([len(d) for _, d in read_values] or [0])
        if (vn_limit, vd_limit) != (want_vn, want_vd):
            self.error("value limits %d %d, want %d %d" % (vn_limit, vd_limit, want_vn, want_vd))
        classes = [self.key(depth + 1, sk_name_limit, sk_class_limit) for _ in range(subkeys)]
        want_skc = max([wide_len(c) for c in classes] or [0]) + 1
        if sk_class_limit != want_skc:
            self.error("sub-key class limit %d, want %d" % (sk_class_limit, want_skc))
        return kclass

    def tree(self):
        root, count, name_limit, class_limit = struct.unpack("<4I", self.take(16))
        self.lines.append("tree %08x %d %d %d" % (root, count, name_limit, class_limit))
        for _ in range(count):
            self.key(0, name_limit, class_limit)


def read(path, codepage, wide_tree):
    with open(path, "rb") as f:
        data = f.read()
    r = Reader(data, codepage)
    try:
        magic = data[:8]
        if magic in (b"HLXENVW\0", b"HLXENV\0\0"):
            r.take(8)
            r.wide = magic == b"HLXENVW\0"
            version = r.u32()
            name = r.text()
            reserved = r.u32()
            r.lines.append("header %s %d %s %d" % ("wide" if r.wide else "ansi", version, name, reserved))
        else:
            r.wide = wide_tree
        r.tree()
        if r.at != len(data):
            r.error("%d bytes after the tree" % (len(data) - r.at))
    except (EOFError, UnicodeDecodeError, struct.error) as e:
        r.error(str(e))
    sys.stdout.buffer.write(("\n".join(r.lines) + "\n").encode("utf-8"))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    else:
        read(sys.argv[2], int(sys.argv[3]), len(sys.argv) > 4 and sys.argv[4] == "wide")
