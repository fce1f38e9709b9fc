#!/usr/bin/env python3
"""Reference values of both password-substitute forms, computed apart from the library's code.

DES is OpenSSL's (libcrypto through ctypes), SHA-1 is hashlib's, EBCDIC to Unicode is Python's cp037
codec and the ANSI code page (1252) Python's cp1252 codec; only the composition of the steps is written
here. Each output line is one case: its kind, its inputs and its expected outputs, in hex ("-" for no
bytes), separated by blanks.
"""
import ctypes
import ctypes.util
import hashlib

_crypto = ctypes.CDLL(ctypes.util.find_library("crypto") or "libcrypto.so.3")


def des(key, block):
    schedule = ctypes.create_string_buffer(128)
    _crypto.DES_set_key_unchecked(ctypes.create_string_buffer(bytes(key), 8), schedule)
    out = ctypes.create_string_buffer(8)
    _crypto.DES_ecb_encrypt(ctypes.create_string_buffer(bytes(block), 8), out, schedule, 1)
    return out.raw


def xor(*blocks):
    out = bytearray(len(blocks[0]))
    for b in blocks:
        for i, v in enumerate(b):
            out[i] ^= v
    return bytes(out)


def add(a, b):
    return ((int.from_bytes(a, "big") + int.from_bytes(b, "big")) % (1 << 64)).to_bytes(8, "big")


ONE = (1).to_bytes(8, "big")

# The narrow-to-EBCDIC table of user IDs and DES passwords.
TO_EBCDIC = [0xFF] * 256
TO_EBCDIC[0x00] = 0x00
TO_EBCDIC[0x20] = 0x40
for i in range(10):
    TO_EBCDIC[0x30 + i] = 0xF0 + i
for base in (0x41, 0x61):
    for i in range(9):
        TO_EBCDIC[base + i] = 0xC1 + i
        TO_EBCDIC[base + 9 + i] = 0xD1 + i
    for i in range(8):
        TO_EBCDIC[base + 18 + i] = 0xE2 + i
TO_EBCDIC[0x5F] = 0x6D
TO_EBCDIC[0x60] = 0x79
TO_EBCDIC[0xFD] = 0xC9
for b in (0x23, 0x84, 0x8E, 0x91, 0x92, 0x9C, 0xA3, 0xA4, 0xA5, 0xAF, 0xBF, 0xC4, 0xC6, 0xD1, 0xE4, 0xE6, 0xF1):
    TO_EBCDIC[b] = 0x7B
for b in (0x24, 0x5C, 0x86, 0x8F, 0x9D, 0xC5, 0xDD, 0xE5):
    TO_EBCDIC[b] = 0x5B
for b in (0x15, 0x40, 0x85, 0x94, 0x99, 0xA7, 0xA8, 0xB8, 0xC0, 0xD0, 0xD6, 0xD8, 0xDE, 0xE0, 0xED, 0xF0, 0xF6,
          0xF8, 0xFE):
    TO_EBCDIC[b] = 0x7C


def ebcdic(text, size=10, fill=True):
    out = bytes(TO_EBCDIC[b] for b in text[:size])
    return out + (b"\x40" if fill else b"\x00") * (size - len(out))


# --- DES form ---

MASK = 0x55


def ebcdic_length(text):
    n = 0
    while n < 10 and text[n] != 0x40:
        n += 1
    return n


def des_key(part):
    k = (bytes(part) + b"\x40" * 8)[:8]
    k = int.from_bytes(bytes(b ^ MASK for b in k), "big")
    return ((k << 1) & ((1 << 64) - 1)).to_bytes(8, "big")


def des_token(u, p):
    n = ebcdic_length(u)
    w = bytearray(u[:n] + b"\x40" * (10 - n))
    if n > 8:
        # Bit pairs of bytes 9 and 10, highest first, XORed into the top two bits of bytes 1-4 and 5-8.
        for i in range(4):
            pa = (w[8] >> (6 - 2 * i)) & 3
            pb = (w[9] >> (6 - 2 * i)) & 3
            w[i] ^= pa << 6
            w[i + 4] ^= pb << 6
    w = bytes(w[:8])
    m = ebcdic_length(p)
    if m <= 8:
        return des(des_key(p[:m]), w)
    return xor(des(des_key(p[:8]), w), des(des_key(p[8:m]), w))


def des_step(u, t, s, c, v):
    a = add(s, v)
    b = des(t, a)
    verify = des(t, xor(b, c))
    x = des(t, xor(u[:8], a, verify))
    d = u[8:10] + b"\x40" * 6
    y = des(t, xor(a, d, x))
    return des(t, xor(s, y)), verify


def des_protect(q, u, t, s, c, v):
    s = add(s, ONE)
    z, verify = des_step(u, t, s, c, v)
    out = xor(z, q[:8])
    if ebcdic_length(q) >= 9:
        s = add(s, ONE)
        z, verify = des_step(u, t, s, c, v)
        out += xor(z, q[8:10] + b"\x40" * 6)
    return out, s, verify


def des_signon(user, pw, s, c, v):
    u, p = ebcdic(user), ebcdic(pw)
    return des_step(u, des_token(u, p), s, c, v)


def des_change(user, old, new, s, c, v):
    u, o, n = ebcdic(user), ebcdic(old), ebcdic(new)
    to = des_token(u, o)
    sub, verify = des_step(u, to, s, c, v)
    prot_new, s, verify = des_protect(n, u, to, s, c, v)
    prot_old, s, verify = des_protect(o, u, des_token(u, n), s, c, v)
    return sub, prot_old, prot_new, verify


# --- SHA-1 form ---


def sha(*parts):
    return hashlib.sha1(b"".join(parts)).digest()


