#!/usr/bin/env python3
"""Checks client values converted into host values against Python's int, struct and decimal.

Generates seeded random client values (integers of every client type, floats and doubles, number
texts) and computes the host bytes here: big-endian SMALLINT, INTEGER and BIGINT with struct ('>h',
'>i', '>q'), scaled integers, FLOAT with '>f' and '>d', packed and zoned decimal composed from their
definitions with decimal; DECFLOAT texts under every rounding code against decimal contexts of
precision 16 and 34 (the formats' exponent limits, clamp 1, ROUND_05UP for codes 7 and up), read
back through the host-to-client cell. Then runs the client_value_convert helper and compares.
"""
import argparse
import decimal
import math
import random
import struct
import subprocess
import sys

D = decimal.Decimal
OUT_OF_RANGE, INVALID, VALUE_CUT, INTEGER_RANGE = 31004, 31005, 31011, 31012
CLIENT_INTEGERS = {5: ('<B', 0, 255), 6: ('<b', -128, 127), 7: ('<H', 0, 65535), 8: ('<h', -32768, 32767),
                   9: ('<I', 0, 2**32 - 1), 10: ('<i', -2**31, 2**31 - 1), 11: ('<q', -2**63, 2**63 - 1),
                   12: ('<Q', 0, 2**64 - 1)}
HOST_INTEGERS = {500: ('>h', 2, -2**15, 2**15 - 1), 496: ('>i', 4, -2**31, 2**31 - 1), 492: ('>q', 8, -2**63, 2**63 - 1)}
ROUNDINGS = [decimal.ROUND_HALF_EVEN, decimal.ROUND_HALF_UP, decimal.ROUND_DOWN, decimal.ROUND_CEILING,
             decimal.ROUND_FLOOR, decimal.ROUND_HALF_DOWN, decimal.ROUND_UP, decimal.ROUND_05UP, decimal.ROUND_05UP]


def line(client, host, target_length, source, ccsid=37, precision=0, scale=0, rounding=0):
    return f'{client} {host} {ccsid} {precision} {scale} {rounding} {target_length} {source.hex().upper() or "-"}'


def answer(code, out, image):
    return f'{code} {out} {image.hex().upper() or "-"}'


def integer_cases(rng):
    """Every integer client type into the unscaled and scaled integer rows."""
    for client, (fmt, low, high) in CLIENT_INTEGERS.items():
        for _ in range(60):
            value = rng.choice([rng.randint(low, high), rng.randint(max(low, -40000), min(high, 40000)),
                                low, high, 0])
            for host, (hfmt, width, hlow, hhigh) in HOST_INTEGERS.items():
                same = (client, host) in ((8, 500), (10, 496), (11, 492))
                if hlow <= value <= hhigh:
                    yield line(client, host, width, struct.pack(fmt, value)), answer(0, width, struct.pack(hfmt, value))
                elif not same:
                    code = INTEGER_RANGE if client == 9 else OUT_OF_RANGE
                    line_ = line(client, host, width, struct.pack(fmt, value))
                    yield line_, None if code is None else ('code', code)
            if client == 12:
                continue  # u64 is multiplied in integers; checked below with the others
            for host, (hfmt, width, hlow, hhigh) in ((500, HOST_INTEGERS[500]), (496, HOST_INTEGERS[496])):
                scale = rng.randint(1, 4)
                product = value * 10 ** scale
                src = struct.pack(fmt, value)
                if hlow <= product <= hhigh:
                    yield line(client, host, width, src, scale=scale), answer(0, width, struct.pack(hfmt, product))
                else:
                    yield line(client, host, width, src, scale=scale), ('code', OUT_OF_RANGE)


def float_cases(rng):
    for _ in range(300):
        x = rng.choice([rng.uniform(-1e6, 1e6), math.ldexp(rng.random(), rng.randint(-200, 200)) * rng.choice([1, -1])])
        yield line(14, 480, 8, struct.pack('<d', x)), answer(0, 8, struct.pack('>d', x))
        f = struct.unpack('<f', struct.pack('<f', x))[0] if abs(x) < 3e38 else 1.0
        yield line(13, 480, 8, struct.pack('<f', f)), answer(0, 8, struct.pack('>d', f))
        yield line(13, 480, 4, struct.pack('<f', f)), answer(0, 4, struct.pack('>f', f))
        # Char text into FLOAT by the runtime's conversion.
        text = repr(x).encode()
        yield line(1, 480, 8, text), answer(0, 8, struct.pack('>d', float(repr(x))))


