#!/usr/bin/python3
"""Writes a system-object record (2240 bytes, little-endian) from a JSON description, as hex.

The layout is written here from its table, independently of the library: texts in UTF-16-LE in
their fields, the address override in ASCII, numbers as 32-bit little-endian words. Options make
hostile records: "fill" (a byte for the words a reader ignores), "unterminated" (names of text
fields to fill to their end without a terminator, repeating their text).

    system_record_reference.py '{"systemName": "SYS", "promptMode": 2, ...}'
"""
import json
import struct
import sys

SIZE = 2240
TEXTS = {  # name: (offset, bytes)
    "systemName": (0, 512),
    "description": (512, 514),
    "userId": (1026, 22),
    "defaultUserId": (1048, 22),
    "resourceText": (1584, 520),
}
WORDS = [  # name, offset (in this order from 2104)
    ("validated", 2104), ("passwordSet", 2108), ("resourceSignon", 2112), ("promptMode", 2116),
    ("defaultUserMode", 2120), ("validateMode", 2124), ("persistenceMode", 2128), ("userIdOrigin", 2132),
    ("ipAddressLookupMode", 2136), ("portLookupMode", 2140), ("secureSockets", 2144),
]
PASSWORD = (1070, 514)
OVERRIDE = (2148, 48)
TIMEOUT = 2208
IGNORED = [(2196, 12), (2212, 28)]


def record(spec):
    out = bytearray(SIZE)
    unterminated = set(spec.get("unterminated", []))
    for name, (offset, size) in TEXTS.items():
        text = spec.get(name, "").encode("utf-16-le")
        if name in unterminated:
            text = (text * (size // max(len(text), 2) + 1))[:size]
        else:
            text = text[:size - 2]
        out[offset:offset + len(text)] = text
    if "password" in spec:
        block = bytes.fromhex(spec["password"])
        assert len(block) == PASSWORD[1]
        out[PASSWORD[0]:PASSWORD[0] + PASSWORD[1]] = block
    for name, offset in WORDS:
        struct.pack_into("<I", out, offset, spec.get(name, 0))
    address = spec.get("ipAddressOverride", "").encode("ascii")
    if "ipAddressOverride" in unterminated:
        address = (address * (OVERRIDE[1] // max(len(address), 1) + 1))[:OVERRIDE[1]]
    else:
        address = address[:OVERRIDE[1] - 1]
    out[OVERRIDE[0]:OVERRIDE[0] + len(address)] = address
    struct.pack_into("<I", out, TIMEOUT, spec.get("connectTimeout", 0))
    if "fill" in spec:
        for offset, size in IGNORED:
            out[offset:offset + size] = bytes([spec["fill"]]) * size
    return bytes(out)


if __name__ == "__main__":
    sys.stdout.write(record(json.loads(sys.argv[1])).hex())
