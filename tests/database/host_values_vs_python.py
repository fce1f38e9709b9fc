#!/usr/bin/env python3
"""Checks host numeric values converted into client types against Python's struct and decimal.

Generates seeded random host values (big-endian SMALLINT, INTEGER and BIGINT with and without a
scale, packed and zoned decimal composed from their definitions, IEEE single and double precision)
and computes every expected client value, code, out-length and target image here, then runs the
host_value_convert helper on all of them and compares.
"""
import argparse
import decimal
import math
import random
import struct
import subprocess
import sys

D = decimal.Decimal
decimal.getcontext().prec = 200
decimal.getcontext().Emin = -999999
decimal.getcontext().Emax = 999999

TRUNCATED_BINARY, NOT_POSSIBLE, TEXT_CUT, OUT_OF_RANGE, INVALID = 31001, 31002, 31003, 31004, 31005
FRACTION_CUT, VALUE_CUT, INTEGER_RANGE = 31007, 31011, 31012
INTEGERS = {5: ('<B', 0, 255), 6: ('<b', -128, 127), 7: ('<H', 0, 65535), 8: ('<h', -32768, 32767),
            9: ('<I', 0, 2**32 - 1), 10: ('<i', -2**31, 2**31 - 1), 11: ('<q', -2**63, 2**63 - 1),
            12: ('<Q', 0, 2**64 - 1)}
FILL = 0xEE
FLT_MIN = 2.0 ** -126


class Case:
    def __init__(self, host_type, client, source, target_length, host_scale=0, precision=0, scale=0):
        self.host_type, self.client, self.source = host_type, client, source
        self.target_length, self.host_scale, self.precision, self.scale = target_length, host_scale, precision, scale
        self.target = bytearray([FILL] * target_length)
        self.code, self.out = 0, 0

    def write(self, data, at=0):
        self.target[at:at + len(data)] = data

    def line(self):
        hex_source = self.source.hex().upper() or '-'
        return (f'{self.host_type} {self.client} {self.host_scale} {self.precision} {self.scale} '
                f'{self.target_length} {hex_source}')

    def expected(self):
        return f'{self.code} {self.out} {self.target.hex().upper() or "-"}'


def char_copy(case, text, cut_code=TEXT_CUT):
    data = text.encode('ascii')
    case.out = len(data)
    t = case.target_length
    if len(data) < t:
        case.write(data + b'\0')
    else:
        if t:
            case.write(data[:t - 1] + b'\0')
        case.code = cut_code


def wide_copy(case, text):
    """Text and a zero character when they fit, else as many whole characters as leave room for it."""
    chars = case.target_length // 2
    case.out = 2 * len(text)
    if len(text) < chars:
        case.write((text + '\0').encode('utf-16-le'))
    else:
        case.code = TEXT_CUT
        if chars:
            case.write((text[:chars - 1] + '\0').encode('utf-16-le'))


def wide_fill(case, text):
    """Text widened into the target, the rest filled with zero characters."""
    chars = case.target_length // 2
    case.out = 2 * len(text)
    case.write((text[:chars] + '\0' * max(0, chars - len(text))).encode('utf-16-le'))
    if len(text) >= chars:
        case.code = VALUE_CUT


def plain_text(value):
    """Sign, integer digits without leading zeros, fraction digits without trailing zeros; 0 for zero."""
    if value == 0:
        return '0'
    sign = '-' if value < 0 else ''
    magnitude = abs(value)
    integer = int(magnitude)
    fraction = format(magnitude - integer, 'f')[2:].rstrip('0') if magnitude != integer else ''
    return sign + (str(integer) if integer else '') + ('.' + fraction if fraction else '')


def decimal_text(negative, value, scale):
    """Number text of a decimal field: exactly `scale` fraction digits, '.05' below one, '0.00' for zero."""
    magnitude = abs(value)
    integer = int(magnitude)
    text = str(integer) if integer or magnitude == 0 else ''
    if scale:
        text += '.' + str(int((magnitude - integer).scaleb(scale))).rjust(scale, '0')
    return ('-' if negative else '') + text


def integer_from_text(case, value, negative):
    """A client integer taken from number text: stored even when out of range (as 0)."""
    fmt, low, high = INTEGERS[case.client]
    truncated = int(value)
    case.out = struct.calcsize(fmt)
    if value == 0:
        case.write(struct.pack(fmt, 0))
    elif (negative and low == 0) or not low <= truncated <= high:
        case.code = INTEGER_RANGE
        case.write(struct.pack(fmt, 0))
    else:
        case.write(struct.pack(fmt, truncated))
        if value != truncated:
            case.code = FRACTION_CUT


