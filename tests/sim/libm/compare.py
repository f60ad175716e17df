#!/usr/bin/env python3
"""compare.py TARGET HOST [--worst]: the accuracy of the mathematics library.

TARGET and HOST are the outputs of accuracy.c on the simulator and on the
host (its C library).  For every function the largest difference of the
results in units of the last place is printed; the run fails when a
function passes its bound (0 for sqrt ceil floor fmod modf frexp ldexp, 2
for sinh cosh tanh, 1 for the others, in double and in float), when the
arguments differ (the sequence broke), or when a special value or its errno
differs from what C89 asks.  Where a result differs from the host's, it is
measured against the correctly rounded value instead (computed with
mpmath at 160 bits where the host has it; else with the decimal module at
60 digits for the logarithms, exp and the hyperbolic functions, and for
the float forms from the host's double functions): the host's library is not correctly rounded
everywhere (glibc's log10 and log10f, for two), and the figure printed
beside the host's is the error against the correctly rounded value.  A failure names the function, the arguments
and both results; --worst prints the arguments of each function's largest
error as well.  The lines "nan" and "same" (floatonly.c: whether the
double functions give their float forms' bits) must be as on the host.
"""
import decimal
import math
import struct
import sys

try:
    import mpmath
    mpmath.mp.prec = 160
except ImportError:  # the float forms then fall back on the host's double functions
    mpmath = None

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

MP = {} if mpmath is None else {
    "sin": mpmath.sin, "cos": mpmath.cos, "tan": mpmath.tan, "asin": mpmath.asin, "acos": mpmath.acos,
    "atan": mpmath.atan, "atan2": mpmath.atan2, "sinh": mpmath.sinh, "cosh": mpmath.cosh, "tanh": mpmath.tanh,
    "exp": mpmath.exp, "log": mpmath.log, "log10": mpmath.log10, "pow": mpmath.power, "sqrt": mpmath.sqrt}


def value(bits, width):
    return struct.unpack("<d", struct.pack("<Q", bits))[0] if width == 64 else \
        struct.unpack("<f", struct.pack("<I", bits & 0xFFFFFFFF))[0]


def rounded(v, width):
    """The bits of the mpmath value v rounded to nearest (ties to even) in
    the format of WIDTH bits, subnormals and overflow included."""
    prec, emin, emax = (53, -1074, 1024) if width == 64 else (24, -149, 128)
    if v == 0:
        return 0
    m, e = mpmath.frexp(v)  # v = m 2^e, 1/2 <= |m| < 1
    q = max(int(e) - prec, emin)
    n = int(mpmath.nint(mpmath.ldexp(v, -q)))
    if n and abs(n) >= 1 << prec:  # rounding carried into the next binade
        pass
    r = float(n) * 2.0 ** q if q >= -1022 else float(mpmath.ldexp(n, q))
    if abs(n) * mpmath.mpf(2) ** q >= mpmath.mpf(2) ** emax:
        r = math.copysign(math.inf, r)
    return struct.unpack("<Q", struct.pack("<d", r))[0] if width == 64 else \
        struct.unpack("<I", struct.pack("<f", r))[0]


def decimal_reference(base, x):
    """The double nearest the value of a logarithm, exp or a hyperbolic
    function at x, from 60 decimal digits (float() of a decimal rounds
    correctly), or None."""
    with decimal.localcontext() as c:
        c.prec = 60
        d = decimal.Decimal(x)
        try:
            if base in ("log", "log10"):
                if d <= 0:
                    return None
                v = d.ln() if base == "log" else d.log10()
            elif base == "exp":
                v = d.exp()
            elif base in ("sinh", "cosh", "tanh"):
                if abs(d) > 800 or abs(d) < decimal.Decimal(2) ** -20:
                    return None  # (overflow, or the difference of the exponentials cancels)
                e, f = d.exp(), (-d).exp()
                v = (e - f) / 2 if base == "sinh" else (e + f) / 2 if base == "cosh" else (e - f) / (e + f)
            else:
                return None
        except (decimal.Overflow, decimal.InvalidOperation):
            return None
    r = float(v)
    return None if math.isinf(r) else struct.unpack("<Q", struct.pack("<d", r))[0]


def reference(name, xbits, ybits, width):
    """The correctly rounded value of the function at the arguments, or
    None (no reference, a NaN, a complex value)."""
    base = name[:-1] if width == 32 else name
    f = MP.get(base)
    if f:
        x, y = value(xbits, width), value(ybits, width)
        if math.isnan(x) or math.isinf(x) or math.isnan(y) or math.isinf(y):
            return None
        try:
            v = f(x, y) if base in ("atan2", "pow") else f(x)
        except (ValueError, ZeroDivisionError, OverflowError):
            return None
        if isinstance(v, mpmath.mpc) or not mpmath.isfinite(v):
            return None
        return rounded(v, width)
    if width == 64:
        x = value(xbits, 64)
        return None if math.isnan(x) or math.isinf(x) else decimal_reference(name, x)
    f = REF.get(name)
    if not f:
        return None
    x, y = value(xbits, 32), value(ybits, 32)
    try:
        v = f(x, y) if name in ("atan2f", "powf") else f(x)
        return struct.unpack("<I", struct.pack("<f", v))[0]
    except (ValueError, OverflowError):
        return None


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: compare.py TARGET HOST [--worst]")
    target = open(sys.argv[1]).read().splitlines()
    host = open(sys.argv[2]).read().splitlines()
    if len(target) != len(host):
        print("FAIL: %d lines on the target, %d on the host" % (len(target), len(host)))
        return 1
    worst = {}
    count = {}
    hostworst = {}
    hostoff = {}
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
        dhost = d
        if d:
            # the host's functions are not all correctly rounded: measured
            # against the correctly rounded value instead
            ref = reference(name, int(tf[1], 16), int(tf[2], 16), width)
            if ref is not None:
                dr = ulps(int(tf[3], 16), ref, width)
                if ulps(int(hf[3], 16), ref, width):
                    hostoff[name] = hostoff.get(name, 0) + 1
                d = dr if mpmath is not None or width == 64 else min(d, dr)
        if tf[4] != hf[4]:
            d = max(d, 1 << 62)
        d = max(d, ulps(int(tf[5], 16), int(hf[5], 16), width))
        base = name[:-1] if width == 32 else name
        bound = 0 if base in EXACT else 2 if base in TWO else 1
        count[name] = count.get(name, 0) + 1
        hostworst[name] = max(hostworst.get(name, 0), min(dhost, 1 << 62))
        if d > worst.get(name, (-1,))[0]:
            worst[name] = (d, tf[1], tf[2], tf[3], hf[3])
        if d > bound:
            failed += 1
            if failed <= 30:
                print("FAIL %s(%s, %s): %s on the target, %s on the host (%d ulps)" % (name, tf[1], tf[2], tf[3], hf[3], d))
    for name in sorted(worst):
        d = worst[name][0]
        h = hostworst[name]
        print("%-7s %7d arguments, at most %s ulps%s" % (
            name, count[name], d if d < 1 << 62 else "inf",
            "" if h == d else " (%s against the host, which is off the correct rounding at %d)" % (
                h if h < 1 << 62 else "inf", hostoff.get(name, 0))))
    if "--worst" in sys.argv[3:]:
        for name in sorted(worst):
            d, x, y, t, h = worst[name]
            if d:
                print("worst %s(%s, %s): %s on the target, %s on the host" % (name, x, y, t, h))
    print("%d failures" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
