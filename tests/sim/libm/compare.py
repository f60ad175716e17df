#!/usr/bin/env python3
"""compare.py TARGET HOST: the accuracy of the mathematics library.

TARGET and HOST are the outputs of accuracy.c on the simulator and on the
host (its C library).  For every function the largest difference of the
results in units of the last place is printed; the run fails when a
function passes its bound (0 for sqrt ceil floor fmod modf frexp ldexp, 2
for sinh cosh tanh, 1 for the others, in double and in float), when the
arguments differ (the sequence broke), or when a special value or its errno
differs from what C89 asks.  The float results are measured against the
host's double functions rounded to float where the host's float function
differs (glibc's log10f, for one, is not correctly rounded).  A failure names the function, the arguments
and both results.  The lines "nan" and "same" (floatonly.c: whether the
double functions give their float forms' bits) must be as on the host.
"""
import math
import struct
import sys

EXACT = {"sqrt", "ceil", "floor", "fmod", "modf", "frexp", "ldexp"}
TWO = {"sinh", "cosh", "tanh"}
# errno that C89 asks where the host's library (C99) says otherwise:
# a zero to a negative power is a domain error in C89
C89_ERRNO = {("pow", "0000000000000000", "bff0000000000000"): "EDOM",
             ("pow", "0000000000000000", "c004000000000000"): "EDOM",
             ("pow", "8000000000000000", "c008000000000000"): "EDOM"}


def ordered(bits, width):
    sign = 1 << (width - 1)
    return -(bits & (sign - 1)) if bits & sign else bits


def isnan(bits, width):
    if width == 64:
        return (bits >> 52) & 0x7FF == 0x7FF and bits & ((1 << 52) - 1)
    return (bits >> 23) & 0xFF == 0xFF and bits & ((1 << 23) - 1)


def ulps(a, b, width):
    if isnan(a, width) and isnan(b, width):
        return 0
    if isnan(a, width) or isnan(b, width):
        return 1 << 62
    return abs(ordered(a, width) - ordered(b, width))


REF = {"sinf": math.sin, "cosf": math.cos, "tanf": math.tan, "asinf": math.asin, "acosf": math.acos,
       "atanf": math.atan, "atan2f": math.atan2, "sinhf": math.sinh, "coshf": math.cosh, "tanhf": math.tanh,
       "expf": math.exp, "logf": math.log, "log10f": math.log10, "powf": math.pow}


def reference(name, xbits, ybits):
    """A float function's correctly rounded value, from the host's double
    function (its error is far below a float's last bit), or None."""
    f = REF.get(name)
    if not f:
        return None
    x = struct.unpack("<f", struct.pack("<I", xbits))[0]
    y = struct.unpack("<f", struct.pack("<I", ybits))[0]
    try:
        v = f(x, y) if name in ("atan2f", "powf") else f(x)
        return struct.unpack("<I", struct.pack("<f", v))[0]
    except (ValueError, OverflowError):
        return None


def main():
    target = open(sys.argv[1]).read().splitlines()
    host = open(sys.argv[2]).read().splitlines()
    if len(target) != len(host):
        print("FAIL: %d lines on the target, %d on the host" % (len(target), len(host)))
        return 1
    worst = {}
    count = {}
    failed = 0
    for t, h in zip(target, host):
        tf, hf = t.split(), h.split()
        if tf[0] in ("special", "specialf"):
            name, key = tf[1], (tf[1], tf[2], tf[3])
            want = C89_ERRNO.get(key, hf[5]) if tf[0] == "special" else C89_ERRNO.get(key, hf[5])
            if tf[4] != hf[4] or tf[5] != want:
                print("FAIL %s %s(%s, %s): %s %s, expected %s %s" % (tf[0], name, tf[2], tf[3], tf[4], tf[5], hf[4], want))
                failed += 1
            continue
        if tf[0] in ("nan", "same"):
            if t != h:
                print("FAIL: %s, expected %s" % (t, h))
                failed += 1
            continue
        name = tf[0]
        width = 32 if name.endswith("f") and name[:-1] in EXACT | TWO | {"sin", "cos", "tan", "asin", "acos", "atan",
                                                                        "atan2", "exp", "log", "log10", "pow"} else 64
        if tf[1:3] != hf[1:3]:
            print("FAIL %s: the arguments differ (%s %s on the target, %s %s on the host)" % (name, tf[1], tf[2], hf[1], hf[2]))
            return 1
        d = ulps(int(tf[3], 16), int(hf[3], 16), width)
        if width == 32 and d:
            # the host's float functions are not all correctly rounded:
            # measured against the correctly rounded value instead
            ref = reference(name, int(tf[1], 16), int(tf[2], 16))
            if ref is not None:
                d = min(d, ulps(int(tf[3], 16), ref, width))
        if tf[4] != hf[4]:
            d = max(d, 1 << 62)
        d = max(d, ulps(int(tf[5], 16), int(hf[5], 16), width))
        base = name[:-1] if width == 32 else name
        bound = 0 if base in EXACT else 2 if base in TWO else 1
        count[name] = count.get(name, 0) + 1
        if d > worst.get(name, (-1,))[0]:
            worst[name] = (d, tf[1], tf[2], tf[3], hf[3])
        if d > bound:
            failed += 1
            if failed <= 30:
                print("FAIL %s(%s, %s): %s on the target, %s on the host (%d ulps)" % (name, tf[1], tf[2], tf[3], hf[3], d))
    for name in sorted(worst):
        d = worst[name][0]
        print("%-7s %7d arguments, at most %s ulps" % (name, count[name], d if d < 1 << 62 else "inf"))
    print("%d failures" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
