#!/usr/bin/env python3
"""Reference values for the security object's signon data, from the layout tables alone.

  records                      the application-administration records (narrow, 71 bytes; wide, 93
                               bytes) of the fixed values below, packed with struct, one hex line each
  mktime Y-M-D [Y-M-D ...]     time.mktime of local midnight of each date with tm_isdst 0, one line
                               each (the TZ of the environment)
"""
import struct
import sys
import time


def date(year, month, day, rest=b"\x0c\x1e\x00\x00"):
    # The client's date form: the year little-endian, then month, day and four more bytes.
    return struct.pack("<HBB", year, month, day) + rest


PROFILE_USAGE = date(2026, 1, 2)
FUNCTION_USAGE = date(2026, 2, 3)
FUNCTION_HIERARCHY = date(2026, 3, 4)
LOCALIZED_DATE = date(2026, 4, 5)
CENTRALIZED_DATE = date(2026, 5, 6)
LOCALIZED_ID = "LOCPROF"
CENTRALIZED_ID = "CENTPROF1"
INDICATOR = 1
PROFILE_TYPE = 2


def records():
    narrow = struct.pack("<I8s8s8s8s8s11s11sIB", 71, PROFILE_USAGE, FUNCTION_USAGE, FUNCTION_HIERARCHY,
                         LOCALIZED_DATE, CENTRALIZED_DATE, LOCALIZED_ID.encode("ascii"),
                         CENTRALIZED_ID.encode("ascii"), INDICATOR, PROFILE_TYPE)
    wide = struct.pack("<I8s8s8s8s8s22s22sIB", 93, PROFILE_USAGE, FUNCTION_USAGE, FUNCTION_HIERARCHY,
                       LOCALIZED_DATE, CENTRALIZED_DATE, LOCALIZED_ID.encode("utf-16-le"),
                       CENTRALIZED_ID.encode("utf-16-le"), INDICATOR, PROFILE_TYPE)
    assert len(narrow) == 71 and len(wide) == 93
    print(narrow.hex())
    print(wide.hex())


def main():
    if sys.argv[1] == "records":
        records()
    elif sys.argv[1] == "mktime":
        time.tzset()
        for text in sys.argv[2:]:
            y, m, d = (int(p) for p in text.split("-"))
            print(int(time.mktime((y, m, d, 0, 0, 0, 0, 0, 0))))


if __name__ == "__main__":
    main()
