#!/usr/bin/env python3
"""Reference bytes of the XA requests and reply heads, laid out with struct from the layout tables.

Requests carry correlation identifier 0 (the client's counter varies; the test zeroes bytes 12 to 15
of what the library built before comparing). Database names are EBCDIC from Python's cp037 codec.
Each output line is one case: its name and the bytes in hex.
"""
import struct

XID_FORMAT = 0x1234
GTRID = b"gtrid"
BQUAL = b"bql"


def cp(code, data):
    return struct.pack(">IH", len(data) + 6, code) + data


def header(total, server, request_id):
    return struct.pack(">IHHIIHH", total, 0, server, 0, 0, 20, request_id)


def template(count):
    return struct.pack(">IIHH6sH", 0x80000000, 0, 1, 1, bytes(6), count)


def request(server, request_id, parameters):
    body = b"".join(parameters)
    return header(40 + len(body), server, request_id) + template(len(parameters)) + body


def xid():
    data = (GTRID + BQUAL).ljust(128, b"\x00")
    return struct.pack(">iii", XID_FORMAT, len(GTRID), len(BQUAL)) + data


def u32(code, value):
    return cp(code, struct.pack(">I", value & 0xFFFFFFFF))


def transaction(request_id, rmid, flags, options=()):
    return request(0xE00A, request_id, [u32(0x38A0, rmid), u32(0x38A5, flags), cp(0x38A2, xid())] + list(options))


def open_request(database):
    parameters = [cp(0x3803, struct.pack(">H", 37) + bytes.fromhex("E5F5D9F1D4F0F1404040"))]
    if database:
        name = database.upper().encode("cp037").ljust(18, b"\x40")
        parameters.append(cp(0x3826, struct.pack(">H", 37) + name))
    return request(0xE004, 0x1F80, parameters)


def reply(code, data=b"", error_class=0):
    head = struct.pack(">IHHIIHH", 40 + len(data), 0, 0xE00A, 0, 0, 20, 0x98A1)
    tmpl = struct.pack(">IIHH2sHhH", 0, 0, 0, 0, bytes(2), error_class, 0, 0)
    tmpl = tmpl[:18] + struct.pack(">h", code)
    return head + tmpl + data


def main():
    cases = {
        "commit": transaction(0x18A1, 7, 0),
        "rollback": transaction(0x18A8, 7, 0x20000000),
        "start_0x16": transaction(0x18A9, 9, 0x00200000,
                                  [u32(0x38A7, 30), u32(0x38A9, 60), cp(0x38AA, b"\xE2")]),
        "start_none": transaction(0x18A9, 9, 0),
        "open_empty": open_request(""),
        "open_sample": open_request("sample"),
        "recover": request(0xE00A, 0x18A7, [u32(0x38A0, 7), u32(0x38A5, 0x01000000), u32(0x38A6, 10)]),
        "reply_100": reply(100, error_class=2),
        "reply_rmerr": reply(-3, error_class=1),
        "reply_rmfail": reply(-7),
        "reply_empty": reply(0),
    }
    assert len(cases["commit"]) == 206 and len(cases["start_0x16"]) == 233
    assert len(cases["open_empty"]) == 58 and len(cases["open_sample"]) == 84 and len(cases["recover"]) == 70
    for name, data in cases.items():
        print(name, data.hex())


if __name__ == "__main__":
    main()
