#!/usr/bin/env python3
"""Reference bytes of the signon client's requests, laid out with struct from the layout tables.

The password substitutes come from password_substitute_reference.py (OpenSSL's DES, hashlib's SHA-1,
Python's codecs); user IDs are EBCDIC from Python's cp037 codec. Each output line is one case: its
name and the whole request in hex.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import password_substitute_reference as ref  # noqa: E402

CLIENT_SEED = bytes.fromhex("0102030405060708")
SERVER_SEED = bytes.fromhex("a1b2c3d4e5f60718")
ONE = (1).to_bytes(8, "big")
# The ticket of the Kerberos cases: given as "--ticket <hex>" (the one the client fetched), else a
# fixed one.
TICKET = bytes.fromhex(sys.argv[sys.argv.index("--ticket") + 1]) if "--ticket" in sys.argv else bytes(range(1, 41))
TOKEN = bytes(range(32))


def cp(code, data):
    return struct.pack(">IH", len(data) + 6, code) + data


def request(request_id, server, template_length, body, header_id=0):
    return struct.pack(">IHHIIHH", 20 + len(body), header_id, server, 0, 0, template_length, request_id) + body


def user_cp(user):
    return cp(0x1104, user.upper().encode("cp037"))


def des_cps(user, pw):
    sub, _ = ref.des_signon(user.upper().encode(), pw.upper().encode(), ONE, CLIENT_SEED, SERVER_SEED)
    return user_cp(user) + cp(0x1105, sub)


def sha_cps(user, pw):
    u = ref.sha_user(user.upper().encode())
    t = ref.sha(u, ref.sha_password(pw.encode()))
    return user_cp(user) + cp(0x1105, ref.sha(t, SERVER_SEED, CLIENT_SEED, u, ONE))


def main():
    cases = {}
    cases["attr-signon"] = request(0x7003, 0xE009, 0, cp(0x1101, struct.pack(">I", 1)) +
                                   cp(0x1102, struct.pack(">H", 2)) + cp(0x1103, CLIENT_SEED))
    cases["attr-signon-downlevel"] = request(0x7003, 0xE009, 0, cp(0x1101, struct.pack(">I", 1)) +
                                             cp(0x1102, struct.pack(">H", 0)) + cp(0x1103, CLIENT_SEED))
    cases["attr-central"] = request(0x1301, 0xE000, 18, struct.pack(">III", 0, 13488, 1) + bytes(6))
    cases["seed"] = request(0x7001, 0xE004, 8, CLIENT_SEED, header_id=0x0200)
    cases["start-des"] = request(0x7002, 0xE004, 2, bytes([1, 1]) + des_cps("qsecofr", "password"),
                                 header_id=0x0200)
    cases["start-sha"] = request(0x7002, 0xE004, 2, bytes([3, 1]) + sha_cps("qsecofr", "Secret"),
                                 header_id=0x0200)
    cases["start-kerberos"] = request(0x7002, 0xE004, 2, bytes([5, 1]) + cp(0x1115, TICKET), header_id=0x0200)
    # VRM below 4.3, level 0: no function registration, no CCSID, no level-5 marker.
    cases["signon-old-host"] = request(0x7004, 0xE009, 1, bytes([1]) + des_cps("QSECOFR", "PASSWORD"))
    cases["signon-v4r3"] = request(0x7004, 0xE009, 1, bytes([1]) + des_cps("USER", "pw") +
                                   cp(0x110F, bytes([1])) + cp(0x1113, struct.pack(">I", 13488)))
    cases["signon-new-host"] = request(0x7004, 0xE009, 1, bytes([3]) + sha_cps("abc", "Secret") +
                                       cp(0x110F, bytes([3])) + cp(0x1113, struct.pack(">I", 13488)) +
                                       cp(0x1128, bytes([1])))
    cases["signon-des-long"] = request(0x7004, 0xE009, 1, bytes([1]) + des_cps("USER", "??????????"))
    cases["signon-kerberos"] = request(0x7004, 0xE009, 1, bytes([5]) + cp(0x1115, TICKET) +
                                       cp(0x110F, bytes([3])) + cp(0x1113, struct.pack(">I", 13488)) +
                                       cp(0x1128, bytes([1])))

    sub, prot_old, prot_new, _ = ref.des_change(b"QSECOFR", b"OLDPASS", b"NEWPASSW10", ONE, CLIENT_SEED,
                                                SERVER_SEED)
    cases["change-des"] = request(0x7005, 0xE009, 1, bytes([1]) + user_cp("qsecofr") + cp(0x1105, sub) +
                                  cp(0x110C, prot_old) + cp(0x110D, prot_new))
    u = ref.sha_user(b"USER")
    o, n = ref.sha_password(b"OldPassword"), ref.sha_password(b"a new password of some length")
    sub, prot_old, prot_new = ref.sha_change(u, o, n, ref.sha(u, o), ref.sha(u, n), ONE, CLIENT_SEED, SERVER_SEED)
    cases["change-sha"] = request(0x7005, 0xE009, 1, bytes([3]) + user_cp("user") + cp(0x1105, sub) +
                                  cp(0x110C, prot_old) + cp(0x110D, prot_new) +
                                  cp(0x111C, struct.pack(">I", len(o))) + cp(0x111D, struct.pack(">I", len(n))) +
                                  cp(0x1128, bytes([1])))
    # The largest change request: a 10-character user ID and two passwords of 128 characters.
    u = ref.sha_user(b"LONGUSER10")
    o, n = ref.sha_password(b"o" * 128), ref.sha_password(b"n" * 128)
    sub, prot_old, prot_new = ref.sha_change(u, o, n, ref.sha(u, o), ref.sha(u, n), ONE, CLIENT_SEED, SERVER_SEED)
    cases["change-sha-largest"] = request(0x7005, 0xE009, 1, bytes([3]) + user_cp("LONGUSER10") + cp(0x1105, sub) +
                                          cp(0x110C, prot_old) + cp(0x110D, prot_new) +
                                          cp(0x111C, struct.pack(">I", len(o))) +
                                          cp(0x111D, struct.pack(">I", len(n))) + cp(0x1128, bytes([1])))

    tail = cp(0x1116, bytes([1])) + cp(0x1117, struct.pack(">I", 3600))
    cases["token-existing"] = request(0x7007, 0xE009, 2, bytes([2, 1]) + cp(0x1115, TOKEN) + tail)
    cases["token-sha"] = request(0x7007, 0xE009, 2, bytes([3, 1]) + sha_cps("user", "Secret") + tail +
                                 cp(0x1128, bytes([1])))
    cases["token-kerberos"] = request(0x7007, 0xE009, 2, bytes([5, 1]) + cp(0x1115, TICKET) + tail)
    for name, data in cases.items():
        print(name, data.hex())


if __name__ == "__main__":
    main()
