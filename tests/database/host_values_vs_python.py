#!/usr/bin/env python3
"""Checks host numeric values converted into client types against Python's struct and decimal.

Generates seeded random host values (big-endian SMALLINT, INTEGER and BIGINT with and without a
scale, packed and zoned decimal composed from their definitions, IEEE single and double precision;
number, date, time and timestamp texts in EBCDIC character and UTF-16BE graphic rows; BLOB and binary
CHAR data as hexadecimal text) and computes every expected client value, code, out-length and target
image here, then runs the host_value_convert helper on all of them and compares. The date-time forms
are checked the same way: every date of the calendar against datetime, and the date, time and
timestamp texts of random records; hexadecimal text against binascii.
"""
import argparse
import binascii
import datetime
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
    def __init__(self, host_type, client, source, target_length, host_scale=0, precision=0, scale=0, **host):
        self.host_type, self.client, self.source = host_type, client, source
        self.target_length, self.host_scale, self.precision, self.scale = target_length, host_scale, precision, scale
        self.host = host
        self.target = bytearray([FILL] * target_length)
        self.code, self.out = 0, 0

    def write(self, data, at=0):
        self.target[at:at + len(data)] = data

    def line(self):
        hex_source = self.source.hex().upper() or '-'
        line = (f'{self.host_type} {self.client} {self.host_scale} {self.precision} {self.scale} '
                f'{self.target_length} {hex_source}')
        if self.host:
            h = self.host
            line += (f" {h.get('ccsid', 0)} {h.get('offset', 0)} {h.get('fmt', 0)} {h.get('sep', 0)}"
                     f" {h.get('host_precision', 0)} {h.get('client_ccsid', 0)} {h.get('out_sep', 0)}")
        return line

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


# ---- text values ----

NUMERIC_SET = set('\t +,-.0123456789Ee')
DATE_SEPARATORS = {1: '-', 2: '.', 3: ',', 4: ' '}
TIME_SEPARATORS = {1: '.', 2: ',', 3: ' '}


def number_text(rng):
    """A number text with leading blanks, a sign, digits and a fraction, or one with a stray letter."""
    integer = ''.join(rng.choice('0123456789') for _ in range(rng.randrange(0, 22)))
    fraction = ''.join(rng.choice('0123456789') for _ in range(rng.randrange(0, 8)))
    if not integer and not fraction:
        integer = '0'
    text = ' ' * rng.randrange(0, 3) + rng.choice(['', '', '-', '+']) + integer
    if fraction or rng.random() < 0.2:
        text += rng.choice('..,') + fraction
    if rng.random() < 0.1:
        spot = rng.randrange(len(text) + 1)
        text = text[:spot] + rng.choice('xZ#') + text[spot:]
    return text


def text_value(text):
    """The value of a number text (comma or full stop), or None when it holds another character."""
    body = text.strip().replace(',', '.')
    try:
        return D(body) if set(text) <= NUMERIC_SET else None
    except decimal.InvalidOperation:
        return None


def text_targets(case, text, graphic):
    """A client number parsed from the text of a character or graphic value."""
    value = text_value(text)
    negative = text.strip().startswith('-')
    client = case.client
    if client == 4:
        if value is None:
            case.code = INVALID
        elif case.target_length < 19:
            case.code, case.out = INVALID, 19
        else:
            numeric_record(case, value, negative)
    elif client in INTEGERS:
        if value is None:
            case.code, case.out = INVALID, struct.calcsize(INTEGERS[client][0])
        else:
            integer_from_text(case, value, negative)
    elif client in (13, 14):
        case.out = 4 if client == 13 else 8
        if value is None:
            case.code = INVALID
            return
        x = float(value) if value or not negative else -0.0
        if client == 14:
            case.write(struct.pack('<d', x))
        else:
            float_checked(case, x)


