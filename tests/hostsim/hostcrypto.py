"""What the host computes to check a client's proof of a password, in both forms.

DES form (password levels 0 and 1): the user ID and password in the host's EBCDIC user-ID characters,
a token enciphered under keys made from the password, and substitutes, verify tokens and protected
passwords chained through single DES (TripleDES with the key K|K|K, which is single DES). SHA-1 form
(levels 2 and 3): UCS-2 big-endian texts and SHA-1 digests. All numbers are big-endian.
"""
import hashlib
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

SEQUENCE_ONE = (1).to_bytes(8, "big")
BLANK = 0x40
DEFAULT_KEY_MASK = 0x55

# Narrow text (code page 1252) to the host's EBCDIC user-ID characters; every byte not set is 0xFF.
TO_EBCDIC = bytearray([0xFF] * 256)
TO_EBCDIC[0x00] = 0x00
TO_EBCDIC[0x20] = 0x40
TO_EBCDIC[0x5F] = 0x6D
TO_EBCDIC[0x60] = 0x79
TO_EBCDIC[0xFD] = 0xC9
for _d in range(10):
    TO_EBCDIC[0x30 + _d] = 0xF0 + _d
for _first, _last, _target in ((0x41, 0x49, 0xC1), (0x4A, 0x52, 0xD1), (0x53, 0x5A, 0xE2)):
    for _b in range(_first, _last + 1):
        TO_EBCDIC[_b] = _target + _b - _first
        TO_EBCDIC[_b + 0x20] = _target + _b - _first
for _target, _sources in (
        (0x7B, (0x23, 0x84, 0x8E, 0x91, 0x92, 0x9C, 0xA3, 0xA4, 0xA5, 0xAF, 0xBF, 0xC4, 0xC6, 0xD1, 0xE4, 0xE6,
                0xF1)),
        (0x5B, (0x24, 0x5C, 0x86, 0x8F, 0x9D, 0xC5, 0xDD, 0xE5)),
        (0x7C, (0x15, 0x40, 0x85, 0x94, 0x99, 0xA7, 0xA8, 0xB8, 0xC0, 0xD0, 0xD6, 0xD8, 0xDE, 0xE0, 0xED, 0xF0,
                0xF6, 0xF8, 0xFE))):
    for _b in _sources:
        TO_EBCDIC[_b] = _target

# The way back, for texts of changed DES passwords (0xFF where the host has no character).
FROM_EBCDIC = bytearray([0xFF] * 256)
for _e, _n in ((0x00, 0x00), (0x40, 0x20), (0x5B, 0x24), (0x61, 0x2F), (0x6D, 0x5F), (0x79, 0x60), (0x7B, 0x23),
               (0x7C, 0x40), (0xE0, 0x5C)):
    FROM_EBCDIC[_e] = _n
for _first, _last, _target in ((0x81, 0x89, 0x61), (0x91, 0x99, 0x6A), (0xA2, 0xA9, 0x73), (0xC1, 0xC9, 0x41),
                               (0xD1, 0xD9, 0x4A), (0xE2, 0xE9, 0x53), (0xF0, 0xF9, 0x30)):
    for _b in range(_first, _last + 1):
        FROM_EBCDIC[_b] = _target + _b - _first


def upper_1252(text):
    """Upper case as the client's code page 1252 does it: one character for one, nothing else changed."""
    out = []
    for ch in text:
        up = ch.upper()
        if len(up) == 1:
            try:
                up.encode("cp1252")
                ch = up
            except UnicodeEncodeError:
                pass
        out.append(ch)
    return "".join(out)


def q_prefixed(text):
    """A text that starts with a digit and is shorter than 10 characters gets the letter Q in front."""
    if text and text[0] in "0123456789" and len(text) < 10:
        return "Q" + text
    return text


def host_user_id(user):
    """The user ID as the client sends it: Q-prefixed, upper case, in EBCDIC (no blank fill)."""
    narrow = upper_1252(q_prefixed(user)).encode("cp1252", "replace")[:10]
    return bytes(TO_EBCDIC[b] for b in narrow)


def ebcdic10(raw):
    """EBCDIC bytes filled with blanks to 10 (cut at 10)."""
    raw = bytes(raw[:10])
    return raw + bytes([BLANK]) * (10 - len(raw))


def des_password(password):
    """A configured password in its DES form: Q-prefixed, upper case, code page 1252, EBCDIC, 10 bytes."""
    narrow = upper_1252(q_prefixed(password)).encode("cp1252", "replace")
    if len(narrow) > 10:
        return None
    return ebcdic10(bytes(TO_EBCDIC[b] for b in narrow))


def des(key, block):
    encryptor = Cipher(algorithms.TripleDES(bytes(key) * 3), modes.ECB()).encryptor()
    return encryptor.update(bytes(block)) + encryptor.finalize()


def xor(*blocks):
    out = bytearray(blocks[0])
    for block in blocks[1:]:
        for i in range(len(out)):
            out[i] ^= block[i]
    return bytes(out)


def add(a, b):
    return ((int.from_bytes(a, "big") + int.from_bytes(b, "big")) & ((1 << 64) - 1)).to_bytes(8, "big")


