# Writes dblcases.inc, the cases of the double-precision routines, by host
# arithmetic (the host's doubles are binary64 with rounding to nearest even):
# per case the routine, its kind and check (see dbltest.src), A, B and the
# expected result.  Arguments: the output file, then the groups to include.
import ctypes
import random
import struct
import sys

from casetable import to_int32, write_table

M = 0xFFFFFFFF
M64 = (1 << 64) - 1

def d(b):
    return struct.unpack('>d', struct.pack('>Q', b))[0]

def db(x):
    return struct.unpack('>Q', struct.pack('>d', x))[0]

def isnan(b):
    return (b & ~(1 << 63)) > 0x7FF0000000000000

def f(b):
    return struct.unpack('>f', struct.pack('>I', b))[0]

def fb(x):
    return struct.unpack('>I', struct.pack('>f', ctypes.c_float(x).value))[0]

values = [0, 1 << 63, db(1.0), db(-1.0), db(1.5), db(3.0), db(0.1), db(1 / 3), db(2.0 ** 1023 * 1.9999999999999998),
          db(-2.0 ** 1023 * 1.9999999999999998), 0x0010000000000000, 0x8010000000000000, 1, 0x000FFFFFFFFFFFFF,
          0x8008000000000000, 0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000, 0x7FF0000000000001,
          db(1.0) + 1, db(2.0 ** -53), db(2.0 ** 53), db(2.0 ** -52), 0x001FFFFFFFFFFFFF, db(1e300), db(-3e-300),
          db(123456789.125)]

cases = []
def case(name, kind, check, a, b, r):
    cases.append((name, kind, check, a & M64, b & M64, r & M64))

rng = random.Random(49)
def rnd():
    k = rng.randrange(4)
    if k == 0:
        return rng.getrandbits(64)
    if k == 1:
        return rng.getrandbits(52) | (rng.randrange(1000, 1050) << 52) | (rng.getrandbits(1) << 63)
    if k == 2:
        return rng.getrandbits(rng.randrange(1, 52)) | (rng.getrandbits(1) << 63)
    return rng.choice(values) ^ rng.getrandbits(3)

def div(x, y):
    if y == 0:
        if x == 0 or x != x:
            return float('nan')
        neg = (struct.pack('>d', x)[0] ^ struct.pack('>d', y)[0]) & 0x80
        return float('-inf') if neg else float('inf')
    return x / y

def arith(name, fn, a, b):
    if isnan(a) or isnan(b):
        case(name, 0, 1, a, b, 0)
        return
    x, y = d(a), d(b)
    try:
        r = fn(x, y)
    except OverflowError:
        r = float('inf') if (x > 0) == (y > 0) else float('-inf')
    case(name, 0, 1 if r != r else 0, a, b, db(r))

