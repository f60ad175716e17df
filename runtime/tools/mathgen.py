#!/usr/bin/env python3
"""mathgen.py: the constants and tables of the mathematics library.

Every value is computed here from its definition with exact integer and
rational arithmetic (the Python standard library only), then rounded to the
nearest double; a value kept to more than double precision is written as a
pair hi + lo, hi the nearest double and lo the nearest double to the rest.

  pi        Machin's formula, pi/4 = 4 atan(1/5) - atan(1/239)
  log(q)    2 atanh((q-1)/(q+1)), the series in fixed point of 200 bits
  2^(j/32)  Newton's iteration for the 32nd root on big integers
  atan(q)   the alternating series of atan in fixed point of 200 bits
            (above 1/2 through atan(q) = pi/4 + atan((q-1)/(q+1)))

The polynomial kernels use the Taylor coefficients of their functions
(1/n!, 1/(2n+1)), exact rationals rounded once; the reduced ranges are
small enough that the terms left out stay below 2^-60 of the result.

Run: python3 mathgen.py > tables.txt  (the members carry the printed text)
"""
from fractions import Fraction as F

PREC = 1400  # bits of the fixed-point computations


def atan_inv(n, bits):
    """atan(1/n) * 2^bits, by the series on integers."""
    one = 1 << (bits + 20)
    total, term, k, sign = 0, one // n, 1, 1
    n2 = n * n
    while term:
        total += sign * (term // k)
        term //= n2
        k += 2
        sign = -sign
    return total >> 20


def pi_fixed(bits):
    return 4 * (4 * atan_inv(5, bits) - atan_inv(239, bits))


PI = F(pi_fixed(PREC), 1 << PREC)


def nearest_double(x):
    """The nearest double to the rational x (ties to even), as a Fraction."""
    if x == 0:
        return F(0)
    s = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while F(2) ** e > x:
        e -= 1
    while F(2) ** (e + 1) <= x:
        e += 1
    e = max(e, -1022)
    scale = F(2) ** (e - 52)
    q = x / scale
    n = q.numerator // q.denominator
    rem = q - n
    if rem > F(1, 2) or (rem == F(1, 2) and n & 1):
        n += 1
    return s * n * scale


def hexd(x):
    """The C text of a double: the shortest decimal that rounds back to it
    (x is a double already, so the host's float holds it exactly)."""
    return repr(x.numerator / x.denominator)


def split(x):
    hi = nearest_double(x)
    lo = nearest_double(x - hi)
    return hi, lo


def trailing_zero_double(x, bits):
    """x rounded to a double of `bits` significant bits."""
    e = 0
    y = abs(x)
    while y >= 1:
        y /= 2
        e += 1
    while y < F(1, 2):
        y *= 2
        e -= 1
    n = round(y * (1 << bits))
    return (1 if x > 0 else -1) * F(n, 1 << bits) * F(2) ** e


def log_fixed(q, bits=200):
    """log(q) to about 2^-bits: the series in fixed point."""
    if q < 1:
        return -log_fixed(1 / q, bits)
    s = (q - 1) / (q + 1)
    one = 1 << bits
    sf = s.numerator * one // s.denominator
    s2 = sf * sf >> bits
    total, p, k = 0, sf, 1
    while p:
        total += p // k
        p = p * s2 >> bits
        k += 2
    return F(2 * total, one)


def atan_fixed(q, bits=200):
    if q < 0:
        return -atan_fixed(-q, bits)
    if q > F(1, 2):  # atan(q) = pi/4 + atan((q-1)/(q+1)), a faster series
        return PI / 4 + atan_fixed((q - 1) / (q + 1), bits)
    one = 1 << bits
    x = q.numerator * one // q.denominator
    x2 = x * x >> bits
    total, p, k, sign = 0, x, 1, 1
    while p:
        total += sign * (p // k)
        p = p * x2 >> bits
        k += 2
        sign = -sign
    return F(total, one)


def root2(j, bits=200):
    """2^(j/32) to about 2^-bits."""
    target = (1 << j) << (bits * 32)  # (2^(j/32) * 2^bits)^32 = 2^j * 2^(32 bits)
    lo, hi = 1 << bits, 2 << bits
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if mid ** 32 <= target:
            lo = mid
        else:
            hi = mid
    return F(lo, 1 << bits)


def main():
    out = []
    w = out.append
    half_pi = PI / 2
    w("/* pi/2 */")
    h, l = split(half_pi)
    w("#define _PIO2_HI %s" % hexd(h))
    w("#define _PIO2_LO %s" % hexd(l))
    h, l = split(PI)
    w("#define _PI_HI %s" % hexd(h))
    w("#define _PI_LO %s" % hexd(l))
    # Cody-Waite parts of pi/2: 33 significant bits each, then the rest
    p1 = trailing_zero_double(half_pi, 33)
    p2 = trailing_zero_double(half_pi - p1, 33)
    p3, p3l = split(half_pi - p1 - p2)
    w("/* pi/2 in three parts of 33, 33 and 53 bits, and the rest */")
    for n, v in (("P1", p1), ("P2", p2), ("P3", p3), ("P3L", p3l)):
        w("#define _PIO2_%s %s" % (n, hexd(v)))
    w("#define _TWO_OVER_PI %s" % hexd(nearest_double(2 / PI)))
    # the bits of 2/pi, 32 at a time, after two zero words
    bits = 48 * 32
    v = (2 << (bits + 64)) * (1 << PREC) // pi_fixed(PREC) >> 64
    # v = floor(2/pi * 2^bits)
    words = []
    for k in range(48):
        words.append((v >> (bits - 32 * (k + 1))) & 0xFFFFFFFF)
    w("/* 2/pi, 32 bits a word, most significant first, after two zero words */")
    w("const unsigned long _pi4dtable[50] = {")
    row = ["0x00000000UL", "0x00000000UL"] + ["0x%08XUL" % x for x in words]
    for i in range(0, len(row), 5):
        w("    " + ", ".join(row[i:i + 5]) + ",")
    w("};")
    # ln2
    ln2 = log_fixed(F(2))
    h, l = split(ln2)
    w("#define _LN2_HI %s" % hexd(h))
    w("#define _LN2_LO %s" % hexd(l))
    l1 = trailing_zero_double(ln2, 42)
    w("/* ln2 of 42 bits (k*ln2 exact for |k| < 2^11), and the rest */")
    w("#define _LN2_K1 %s" % hexd(l1))
    w("#define _LN2_K2 %s" % hexd(nearest_double(ln2 - l1)))
    e1 = trailing_zero_double(ln2 / 32, 36)
    w("/* ln2/32 of 36 bits (n*ln2/32 exact for |n| < 2^17), and the rest */")
    w("#define _LN2_32_1 %s" % hexd(e1))
    w("#define _LN2_32_2 %s" % hexd(nearest_double(ln2 / 32 - e1)))
    w("#define _INV_LN2_32 %s" % hexd(nearest_double(32 / ln2)))
    ln10 = log_fixed(F(10))
    h, l = split(1 / ln10)
    w("#define _INV_LN10_HI %s" % hexd(h))
    w("#define _INV_LN10_LO %s" % hexd(l))
    w("/* 2^(j/32), hi and lo */")
    w("const double _exp2_32[64] = {")
    for j in range(32):
        h, l = split(root2(j))
        w("    %s, %s," % (hexd(h), hexd(l)))
    w("};")
    w("/* log(j/128) for j = 96 .. 192, hi and lo */")
    w("const double _logtab[194] = {")
    for j in range(96, 193):
        h, l = split(log_fixed(F(j, 128)))
        w("    %s, %s," % (hexd(h), hexd(l)))
    w("};")
    w("/* atan(j/16) for j = 0 .. 16, hi and lo */")
    w("const double _atantab[34] = {")
    for j in range(17):
        h, l = split(atan_fixed(F(j, 16)))
        w("    %s, %s," % (hexd(h), hexd(l)))
    w("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
