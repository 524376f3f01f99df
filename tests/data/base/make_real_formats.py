#!/usr/bin/python3
"""Prints the rows of the real-format table in tests/base/GooStringTest.cc: each value's exact binary value
(Python's Decimal of the float) rounded to the placeholder's precision, halfway cases away from zero, in fixed
point; "g" and "gs" drop trailing zeros and a bare point, "f" keeps every digit and the point; "gs" first raises
the precision by one per decade below 0.1, up to 16. NaN and infinities are written as 0.
Run with the system Python: /usr/bin/python3 make_real_formats.py"""
import math
from decimal import ROUND_HALF_UP, Decimal, getcontext

getcontext().prec = 2000

CASES = [
    ('{0:.10g}', [0.1, 1.5, -2.25, 1e-5, 5e-11, 1e-11, -1e-11, 0.0, -0.0, 123.456, 900000.1, 987654.321,
                  123456789.123456789, 2.5e15, 4503599627370495.5, 9007199254740992.0, 1e16, 1.2345678901234567e19,
                  1e22, 1e23, 3.4028234663852886e38, 1e100, 1e300, -1e300, 1.7976931348623157e308,
                  5e-324, float('nan'), float('inf'), float('-inf')]),
    ('{0:.2f}', [0.125, 0.375, -0.125, 0.145, 1.005, 2.675, 1e15 + 0.125, 72.0, -0.001, 1e20, 1e300]),
    ('{0:.5f}', [0.000005, 0.0000125, 612.00003, 0.3, -1234567.891011]),
    ('{0:.4g}', [1.00005, 0.00005, 0.00015, 2.5e-4, 99999.99995]),
    ('{0:g}', [0.5, 1.5, 2.5, -2.5, 9.5, -19.5, 0.49999999999999994, 4503599627370497.0, 1e15 + 0.5]),
    ('{0:f}', [3.7, 0.5, 99.5, 1e15 + 0.5]),
    ('{0:.4gs}', [0.000123, 0.0123456789, 1.23456789e-10, 0.5, 12.34567, 0.0]),
]


def reference(fmt, x):
    prec = int(fmt.split('.')[1].rstrip('fgs}')) if '.' in fmt else 0
    style = fmt[fmt.index(':') + 1:].lstrip('.0123456789').rstrip('}')
    if not math.isfinite(x):
        x = 0.0
    negative = x < 0
    m = abs(x)
    if style == 'gs':
        scaled = m
        while scaled < 0.1 and prec < 16:
            prec += 1
            scaled *= 10
    text = format(Decimal(m).quantize(Decimal(1).scaleb(-prec), rounding=ROUND_HALF_UP), 'f')
    if style == 'f':
        if prec == 0:
            text += '.'
    elif '.' in text:
        text = text.rstrip('0').rstrip('.')
    return ('-' if negative else '') + text


def literal(x):
    if math.isnan(x):
        return 'nan'
    if math.isinf(x):
        return '-inf' if x < 0 else 'inf'
    return repr(x)


if __name__ == '__main__':
    for fmt, values in CASES:
        for x in values:
            print('    {"%s", %s, "%s"},' % (fmt, literal(x), reference(fmt, x)))