def string_number_cases(rng):
    for _ in range(3000):
        text = number_text(rng)
        graphic = rng.random() < 0.4
        client = rng.choice([3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14])
        if graphic and text_value(text) is None and client in (13, 14):
            continue  # the graphic float targets read what strtod reads; not modelled here
        if graphic:
            ccsid = rng.choice([13488, 1200, 61952])
            data = text.encode('utf-16-be')
            host_type, source = rng.choice([(468, data), (464, len(text).to_bytes(2, 'big') + data),
                                            (472, len(text).to_bytes(2, 'big') + data),
                                            (412, len(text).to_bytes(4, 'big') + data)])
        else:
            ccsid = 37
            data = text.encode('cp037')
            host_type, source = rng.choice([(452, data), (448, len(data).to_bytes(2, 'big') + data),
                                            (396, len(data).to_bytes(2, 'big') + data),
                                            (408, len(data).to_bytes(4, 'big') + data)])
        case = Case(host_type, client, source, target_length_for(rng, client), 0, rng.randrange(0, 40),
                    rng.randrange(0, 8), ccsid=ccsid)
        if client == 3:
            case.out = 1
            case.write(bytes([int(text[0] != '0')] if graphic else [data[0] & 1]))
        else:
            text_targets(case, text, graphic)
        yield case


def date_text(date, fmt, sep):
    s = DATE_SEPARATORS.get(sep, '/')
    yy, y4 = f'{date.year % 100:02}', f'{date.year:04}'
    mm, dd = f'{date.month:02}', f'{date.day:02}'
    return {0: yy + s + f'{date.timetuple().tm_yday:03}', 1: mm + s + dd + s + yy, 2: dd + s + mm + s + yy,
            3: yy + s + mm + s + dd, 4: mm + s + dd + s + y4, 5: y4 + s + mm + s + dd,
            6: dd + s + mm + s + y4, 7: y4 + s + mm + s + dd}[fmt]


def time_text(time, fmt, sep):
    s = TIME_SEPARATORS.get(sep, ':')
    if fmt == 1:
        return time.strftime('%I') + s + time.strftime('%M %p')
    return f'{time.hour:02}{s}{time.minute:02}{s}{time.second:02}'


def random_date(rng, two_digit):
    low, high = (datetime.date(1940, 1, 1), datetime.date(2039, 12, 31)) if two_digit else \
        (datetime.date(1, 1, 1), datetime.date(9999, 12, 31))
    return low + datetime.timedelta(days=rng.randrange((high - low).days + 1))


def text_target(case, text, wide):
    if wide:
        wide_fill(case, text)
    else:
        char_copy(case, text)


