# Writes regcases.inc, the cases of the routines that take R0 and R1 and
# return R0 (the single-precision floating point and _muli), by host
# arithmetic: binary32 results of the host's double arithmetic rounded to
# float, which for one operation on floats is the correctly rounded result.
# Arguments: the output file, then the routine groups to include.
import ctypes
import random
import struct
import sys

from casetable import to_int32, write_table

M = 0xFFFFFFFF
NAN = 0x7FC00000

def f(bits):
    return struct.unpack('>f', struct.pack('>I', bits))[0]

def bits(x):
    return struct.unpack('>I', struct.pack('>f', ctypes.c_float(x).value))[0]

def isnan(b):
    return (b & 0x7FFFFFFF) > 0x7F800000

values = [0, 0x80000000, 0x3F800000, 0xBF800000, 0x3FC00000, 0x40400000, 0x3DCCCCCD, 0x3EAAAAAB,
          0x7F7FFFFF, 0xFF7FFFFF, 0x00800000, 0x80800000, 0x00000001, 0x007FFFFF, 0x80400000,
          0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001, 0x3F800001, 0x33800000, 0x4B800000,
          0x34000000, 0x00FFFFFF, 0x7149F2CA, 0x0DA24260]

cases = []
def case(name, check, a, b, r):
    if check & 1 == 0 and isnan(r):
        check |= 1
    cases.append((name, check, a & M, b & M, r & M))

rng = random.Random(49)
def rnd():
    k = rng.randrange(4)
    if k == 0:
        return rng.getrandbits(32)
    if k == 1:
        return rng.getrandbits(23) | (rng.randrange(120, 136) << 23) | (rng.getrandbits(1) << 31)
    if k == 2:
        return rng.getrandbits(rng.randrange(1, 24)) | (rng.getrandbits(1) << 31)
    return rng.choice(values) ^ rng.getrandbits(3)

groups = sys.argv[2:]
ops = [('_adds', lambda x, y: x + y), ('_subs', lambda x, y: x - y), ('_muls', lambda x, y: x * y)]
def div(x, y):
    if y == 0:
        if x == 0 or x != x:
            return float('nan')
        return float('inf') if (struct.pack('>f', x)[0] ^ struct.pack('>f', y)[0]) & 0x80 == 0 else float('-inf')
    return x / y
ops.append(('_divs', div))

def flt(name, fn, a, b):
    x, y = f(a), f(b)
    if isnan(a) or isnan(b):
        case(name, 1, a, b, NAN)
        return
    try:
        r = fn(x, y)
    except OverflowError:
        r = float('inf') if (x > 0) == (y > 0) else float('-inf')
    case(name, 0, a, b, bits(r))

if 'arith' in groups:
    for name, fn in ops:
        for a in values:
            for b in values:
                flt(name, fn, a, b)
        for _ in range(150):
            flt(name, fn, rnd(), rnd())
    # exact quotients that end halfway between two denormals (to even, both
    # ways), and ones just off halfway
    for num in (3.0 * 2.0 ** -140, 5.0 * 2.0 ** -140, 7.0 * 2.0 ** -140, 1.0, 2.0):
        flt('_divs', div, bits(num), bits(2.0 ** 10))
        flt('_divs', div, bits(num), bits(3.0 * 2.0 ** 8))
    # sums whose smaller operand moves down by bytes and bits (the double sum
    # of the host is exact here): the bits shifted out decide halfway cases
    for k in (7, 8, 9, 16, 23, 24, 25, 29):
        for m in (1.0, 1.0 + 2.0 ** -23, 1.5):
            flt('_adds', lambda x, y: x + y, bits(1.0), bits(m * 2.0 ** -k))
            flt('_subs', lambda x, y: x - y, bits(1.0), bits(m * 2.0 ** -k))

if 'compare' in groups:
    rels = [('_eqs', lambda x, y: x == y), ('_nes', lambda x, y: x != y), ('_gts', lambda x, y: x > y),
            ('_lts', lambda x, y: x < y), ('_ges', lambda x, y: x >= y), ('_les', lambda x, y: x <= y)]
    pick = values[:12] + [0x7F800000, 0xFF800000, 0x7FC00000, 0x00000001, 0x80000001]
    for name, rel in rels:
        for x in pick:
            for y in pick:
                # R0 = y, R1 = x: true when x rel y
                case(name, 0, y, x, int(rel(f(x), f(y))))

if 'convert' in groups:
    ints = [0, 1, -1, 7, -100, 0x7FFFFFFF, 0x80000000, 0x00FFFFFF, 0x01000001, 0x01000003, 0xFFFFFF7F,
            0x7FFFFFC0, 0x7FFFFF40, 0x12345678, 0xFFFFFFFF, 0x80000001]
    for v in ints + [rng.getrandbits(32) for _ in range(40)]:
        v &= M
        s = v - (1 << 32) if v >> 31 else v
        case('_itos', 2, v, 0x5A5A5A5A, bits(float(s)))
        case('_utos', 2, v, 0x5A5A5A5A, bits(float(v)))
    def to_int(b, unsigned):
        return to_int32(0.0 if isnan(b) else f(b), isnan(b), unsigned)
    fl = values + [0x4EFFFFFF, 0x4F000000, 0xCF000000, 0xCF000001, 0x4F7FFFFF, 0x4F800000, 0x3F7FFFFF,
                   0xBF7FFFFF, 0x40490FDB, 0xC2F6E979, 0x4B000001, 0x4CBEBC20]
    # every count of places the integer part moves down, with a fraction
    fl += [bits(1.75 * 2.0 ** k) for k in range(0, 32)] + [bits(-1.25 * 2.0 ** k) for k in range(0, 32, 3)]
    for b in fl + [rnd() for _ in range(40)]:
        case('_stoi', 2, b, 0x5A5A5A5A, to_int(b, False))
        case('_stou', 2, b, 0x5A5A5A5A, to_int(b, True))
    for b in values:
        case('_negs', 2, b, 0x5A5A5A5A, b ^ 0x80000000)

if 'muli' in groups:
    for a, b in [(0, 5), (3, 7), (0xFFFFFFFF, 0xFFFFFFFF), (0x10000, 0x10000), (0x12345678, 0x9ABCDEF0),
                 (0x7FFFFFFF, 2), (0x80000000, 0xFFFFFFFF), (0xFFFF, 0xFFFF), (0xDEAD, 0xBEEF0000)]:
        case('_muli', 0, a, b, a * b)

write_table(sys.argv[1], [c[0] for c in cases],
            ["%s,%d,H'%08X,H'%08X,H'%08X" % (name, check, a, b, r) for name, check, a, b, r in cases])