def sha_user(user):
    e = ebcdic(user, fill=False).split(b"\x00")[0]
    return e.decode("cp037").ljust(10).encode("utf-16-be")


def sha_password(pw):
    p = pw.decode("cp1252").encode("utf-16-be")
    while len(p) >= 2 and p[-2:] in (b"\x00\x20", b"\x30\x00", b"\x00\x00"):
        p = p[:-2]
    return p


def sha_protect(q, t, v, c, u, s):
    out = b""
    for at in range(0, len(q), 20):
        block = q[at:at + 20]
        block += b"\x00\x20" * ((20 - len(block)) // 2)
        s = add(s, ONE)
        out += xor(sha(t, v, c, u, s), block)
    return out, s


def sha_change(u, o, n, to, tn, s, c, v):
    sub = sha(to, v, c, u, s)
    prot_new, s = sha_protect(n, to, v, c, u, s)
    prot_old, s = sha_protect(o, tn, v, c, u, s)
    return sub, prot_old, prot_new


def hx(b):
    return b.hex() if b else "-"


def main():
    s1 = ONE
    seeds = [
        (bytes.fromhex("0102030405060708"), bytes.fromhex("a1b2c3d4e5f60718")),
        (bytes.fromhex("ffffffffffffffff"), bytes.fromhex("fffffffffffffff0")),  # S + V carries through
    ]
    s_big = bytes.fromhex("00000000000000ff")

    des_cases = [
        (b"QSECOFR", b"PASSWORD"),  # 8-character password: one key
        (b"USERID10", b"SECRET9XY"),  # 8-character user ID, 9-character password
        (b"LONGUSER10", b"ABCDEFGHIJ"),  # 10 and 10: fold and two keys
        (b"USER9CHRS", b"P"),
        (b"JOE#", b"PW$@_1"),
        (b"J\xa3E", b"X"),  # 0xA3 maps like "#"
        (b"", b""),
    ]
    for user, pw in des_cases:
        for c, v in seeds:
            for s in (s1, s_big):
                sub, verify = des_signon(user, pw, s, c, v)
                print("des-sub", hx(user), hx(pw), hx(s), hx(c), hx(v), hx(sub), hx(verify))
    des_changes = [
        (b"QSECOFR", b"OLDPASS", b"NEWPASS1"),
        (b"LONGUSER10", b"OLDPASSW10", b"NEWPASS"),
        (b"USERID", b"ABC123", b"NEWPASSW10"),
        (b"U9CHARSXX", b"OLDPASSW9", b"NEWPASSW9"),
    ]
    for user, old, new in des_changes:
        for c, v in seeds:
            sub, prot_old, prot_new, verify = des_change(user, old, new, s1, c, v)
            print("des-prot", hx(user), hx(old), hx(new), hx(s1), hx(c), hx(v), hx(sub), hx(prot_old), hx(prot_new),
                  hx(verify))

    sha_cases = [
        (b"abc", b"Secret"),
        (b"QSECOFR", b"password"),
        (b"QSECOFR", b"PASSWORD"),
        (b"USER", b"0123456789"),  # 20 bytes: one block
        (b"USER", b"01234567890"),  # 22 bytes: two blocks
        (b"USER", b"Tr\xe4iling  "),  # trailing blanks and a national character
        (b"USER", b"  Leading"),
        (b"LONGUSER10", b"x" * 40),
        (b"LONGUSER10X", b"y" * 129),  # user ID cut at 10, password cut at 256 bytes
        (b"J\xa3E", b""),
    ]
    for user, pw in sha_cases:
        c, v = seeds[0]
        u, p = sha_user(user), sha_password(pw)[:256]
        t = sha(u, p)
        print("sha-token", hx(user), hx(pw), hx(t))
        for s in (s1, s_big):
            print("sha-sub", hx(user), hx(pw), hx(s), hx(c), hx(v), hx(sha(t, v, c, u, s)), hx(sha(t, v, c)))
            other = sha(b"another token")
            print("sha-gensub", hx(user), hx(other), hx(s), hx(c), hx(v), hx(sha(other, v, c, u, s)))

    sha_changes = [
        (b"QSECOFR", b"OldPassword", b"NewPassword1"),
        (b"USER", b"short", b"a much longer new password of forty-four ch"),
        (b"USER", b"z" * 129, b"n" * 128),  # old cut at 256 bytes; new at the limit
        (b"USER", b"old", b"n" * 129),  # new too long
        (b"USER", b"", b"new  "),
        (b"USER", b"0123456789", b"01234567890"),  # one block and two
    ]
    for user, old, new in sha_changes:
        for c, v in seeds:
            u = sha_user(user)
            o, n = sha_password(old)[:256], sha_password(new)
            if len(n) > 256:
                print("sha-prot", hx(user), hx(old), hx(new), hx(s1), hx(c), hx(v), 8257, "- - 0 - 0 -")
                print("sha-genprot", hx(user), hx(old), hx(new), "-", "-", hx(s1), hx(c), hx(v), 8257,
                      "- - 0 - 0")
                continue
            to, tn = sha(u, o), sha(u, n)
            sub, prot_old, prot_new = sha_change(u, o, n, to, tn, s1, c, v)
            print("sha-prot", hx(user), hx(old), hx(new), hx(s1), hx(c), hx(v), 0, hx(sub), hx(prot_old), len(o),
                  hx(prot_new), len(n), hx(sha(tn, v, c)))
            fo, fn = sha(b"given old"), sha(b"given new")
            sub, prot_old, prot_new = sha_change(u, o, n, fo, fn, s1, c, v)
            print("sha-genprot", hx(user), hx(old), hx(new), hx(fo), hx(fn), hx(s1), hx(c), hx(v), 0, hx(sub),
                  hx(prot_old), len(o), hx(prot_new), len(n))


if __name__ == "__main__":
    main()