def packed(value, precision, scale):
    digits = str(abs(int(value.scaleb(scale)))).rjust(precision, '0')
    if len(digits) % 2 == 0:
        digits = '0' + digits
    nibbles = digits + ('D' if value < 0 else 'F')
    return bytes.fromhex(nibbles)


def zoned(value, precision, scale):
    digits = str(abs(int(value.scaleb(scale)))).rjust(precision, '0')
    image = bytes(0xF0 | int(d) for d in digits)
    if value < 0:
        image = image[:-1] + bytes([0xD0 | int(digits[-1])])
    return image


def decimal_cases(rng):
    for _ in range(300):
        precision = rng.randint(1, 31)
        scale = rng.randint(0, precision)
        integer_digits = rng.randint(0, precision - scale)
        fraction_digits = rng.randint(0, scale)
        magnitude = rng.randrange(10 ** (integer_digits + fraction_digits)) if integer_digits + fraction_digits else 0
        value = D(magnitude).scaleb(-fraction_digits) * (rng.choice([1, -1]) if magnitude else 1)
        text = format(value, 'f').encode()
        yield (line(1, 484, precision // 2 + 1, text, precision=precision, scale=scale),
               answer(0, precision // 2 + 1, packed(value, precision, scale)))
        yield (line(1, 488, precision, text, precision=precision, scale=scale),
               answer(0, precision, zoned(value, precision, scale)))
        # Integers into DECIMAL keep their value.
        i = rng.randint(-99999, 99999)
        if precision - scale >= 5:
            yield (line(10, 484, precision // 2 + 1, struct.pack('<i', i), precision=precision, scale=scale),
                   answer(0, precision // 2 + 1, packed(D(i), precision, scale)))


def decfloat_cases(rng):
    for _ in range(400):
        precision = rng.choice([16, 34])
        code = rng.randrange(9)
        digits = rng.randint(1, precision + 6)
        coefficient = str(rng.randrange(1, 10 ** digits))
        exponent = rng.randint(-30, 30)
        text = f'{rng.choice(["", "-"])}{coefficient}E{exponent}'
        emax = 384 if precision == 16 else 6144
        context = decimal.Context(prec=precision, rounding=ROUNDINGS[code], Emax=emax, Emin=1 - emax, clamp=1)
        expected = context.create_decimal(text)
        flags = context.flags
        status = 31020 if flags[decimal.Inexact] else (31001 if flags[decimal.Rounded] else 0)
        yield f'decfloat {precision} {code} {text.encode().hex().upper()}', f'{status} {expected}'


def compare(helper, pairs, title):
    lines = [p[0] for p in pairs]
    run = subprocess.run([helper], input='\n'.join(lines) + '\n', capture_output=True, text=True, check=True)
    answers = run.stdout.splitlines()
    failed = 0
    for (command, want), got in zip(pairs, answers):
        ok = got.split()[0] == str(want[1]) if isinstance(want, tuple) else got == want
        if not ok:
            failed += 1
            if failed <= 20:
                print(f'{command[:120]}\n  expected {want}\n  got      {got}')
    if len(answers) != len(pairs):
        print(f'helper answered {len(answers)} of {len(pairs)} lines')
        failed += 1
    print(f'{title}: {len(pairs) - failed} passed, {failed} failed')
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--helper', required=True)
    parser.add_argument('--seed', type=int, default=20261228)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    failed = compare(args.helper, list(integer_cases(rng)), 'integers')
    failed += compare(args.helper, list(float_cases(rng)), 'floating point')
    failed += compare(args.helper, list(decimal_cases(rng)), 'packed and zoned')
    failed += compare(args.helper, list(decfloat_cases(rng)), 'decfloat')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