def next_sequence(s):
    return add(s, SEQUENCE_ONE)


def _length(text10):
    n = 0
    while n < 10 and text10[n] != BLANK:
        n += 1
    return n


class DesForm:
    """The DES computations with one key mask (a byte repeated over the key block)."""

    def __init__(self, key_mask=DEFAULT_KEY_MASK):
        self.mask = key_mask & 0xFF

    def _key(self, part):
        block = (bytes(part) + bytes([BLANK]) * 8)[:8]
        value = int.from_bytes(bytes(b ^ self.mask for b in block), "big")
        return ((value << 1) & ((1 << 64) - 1)).to_bytes(8, "big")

    def token(self, user10, password10):
        n = _length(user10)
        w = bytearray(user10[:n] + bytes([BLANK]) * (10 - n))
        if n > 8:
            a, b = w[8], w[9]
            for i in range(4):
                w[i] = (w[i] & 0x3F) | ((w[i] ^ a) & 0xC0)
                w[i + 4] = (w[i + 4] & 0x3F) | ((w[i + 4] ^ b) & 0xC0)
                a, b = (a << 2) & 0xFF, (b << 2) & 0xFF
        block = bytes(w[:8])
        m = _length(password10)
        if m <= 8:
            return des(self._key(password10[:m]), block)
        return xor(des(self._key(password10[:8]), block), des(self._key(password10[8:m]), block))

    @staticmethod
    def step(user10, token, s, client_seed, server_seed):
        """(substitute, verify token) of one sequence number."""
        a = add(s, server_seed)
        b = des(token, a)
        verify = des(token, xor(b, client_seed))
        x = des(token, xor(user10[:8], a, verify))
        y = des(token, xor(a, user10[8:10] + bytes([BLANK]) * 6, x))
        return des(token, xor(s, y)), verify

    def substitute(self, user10, password10, s, client_seed, server_seed):
        return self.step(user10, self.token(user10, password10), s, client_seed, server_seed)

    def protect(self, q10, user10, token, s, client_seed, server_seed):
        """(protected bytes, sequence after, verify token) of a password under a token."""
        s = next_sequence(s)
        z, verify = self.step(user10, token, s, client_seed, server_seed)
        out = xor(z, q10[:8])
        if _length(q10) >= 9:
            s = next_sequence(s)
            z, verify = self.step(user10, token, s, client_seed, server_seed)
            out += xor(z, q10[8:10] + bytes([BLANK]) * 6)
        return out, s, verify

    def unprotect(self, protected, user10, token, s, client_seed, server_seed):
        """(EBCDIC password of 10 bytes, sequence after, verify token), or None for a bad length."""
        if len(protected) not in (8, 16):
            return None
        s = next_sequence(s)
        z, verify = self.step(user10, token, s, client_seed, server_seed)
        clear = xor(z, protected[:8])
        if len(protected) == 16:
            s = next_sequence(s)
            z, verify = self.step(user10, token, s, client_seed, server_seed)
            clear += xor(z, protected[8:16])[:2]
        return ebcdic10(clear), s, verify

    def change(self, user10, old10, new10, s, client_seed, server_seed):
        """What a client sends for a change: substitute, protected old, protected new, verify token."""
        to = self.token(user10, old10)
        sub, _ = self.step(user10, to, s, client_seed, server_seed)
        prot_new, s, _ = self.protect(new10, user10, to, s, client_seed, server_seed)
        prot_old, s, verify = self.protect(old10, user10, self.token(user10, new10), s, client_seed, server_seed)
        return sub, prot_old, prot_new, verify


# --- SHA-1 form ---

def sha(*parts):
    return hashlib.sha1(b"".join(parts)).digest()


def sha_user(ebcdic_user):
    """The received EBCDIC user ID as the 20 UCS-2 bytes that enter the digests."""
    text = bytes(ebcdic_user[:10]).decode("cp037").rstrip("\x00")
    return text.ljust(10)[:10].encode("utf-16-be")


def trim_ucs2(data):
    while len(data) >= 2 and data[-2:] in (b"\x00\x20", b"\x30\x00", b"\x00\x00"):
        data = data[:-2]
    return data


def sha_password(password):
    """A configured password in its SHA-1 form: UCS-2 big-endian without trailing blanks."""
    return trim_ucs2(password.encode("utf-16-be"))


def sha_token(user20, password_ucs2):
    return sha(user20, password_ucs2)


def sha_substitute(token, server_seed, client_seed, user20, s):
    return sha(token, server_seed, client_seed, user20, s)


def sha_verify(token, server_seed, client_seed):
    return sha(token, server_seed, client_seed)


def sha_protect(q, token, server_seed, client_seed, user20, s):
    """(protected bytes, sequence after); also undoes a protection (XOR with the same stream)."""
    out = b""
    for at in range(0, len(q), 20):
        block = q[at:at + 20]
        block += b"\x00\x20" * ((20 - len(block)) // 2) + b"\x00" * ((20 - len(block)) % 2)
        s = next_sequence(s)
        out += xor(sha(token, server_seed, client_seed, user20, s), block)
    return out, s