groups = sys.argv[2:]
if 'arith' in groups:
    ops = [('_addd_a', lambda x, y: x + y), ('_subd_a', lambda x, y: x - y), ('_muld_a', lambda x, y: x * y),
           ('_divd_a', div)]
    for name, fn in ops:
        for a in values:
            for b in values:
                arith(name, fn, a, b)
        for _ in range(100):
            arith(name, fn, rnd(), rnd())
    # products of integers of 27 and 28 bits: exact results one or two bits
    # beyond the mantissa, halfway cases to round to even, and the bits
    # below the halfway point that only the lowest words of the product hold
    for _ in range(40):
        x = rng.getrandbits(27) | (1 << 26) | 1
        y = rng.getrandbits(28) | (1 << 27) | rng.getrandbits(1)
        arith('_muld_a', lambda p, q: p * q, db(float(x)), db(float(y) * 2.0 ** -40))
    arith('_muld_a', lambda p, q: p * q, db(float((1 << 27) - 1)), db(float((1 << 27) + 3)))
    arith('_muld_a', lambda p, q: p * q, db(1.0 + 2.0 ** -52), db(1.5))
    arith('_muld_a', lambda p, q: p * q, db(1.0 + 2.0 ** -52), db(1.0 + 2.0 ** -52))
    # sums whose smaller operand moves down by words, bytes and bits: the bits
    # shifted out only decide halfway cases
    for k in (8, 9, 31, 32, 33, 40, 52, 53, 54, 60, 63, 64):
        for m in (1.0, 1.0 + 2.0 ** -52, 1.5):
            arith('_addd_a', lambda p, q: p + q, db(1.0), db(m * 2.0 ** -k))
            arith('_subd_a', lambda p, q: p - q, db(1.0), db(m * 2.0 ** -k))
    # quotients whose second word of the long division starts from a
    # remainder whose upper word equals the divisor's (mantissas found by
    # solving for that remainder)
    for ma, mb in [(0x1FFFFF7FFFFFFF, 0x1FFFFFFFFFFFFF), (0x155554FFFFFFFE, 0x1FFFFFFFFFFFFD),
                   (0x1555553FFFFFFE, 0x1FFFFFFFFFFFFD), (0x116968B4D4B5FE, 0x116969401FFFFF)]:
        arith('_divd_a', div, (1023 << 52) | (ma & ((1 << 52) - 1)), (1023 << 52) | (mb & ((1 << 52) - 1)))
    # quotients that end halfway between two denormals (to even, both ways)
    # and just above and below halfway (the remainder decides)
    for num, den in [(3.0 * 2.0 ** -1000, 2.0 ** 75), (5.0 * 2.0 ** -1000, 2.0 ** 75),
                     (3.0 * 2.0 ** -1000 + 2.0 ** -1040, 2.0 ** 75), (3.0 * 2.0 ** -1000 - 2.0 ** -1040, 2.0 ** 75),
                     (1.0, 3.0), (2.0, 3.0), (1.0 - 2.0 ** -53, 1.0 + 2.0 ** -52)]:
        arith('_divd_a', div, db(num), db(den))
    # a halfway case but for one bit in the lowest word of the product: up
    arith('_muld_a', lambda p, q: p * q, db(1.0 + 2.0 ** -52), db(1.5 + 2.0 ** -52))
    for a in values:
        case('_negd_a', 1, 0, a, 0, a ^ (1 << 63))
        case('__fabs_dbl', 1, 0, a, 0, a & ~(1 << 63))

if 'compare' in groups:
    rels = [('_eqd_a', lambda x, y: x == y), ('_ned_a', lambda x, y: x != y), ('_gtd_a', lambda x, y: x > y),
            ('_ltd_a', lambda x, y: x < y), ('_ged_a', lambda x, y: x >= y), ('_led_a', lambda x, y: x <= y)]
    pick = values[:12] + [0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000, 1, (1 << 63) | 1,
                          db(1.0) + 1, 0x7FF0000000000001]
    for name, rel in rels:
        for x in pick:
            for y in pick:
                # A = y at @R15, B = x: true when x rel y
                case(name, 3, 0, y, x, int(rel(d(x), d(y))))

if 'convert' in groups:
    ints = [0, 1, -1, 7, -100, 0x7FFFFFFF, 0x80000000, 0x12345678, 0xFFFFFFFF, 0x80000001]
    for v in ints + [rng.getrandbits(32) for _ in range(20)]:
        v &= M
        s = v - (1 << 32) if v >> 31 else v
        case('_itod_a', 2, 0, v, 0, db(float(s)))
        case('_utod_a', 2, 0, v, 0, db(float(v)))
    def to_int(b, unsigned):
        return to_int32(0.0 if isnan(b) else d(b), isnan(b), unsigned)
    extra = [db(2.0 ** 31 - 0.5), db(2.0 ** 31), db(-2.0 ** 31), db(-2.0 ** 31 - 1), db(-2.0 ** 31 - 0.5),
             db(2.0 ** 32 - 1), db(2.0 ** 32), db(0.999999), db(-0.999999), db(3.9), db(-3.9), db(2.0 ** 31 + 3.5)]
    for b in values + extra + [rnd() for _ in range(30)]:
        case('_dtoi_a', 4, 0, b, 0, to_int(b, False))
        case('_dtou_a', 4, 0, b, 0, to_int(b, True))
        if isnan(b):
            case('_dtos_a', 4, 2, b, 0, 0)
        else:
            case('_dtos_a', 4, 0, b, 0, fb(d(b)))
    tiny = [0x36A00000 << 32, 0x36A00000_00000001, 0x36980000 << 32, db(2.0 ** -149 * 1.5), db(2.0 ** -126 * 0.75),
            db(3.4028235677973366e38), db(3.4028234663852886e38), db(1.0000000596046448), db(1.0000001788139343)]
    for b in tiny:
        case('_dtos_a', 4, 0, b, 0, fb(d(b)))
    fl = [0, 0x80000000, 0x3F800000, 0xC0490FDB, 0x7F7FFFFF, 0x00000001, 0x807FFFFF, 0x7F800000, 0xFF800000,
          0x00800000, 0x3DCCCCCD]
    for v in fl:
        case('_stod_a', 2, 0, v, 0, db(f(v)))
    case('_stod_a', 2, 1, 0x7FC00000, 0, 0)
    case('_stod_a', 2, 1, 0x7F800001, 0, 0)

