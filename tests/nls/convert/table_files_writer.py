#!/usr/bin/env python3
"""Writes conversion-table files from their layout alone (Python's struct), for the table-file tests.

  table_files_writer.py <directory> <case>

Cases: good (37 -> 13488 from Python's cp037, and 37 -> 1252 from cp037 and cp1252), short, long,
wrong-form, length5, length150000, length150001, truncated (the length word larger than the file).
The file is named "%04x%04x.tbl" after its pair.
"""
import struct
import sys


def sbcs_to_ucs2(codec):
    entries = []
    for b in range(256):
        try:
            entries.append(ord(bytes([b]).decode(codec)))
        except UnicodeDecodeError:
            entries.append(0)
    body = struct.pack(">H", 0x0004) + struct.pack(">256H", *entries)
    return struct.pack("<I", 4 + len(body)) + body


def sbcs_to_sbcs(source, target):
    mark = None
    entries = []
    for b in range(256):
        try:
            value = bytes([b]).decode(source).encode(target)[0]
        except (UnicodeDecodeError, UnicodeEncodeError):
            value = None
        if b == 0:
            mark = value
        entries.append(mark if value is None else value)
    body = struct.pack(">H", 0x0004) + bytes(entries)
    return struct.pack("<I", 4 + len(body)) + body


def with_length(data, length):
    return struct.pack("<I", length) + data[4:]


def main():
    directory, case = sys.argv[1], sys.argv[2]
    good = sbcs_to_ucs2("cp037")
    files = {}
    if case == "good":
        files["002534b0.tbl"] = good
        files["002504e4.tbl"] = sbcs_to_sbcs("cp037", "cp1252")
    elif case == "short":
        files["002534b0.tbl"] = with_length(good[:300], 300)
    elif case == "long":
        files["002534b0.tbl"] = with_length(good + b"\0" * 10, 528)
    elif case == "wrong-form":
        files["002534b0.tbl"] = sbcs_to_sbcs("cp037", "cp1252")  # a 262-byte map where 518 belong
    elif case == "length5":
        files["002534b0.tbl"] = struct.pack("<I", 5) + b"\0"
    elif case == "length150000":
        files["002534b0.tbl"] = with_length(good + b"\0" * (150000 - len(good)), 150000)
    elif case == "length150001":
        files["002534b0.tbl"] = with_length(good + b"\0" * (150001 - len(good)), 150001)
    elif case == "truncated":
        files["002534b0.tbl"] = with_length(good, 518)[:400]
    else:
        sys.exit("unknown case " + case)
    for name, data in files.items():
        with open(directory + "/" + name, "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