def date_time_cases(rng):
    for _ in range(2500):
        kind = rng.choice(['date', 'time', 'timestamp'])
        sep = rng.randrange(0, 6)
        if kind == 'date':
            fmt = rng.randrange(0, 8)
            date = random_date(rng, fmt <= 3)
            text = date_text(date, fmt, sep)
            client = rng.choice([1, 2, 15, 16, 18, 19])
            value = (date.year, date.month, date.day)
        elif kind == 'time':
            fmt = rng.randrange(0, 5)
            time = datetime.time(rng.randrange(24), rng.randrange(60), rng.randrange(60))
            text = time_text(time, fmt, sep)
            client = rng.choice([1, 2, 15, 17, 18, 19])
            hour, second = time.hour, time.second
            if fmt == 1:
                second = 0
                if hour == 0 and time.minute == 0:
                    hour = 24  # 12:00 AM reads as 24:00:00
            value = (hour, time.minute, second)
        else:
            fmt = 0
            stamp = datetime.datetime(2000, 1, 1) + datetime.timedelta(
                microseconds=rng.randrange(-(6 * 10 ** 16), 10 ** 17 // 4))
            text = stamp.strftime('%Y-%m-%d-%H.%M.%S.') + f'{stamp.microsecond:06}'
            text = text.rjust(26, '0')
            client = rng.choice([1, 2, 15, 16, 17, 18, 19])
        host_type = {'date': 384, 'time': 388, 'timestamp': 392}[kind]
        utf8 = rng.random() < 0.2
        ccsid = 1208 if utf8 else 37
        source = text.encode('ascii' if utf8 else 'cp037')
        sizes = {16: 6, 17: 6, 18: 16}
        target_length = sizes.get(client) or rng.choice([0, 1, 5, 8, 9, 10, 11, 16, 20, 21, 22, 26, 27, 30, 60])
        case = Case(host_type, client, source, target_length, ccsid=ccsid, fmt=fmt, sep=sep)
        t = target_length
        if client == 15:
            binary_copy(case, TRUNCATED_BINARY)
        elif client == 19:
            case.out = min(len(text), t - 1) if t else 0
            case.code = TEXT_CUT if len(text) >= t else 0
            if t:
                case.write(text[:t - 1].encode('ascii') + b'\0')
        elif kind == 'timestamp' and client in (1, 2):
            if client == 1:
                char_copy(case, text)
            else:
                half = t // 2
                shown = text if len(text) < half else text[:max(half - 1, 0)]
                case.out = 2 * len(text)
                case.code = TEXT_CUT if len(text) >= half else 0
                case.write((shown + '\0' * (t // 2 - len(shown))).encode('utf-16-le'))
        elif client in (1, 2):
            form = ('%04d-%02d-%02d' if kind == 'date' else '%02d:%02d:%02d') % value
            need = len(form) + 1
            case.out = len(form) * (2 if client == 2 else 1)
            room = t if client == 1 else t // 2
            if room < need:
                case.code = OUT_OF_RANGE
            elif client == 1:
                case.write(form.encode('ascii') + b'\0')
            else:
                case.write((form + '\0' * (t // 2 - len(form))).encode('utf-16-le'))
        elif kind == 'timestamp':
            fields = (stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second)
            case.out = sizes[client]
            if client == 16:
                case.write(struct.pack('<hHH', *fields[:3]))
            elif client == 17:
                case.write(struct.pack('<HHH', *fields[3:]))
            else:
                case.write(struct.pack('<hHHHHHI', *fields, stamp.microsecond * 1000))
        else:
            case.out = sizes[client]
            if client == 18:
                record = value + (0, 0, 0) if kind == 'date' else (0, 0, 0) + value
                case.write(struct.pack('<hHHHHHI', *record, 0))
            else:
                case.write(struct.pack('<hHH' if kind == 'date' else '<HHH', *value))
        yield case


def hex_cases(rng):
    for _ in range(1500):
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 40)))
        offset = rng.randrange(0, len(data) + 1) if rng.random() < 0.5 else 0
        client = rng.choice([1, 2, 15])
        blob = rng.random() < 0.5
        if blob:
            host_type, source = 404, len(data).to_bytes(4, 'big') + data
        else:
            host_type, source = 452, data
            if client == 15:
                offset = 0
        t = rng.randrange(0, 2 * 4 * len(data) + 6)
        case = Case(host_type, client, source, t, ccsid=65535, offset=offset)
        rest = data[offset:]
        digits = binascii.hexlify(rest).upper().decode('ascii')
        if client == 15:
            shown = rest if blob else data
            case.write(shown[:t])
            case.out = len(shown) if blob else min(len(shown), t)
            case.code = TRUNCATED_BINARY if len(shown) > t else 0
        elif client == 1:
            case.out = len(digits)
            if len(digits) + 1 <= t:
                case.write(digits.encode('ascii') + b'\0')
            else:
                case.code = TEXT_CUT
                written = digits[:2 * (t // 2)]
                if len(written) == t and t:
                    written = written[:-1]
                if t:
                    case.write(written.encode('ascii') + b'\0')
        else:
            chars = t // 2
            pairs = min(len(rest), (chars - 1) // 2) if chars else 0
            case.out = 4 * len(rest)
            if 4 * len(rest) + 2 > t:
                case.code = TEXT_CUT
            if chars:
                case.write((digits[:2 * pairs] + '\0').encode('utf-16-le'))
        yield case


def check_forms(helper, rng):
    """The date-time forms and hexadecimal text against datetime and binascii; the failures."""
    lines, expected = ['days'], []
    day = datetime.date(1, 1, 1)
    while True:
        expected.append(f'{day.timetuple().tm_yday} {day.month} {day.day}')
        if day == datetime.date(9999, 12, 31):
            break
        day += datetime.timedelta(days=1)
    expected.append('end')
    for _ in range(3000):
        fmt, sep = rng.randrange(0, 9), rng.randrange(0, 6)
        date = random_date(rng, rng.random() < 0.5)
        lines.append(f'date {fmt} {sep} {date.year} {date.month} {date.day}')
        if fmt > 7:
            expected.append('31009 0 -')
        else:
            text = date_text(date, fmt, sep)
            code = 31009 if fmt <= 3 and not 1940 <= date.year <= 2039 else 0
            expected.append(f'{code} {len(text)} {text.encode("ascii").hex().upper()}')
        fmt = rng.randrange(0, 6)
        time = datetime.time(rng.randrange(24), rng.randrange(60), rng.randrange(60))
        lines.append(f'time {fmt} {sep} {time.hour} {time.minute} {time.second}')
        if fmt > 4:
            expected.append('31008 0 -')
        else:
            text = time_text(time, fmt, sep)
            if fmt == 1 and time.hour == 0 and (time.minute == 0 or time.second == 0):
                text = '00' + text[2:]  # hour 0 is written 12 only when both minute and second are not 0
            expected.append(f'0 8 {text.encode("ascii").hex().upper()}')
        stamp = datetime.datetime(1, 1, 1) + datetime.timedelta(microseconds=rng.randrange(315537897600 * 10 ** 6))
        nanos = stamp.microsecond * 1000 + rng.randrange(1000)
        lines.append(f'timestamp {stamp.year} {stamp.month} {stamp.day} {stamp.hour} {stamp.minute} {stamp.second} {nanos}')
        text = stamp.strftime('%Y-%m-%d-%H.%M.%S.').rjust(20, '0') + f'{stamp.microsecond:06}'
        expected.append(f'0 26 {text.encode("ascii").hex().upper()}')
    for _ in range(1500):
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 20)))
        text = binascii.hexlify(data)
        text = bytes(c if rng.random() < 0.5 else c ^ 0x20 if c >= 0x61 else c for c in text)
        if rng.random() < 0.3:
            text += b'7'  # an odd last digit is ignored
        t = rng.randrange(0, len(data) + 3)
        produced = binascii.unhexlify(text[:2 * min(len(data), t)])
        image = produced + bytes([0x55] * (t - len(produced)))
        lines.append(f'unhex {t} 85 {text.hex().upper() or "-"}')
        expected.append(f'0 {len(produced)} {image.hex().upper() or "-"}')
    return compare(helper, lines, expected, 'forms')


def compare(helper, lines, expected, title):
    """Runs the helper on the lines and compares its answers; the number of failures."""
    run = subprocess.run([helper], input='\n'.join(lines) + '\n', capture_output=True, text=True, check=True)
    answers = run.stdout.splitlines()
    failed = 0
    for line, want, got in zip(lines, expected, answers):
        if want != got:
            failed += 1
            if failed <= 20:
                print(f'{line[:120]}\n  expected {want}\n  got      {got}')
    if len(answers) != len(expected):
        print(f'helper answered {len(answers)} of {len(expected)} lines')
        failed += 1
    print(f'{title}: {len(expected) - failed} passed, {failed} failed')
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--helper', required=True)
    parser.add_argument('--seed', type=int, default=20261227)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    cases = list(integer_cases(rng)) + list(decimal_cases(rng)) + list(float_cases(rng))
    cases += list(string_number_cases(rng)) + list(date_time_cases(rng)) + list(hex_cases(rng))
    failed = compare(args.helper, [c.line() for c in cases], [c.expected() for c in cases], 'values')
    failed += check_forms(args.helper, rng)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