def float_checked(case, x):
    """Rounds to single precision; 31004 for overflow or an inexact tiny result."""
    case.out = 4
    try:
        packed = struct.pack('<f', x)
    except OverflowError:
        packed = struct.pack('<f', math.copysign(math.inf, x))
        case.code = OUT_OF_RANGE
    y = struct.unpack('<f', packed)[0]
    if x != 0 and abs(x) < FLT_MIN and y != x:
        case.code = OUT_OF_RANGE
    case.write(packed)


def numeric_record(case, value, negative):
    shifted = value.scaleb(case.scale)
    integer = int(shifted)
    digits = len(str(abs(integer))) if integer else 0
    case.out = 19
    if digits > case.precision or digits > 37:
        case.code = INTEGER_RANGE
        return
    if shifted != integer:
        case.code = FRACTION_CUT
    sign = 0 if negative and integer != 0 else 1
    case.write(bytes([case.precision, case.scale, sign]) + abs(integer).to_bytes(16, 'little'))


def binary_copy(case, code):
    n, t = len(case.source), case.target_length
    case.write(case.source[:t])
    case.out = n
    if n > t:
        case.code = code


def target_length_for(rng, client):
    sizes = {3: 1, 4: 19, 13: 4, 14: 8}
    if client in INTEGERS:
        return struct.calcsize(INTEGERS[client][0])
    if client in sizes:
        return sizes[client]
    return rng.choice([0, 1, 2, 3, 5, 8, 12, 24, 48, 100])


# ---- host values ----

def integer_cases(rng):
    for _ in range(3000):
        width, host_type = rng.choice([(2, 500), (4, 496), (8, 492)])
        bound = 2 ** (8 * width - 1)
        v = rng.choice([rng.randrange(-bound, bound), rng.randrange(-300, 300), bound - 1, -bound,
                        rng.randrange(-70000, 70000), rng.randrange(-2**40, 2**40) % bound])
        v = max(-bound, min(bound - 1, v))
        scale = rng.choice([0, 0, 1, 2, 3, 5]) if width < 8 else 0
        source = v.to_bytes(width, 'big', signed=True)
        client = rng.choice([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19])
        if client == 13 and width == 8:
            continue
        target_length = width if client == 19 else target_length_for(rng, client)
        case = Case(host_type, client, source, target_length, scale, rng.randrange(0, 40), rng.randrange(0, 8))
        value = D(v).scaleb(-scale)
        if client == 1:
            char_copy(case, str(v) if not scale else plain_text(value))
        elif client == 2:
            (wide_copy if not scale else wide_fill)(case, str(v) if not scale else plain_text(value))
        elif client == 3:
            case.out = 1
            case.write(bytes([v != 0]))
        elif client == 4:
            numeric_record(case, value, v < 0)
        elif client in INTEGERS:
            if scale:
                integer_from_text(case, value, v < 0)
            else:
                fmt, low, high = INTEGERS[client]
                case.out = struct.calcsize(fmt)
                if low <= v <= high:
                    case.write(struct.pack(fmt, v))
                else:
                    case.code = OUT_OF_RANGE if width == 8 else INTEGER_RANGE
        elif client == 13:
            if scale and width == 4:
                x = struct.unpack('<f', struct.pack('<f', float(v)))[0]
                for _ in range(scale):
                    x /= 10.0
                case.out = 4
                case.write(struct.pack('<f', x))
            else:
                x = float(v)
                for _ in range(scale):
                    x /= 10.0
                float_checked(case, x)
        elif client == 14:
            x = float(v)
            for _ in range(scale):
                x /= 10.0
            case.out = 8
            case.write(struct.pack('<d', x))
        elif client == 15:
            binary_copy(case, TRUNCATED_BINARY)
        else:
            case.out = width
            case.write(source[::-1])
        yield case