def round_to_float(i):
    # an integer rounded to 24 significant bits, ties to even, exactly
    m = abs(i)
    n = max(m.bit_length() - 24, 0)
    q, r = divmod(m, 1 << n)
    half = (1 << n) >> 1
    if n and (r > half or (r == half and q & 1)):
        q += 1
    v = float(q << n) if q << n < 2 ** 128 else float('inf')
    return fb(-v if i < 0 else v)

if 'int64' in groups:
    S64 = lambda v: v - (1 << 64) if v >> 63 else v
    ints = [0, 1, M64, 1 << 63, (1 << 63) - 1, 0xFFFFFFFF, 1 << 32, 0x0020000000000001, 0x0020000000000003,
            0x0000000001000001, 0x00000000FFFFFF7F, 0xFFFFFFFF00000000, 0x8000000000000001, 0xFFFFFFFFFFFFFF7F,
            0x123456789ABCDEF0, 0x00FFFFFF80000000]
    for v in ints + [rng.getrandbits(64) for _ in range(20)] + [rng.getrandbits(40) for _ in range(10)]:
        case('_conv64w', 1, 0, v, 0, db(float(S64(v))))
        case('_conv64uw', 1, 0, v, 0, db(float(v)))
        case('_conv64s', 4, 0, v, 0, round_to_float(S64(v)))
        case('_conv64us', 4, 0, v, 0, round_to_float(v))
    def to_i64(x, nan, unsigned):
        if nan:
            return 0 if unsigned else 1 << 63
        if unsigned and x >= 0:
            return M64 if x >= 2.0 ** 64 else int(x)
        if x >= 2.0 ** 63:
            return (1 << 63) - 1
        if x <= -2.0 ** 63:
            return 1 << 63
        return int(x) & M64
    dl = values + [db(2.0 ** 63), db(-2.0 ** 63), db(2.0 ** 64), db(2.0 ** 64 - 2048), db(2.0 ** 63 - 1024),
                   db(-2.0 ** 63 - 2048), db(2.0 ** 62 + 3.0), db(-12345.75), db(2.0 ** 52 + 0.5)]
    for b in dl + [rnd() for _ in range(20)]:
        case('_convw64', 1, 0, b, 0, to_i64(d(b), isnan(b), False))
        case('_convw64u', 1, 0, b, 0, to_i64(d(b), isnan(b), True))
    fl = [0, 0x80000000, 0x3F800000, 0xBF800000, 0x5F000000, 0xDF000000, 0x5F800000, 0x5F7FFFFF, 0xDF000001,
          0x7F800000, 0xFF800000, 0x7FC00000, 0x00000001, 0x4B000001, 0xC6F0E7FF, 0x3F7FFFFF, 0x5EFFFFFF]
    for v in fl + [rng.getrandbits(32) for _ in range(20)]:
        case('_convs64', 2, 0, v, 0, to_i64(f(v), (v & 0x7FFFFFFF) > 0x7F800000, False))
        case('_convs64u', 2, 0, v, 0, to_i64(f(v), (v & 0x7FFFFFFF) > 0x7F800000, True))

assert len(cases) < 255 * 40
w = lambda x: "H'%08X,H'%08X" % (x >> 32, x & M)
write_table(sys.argv[1], [c[0] for c in cases],
            ['%s,%d,%d,%s,%s,%s' % (name, kind, check, w(a), w(b), w(r)) for name, kind, check, a, b, r in cases])
