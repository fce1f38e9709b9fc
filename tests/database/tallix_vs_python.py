#!/usr/bin/env python3
"""Compares the decimal package with Python's decimal module on random operations.

Runs the tallix_calc helper on a few thousand seeded random cases (operands of up to 40 digits,
precisions 1 to 40, all seven rounding modes, narrow and wide exponent ranges, with and without
clamping) and checks the scientific and engineering text and the conditions of every result.
Python's InvalidOperation stands for the package's Conversion syntax, Division impossible,
Division undefined, Invalid context and Invalid operation.
"""
import argparse
import decimal
import random
import subprocess
import sys

ROUNDINGS = [decimal.ROUND_CEILING, decimal.ROUND_UP, decimal.ROUND_HALF_UP, decimal.ROUND_HALF_EVEN,
             decimal.ROUND_HALF_DOWN, decimal.ROUND_DOWN, decimal.ROUND_FLOOR]
FLAGS = [(0x1 | 0x4 | 0x8 | 0x40 | 0x80, decimal.InvalidOperation), (0x2, decimal.DivisionByZero),
         (0x20, decimal.Inexact), (0x200, decimal.Overflow), (0x400, decimal.Clamped),
         (0x800, decimal.Rounded), (0x1000, decimal.Subnormal), (0x2000, decimal.Underflow)]
BINARY = {"add": "add", "subtract": "subtract", "multiply": "multiply", "divide": "divide",
          "divideint": "divide_int", "remainder": "remainder", "remaindernear": "remainder_near",
          "compare": "compare", "max": "max", "min": "min", "quantize": "quantize", "power": "power"}
UNARY = {"exp": "exp", "ln": "ln", "log10": "log10", "sqrt": "sqrt", "reduce": "normalize",
         "tointegral": "to_integral_value", "plus": "plus", "minus": "minus", "abs": "abs"}


def operand(rng, emax, max_digits=40, nines=0.0):
    kind = rng.random()
    if kind < 0.03:
        return rng.choice(["Infinity", "-Infinity", "NaN", "0", "-0", "0E+3", "-0.00"])
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, max_digits)))
    if rng.random() < nines:
        # Runs of nines (and a last digit of 5 or more) make rounding carry out of the top digit.
        digits = "9" * rng.randint(1, max_digits - 1) + rng.choice("56789")
    if rng.random() < 0.3:
        digits = digits[: rng.randint(1, len(digits))] + "0" * rng.randint(0, 5)
    exponent = rng.randint(-emax - 45, emax + 5) if rng.random() < 0.2 else rng.randint(-45, 20)
    return ("-" if rng.random() < 0.3 else "") + digits + "E" + str(exponent)


def case(rng, ops, max_digits, nines):
    precision = rng.randint(1, max_digits)
    rounding = rng.randrange(7)
    emax = rng.choice([99, 384, 6144, 999999])
    emin = -emax + 1
    clamp = rng.randint(0, 1)
    op = rng.choice(ops)
    a = operand(rng, emax, max_digits, nines)
    b = operand(rng, emax, max_digits, nines)
    if op == "power":
        if rng.random() < 0.6:
            b = str(rng.randint(-40, 40))
        else:
            # Python computes non-integer powers "almost always correctly rounded": compare them
            # under the nearest-rounding modes only.
            a = a.lstrip("-")
            rounding = rng.choice([2, 3, 4])
    if op == "quantize":
        b = "1E" + str(rng.randint(-precision - 5, 10))
    if op in ("exp",):
        a = ("-" if rng.random() < 0.5 else "") + str(rng.randint(0, 999)) + "E" + str(rng.randint(-30, 0))
    if op in ("ln", "log10", "sqrt"):
        a = a.lstrip("-")
    return [op, precision, rounding, emax, emin, clamp, a] + ([b] if op in BINARY else [])


def known_difference(fields, want_sci, want_flags):
    # An integer power that underflows far below the smallest subnormal: Python's decimal gives 0
    # under every rounding mode; the package rounds the (non-zero) true result by the mode, so that
    # ceiling, floor and up may give the smallest subnormal.
    return fields[0] == "power" and decimal.Underflow in want_flags and fields[2] in (0, 1, 6)


def expected(fields):
    op, precision, rounding, emax, emin, clamp, a = fields[:7]
    context = decimal.Context(prec=precision, rounding=ROUNDINGS[rounding], Emax=emax, Emin=emin,
                              clamp=clamp, traps=[])
    x = decimal.Decimal(a)
    if op == "text":
        result = context.create_decimal(a)
    elif op in BINARY:
        result = getattr(context, BINARY[op])(x, decimal.Decimal(fields[7]))
    else:
        result = getattr(context, UNARY[op])(x)
    flags = {cls for cls, raised in context.flags.items() if raised}
    return result.to_sci_string() if hasattr(result, "to_sci_string") else str(result), \
        context.to_eng_string(result), flags


def flags_of(status):
    return {cls for bits, cls in FLAGS if status & bits}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--helper", required=True)
    parser.add_argument("--cases", type=int, default=6000)
    parser.add_argument("--seed", type=int, default=20240601)
    parser.add_argument("--ops", help="comma-separated operations (default: all)")
    parser.add_argument("--max-digits", type=int, default=40,
                        help="longest operand coefficient and largest precision")
    parser.add_argument("--nines", type=float, default=0.0, help="share of operands made of nines")
    args = parser.parse_args()
    ops = args.ops.split(",") if args.ops else list(BINARY) + list(UNARY) + ["text"]
    rng = random.Random(args.seed)
    cases = [case(rng, ops, args.max_digits, args.nines) for _ in range(args.cases)]
    lines = "".join(" ".join(str(f) for f in c) + "\n" for c in cases)
    output = subprocess.run([args.helper], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
    if len(output) != len(cases):
        print(f"helper answered {len(output)} of {len(cases)} cases")
        return 1
    failures = 0
    for fields, line in zip(cases, output):
        sci, eng, status = line.split()
        want_sci, want_eng, want_flags = expected(fields)
        got_flags = flags_of(int(status, 16))
        if (sci, eng, got_flags) != (want_sci, want_eng, want_flags) and not known_difference(fields, want_sci, want_flags):
            failures += 1
            if failures <= 30:
                print("case", " ".join(map(str, fields)))
                print("  got     ", sci, eng, sorted(f.__name__ for f in got_flags))
                print("  expected", want_sci, want_eng, sorted(f.__name__ for f in want_flags))
    print(f"{len(cases) - failures} of {len(cases)} cases agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