def decimal_cases(rng):
    for _ in range(4000):
        zoned = rng.random() < 0.5
        count = rng.randrange(1, 32)
        digits = [rng.choice([0, 0, 9, rng.randrange(10)]) if rng.random() < 0.5 else rng.randrange(10)
                  for _ in range(count)]
        if rng.random() < 0.2:
            digits = [0] * (count - 2) + digits[-2:]
        scale = rng.randrange(0, count + 1)
        invalid = rng.random() < 0.05
        if zoned:
            negative = rng.random() < 0.4
            last_zone = rng.choice([0xD, 0xB]) if negative else rng.choice([0xF, 0xC, 0xF])
            source = bytes([0xF0 | d for d in digits[:-1]] + [(last_zone << 4) | digits[-1]])
            host_type = 488
        else:
            if count % 2 == 0:
                digits = [0] + digits
                count += 1
                scale = min(scale, count)
            sign = rng.choice([0xC, 0xF, 0xA, 0xE, 0xD, 0xB, 0xD])
            negative = sign in (0xD, 0xB)
            nibbles = digits + [sign]
            source = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, len(nibbles), 2))
            host_type = 484
        if invalid:
            spot = rng.randrange(len(source))
            source = source[:spot] + bytes([source[spot] | 0x0A if zoned or spot < len(source) - 1
                                            else (source[spot] & 0xF0) | rng.randrange(10)]) + source[spot + 1:]
        client = rng.choice([1, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15] + ([19] if zoned else []))
        case = Case(host_type, client, source, target_length_for(rng, client), scale,
                    rng.randrange(0, 40), rng.randrange(0, 8))
        magnitude = D(int(''.join(map(str, digits)))).scaleb(-scale)
        value = -magnitude if negative else magnitude
        if client == 15:
            binary_copy(case, TRUNCATED_BINARY)
        elif invalid:
            case.code = INVALID
        elif client == 19:
            text = ''.join(map(str, digits))
            data = bytearray(text.encode('ascii'))
            if negative:
                data[-1] |= 0x70
            char_copy(case, data.decode('latin-1'))
        elif client == 1:
            char_copy(case, decimal_text(negative, magnitude, scale))
        elif client == 2:
            wide_fill(case, decimal_text(negative, magnitude, scale))
        elif client == 3:
            probe = Case(host_type, 5, source, 1)
            integer_from_text(probe, value, negative)
            case.code, case.out = probe.code, 1
            case.write(bytes([probe.target[0] != 0]))
        elif client == 4:
            numeric_record(case, value, negative)
        elif client in INTEGERS:
            integer_from_text(case, value, negative)
        elif client == 13:
            float_checked(case, float(value) if magnitude else (-0.0 if negative else 0.0))
        elif client == 14:
            case.out = 8
            case.write(struct.pack('<d', float(value) if magnitude else (-0.0 if negative else 0.0)))
        yield case


def float_cases(rng):
    specials = [0.0, -0.0, 1.5, -2.5, 255.0, 255.5, -128.5, 127.9, 2.0**63, -2.0**63, 2.0**64, 1e38, 1e39,
                3.4028235e38, 1e-40, math.inf, -math.inf, math.nan, 123456789.0, 0.1]
    for _ in range(3000):
        single = rng.random() < 0.4
        x = rng.choice([rng.choice(specials), rng.uniform(-300, 300), rng.uniform(-1e20, 1e20),
                        math.ldexp(rng.random(), rng.randrange(-160, 140)) * rng.choice([1, -1])])
        if single:
            try:
                source = struct.pack('>f', x)
            except OverflowError:
                continue
            x = struct.unpack('>f', source)[0]
        else:
            source = struct.pack('>d', x)
        client = rng.choice([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15])
        host_scale = rng.randrange(0, 8)
        case = Case(480, client, source, target_length_for(rng, client), host_scale,
                    rng.randrange(0, 40), rng.randrange(0, 8))
        if client == 15:
            binary_copy(case, TEXT_CUT)
        elif math.isnan(x) and client not in (13, 14):
            case.code = OUT_OF_RANGE
            case.out = 0 if client in (1, 2) else (case.target_length if client != 4 else 19)
        elif client == 1:
            char_copy(case, '%G' % x)
        elif client == 2:
            wide_copy(case, '%G' % x)
        elif client == 3:
            case.out = 1
            case.write(bytes([x != 0]))
        elif client == 4:
            if math.isinf(x):
                case.code, case.out = OUT_OF_RANGE, 19
            else:
                text = '%.*f' % (host_scale, x)
                numeric_record(case, D(text), text.startswith('-'))
        elif client in INTEGERS:
            fmt, low, high = INTEGERS[client]
            case.out = struct.calcsize(fmt)
            upper_open = client in (11, 12)
            if math.isnan(x) or x < low or (x >= high + 1 if upper_open else x > high):
                case.code = OUT_OF_RANGE
            else:
                case.write(struct.pack(fmt, int(x)))
        elif client == 13:
            if single:
                case.out = 4
                case.write(source[::-1])
            else:
                float_checked(case, x)
        elif client == 14:
            case.out = 8
            case.write(struct.pack('<d', x))
        yield case


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--helper', required=True)
    parser.add_argument('--seed', type=int, default=20261227)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    cases = list(integer_cases(rng)) + list(decimal_cases(rng)) + list(float_cases(rng))
    run = subprocess.run([args.helper], input='\n'.join(c.line() for c in cases) + '\n',
                         capture_output=True, text=True, check=True)
    answers = run.stdout.splitlines()
    failed = 0
    for case, answer in zip(cases, answers):
        if answer != case.expected():
            failed += 1
            if failed <= 20:
                print(f'case {case.line()}\n  expected {case.expected()}\n  got      {answer}')
    if len(answers) != len(cases):
        print(f'helper answered {len(answers)} of {len(cases)} cases')
        failed += 1
    print(f'{len(cases) - failed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
