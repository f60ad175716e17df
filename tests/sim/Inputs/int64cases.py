# Writes int64cases.inc, the cases of the 64-bit routines, by host arithmetic:
# per case the routine, its kind (0 two operands, 1 one operand, 2 shift by
# the low word of B, 3 comparison, 4 from a 32-bit value in A's low word,
# 5 to 32 bits), A, B and the expected result as high and low words.
import random
from casetable import write_table

M = (1 << 64) - 1
MIN, MAX = 1 << 63, (1 << 63) - 1

def s(x):
    x &= M
    return x - (1 << 64) if x >> 63 else x

def tdiv(a, b):
    q = abs(a) // abs(b)
    return -q if (a < 0) != (b < 0) else q

def div_s(a, b):
    if b == 0:
        return 1 if s(a) < 0 else M
    return tdiv(s(a), s(b))

def mod_s(a, b):
    if b == 0:
        return a
    return s(a) - tdiv(s(a), s(b)) * s(b)

cases = []
def case(name, kind, a, b, r):
    cases.append((name, kind, a & M, b & M, r & M))

pairs = [(0, 0), (0xFFFFFFFF, 1), (0x100000000, 1), (M, 1), (MIN, M), (MAX, 1),
         (0x123456789ABCDEF0, 0x0FEDCBA987654321), (0xFFFFFFFF80000000, 0x80000000)]
for a, b in pairs:
    case('_add64', 0, a, b, a + b)
    case('_sub64', 0, a, b, a - b)
    case('_mul64', 0, a, b, a * b)
    case('_and64', 0, a, b, a & b)
    case('_or64', 0, a, b, a | b)
    case('_xor64', 0, a, b, a ^ b)
case('_mul64', 0, M, M, 1)
case('_mul64', 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF * 0xFFFFFFFF)

divs = [(0, 1), (7, 2), (-7 & M, 2), (7, -2 & M), (-7 & M, -2 & M), (MIN, M), (MIN, 1),
        (M, 0x100000000), (0x123456789ABCDEF0, 0x12345), (5, 0x100000005),
        (0xDEADBEEFCAFEBABE, 0xFFFFFFFF), (MAX, MAX), (0x8000000000000001, MIN)]
for a, b in divs:
    case('_div64u', 0, a, b, a // b)
    case('_mod64u', 0, a, b, a % b)
    case('_div64s', 0, a, b, div_s(a, b))
    case('_mod64s', 0, a, b, mod_s(a, b))
for a in (0x123456789, -5 & M):
    case('_div64u', 0, a, 0, M)
    case('_mod64u', 0, a, 0, a)
    case('_div64s', 0, a, 0, div_s(a, 0))
    case('_mod64s', 0, a, 0, mod_s(a, 0))

for v in (0x8000000180000001, 0x123456789ABCDEF0):
    for n in (0, 1, 31, 32, 33, 63, 64):
        c = n % 64
        case('_shlld64', 2, v, n, v << c)
        case('_shlrd64', 2, v, n, v >> c)
        case('_shard64', 2, v, n, s(v) >> c)

for v in (0, 1, M, MIN, MAX, 0x100000000, 0xFFFFFFFF):
    case('_neg64', 1, v, 0, -v)
    case('_not64', 1, v, 0, ~v)
    case('_abs64', 1, v, 0, abs(s(v)))

rels = [('lt', lambda x, y: x < y), ('gt', lambda x, y: x > y), ('le', lambda x, y: x <= y),
        ('ge', lambda x, y: x >= y)]
for a, b in [(5, 5), (M, 1), (MIN, MAX), (0x100000000, 0xFFFFFFFF),
             (0x180000000, 0x17FFFFFFF), (0xFFFFFFFF00000000, 0xFFFFFFFF00000001)]:
    for name, f in rels:
        case('_cmp%s64' % name, 3, a, b, int(f(s(a), s(b))))
        case('_cmp%s64u' % name, 3, a, b, int(f(a, b)))
    case('_cmpeq64', 3, a, b, int(a == b))
    case('_cmpne64', 3, a, b, int(a != b))
case('_cmpeq64', 3, 0x100000000, 0, 0)
case('_cmpne64', 3, 1, 0x100000001, 1)

for v in (0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000):
    case('_convi64', 4, v, 0, s(v << 32) >> 32)
    case('_convu64', 4, v, 0, v)
for v in (0, M, 0x123456789ABCDEF0, 0xFFFFFFFF00000001):
    case('_conv64i', 5, v, 0, v & 0xFFFFFFFF)
    case('_conv64u', 5, v, 0, v & 0xFFFFFFFF)

w = lambda x: "H'%08X,H'%08X" % (x >> 32, x & 0xFFFFFFFF)
def write(path, cases, what):
    assert len(cases) < 255, len(cases)
    write_table(path, [c[0] for c in cases],
                ['%s,%d,%s,%s,%s' % (name, kind, w(a), w(b), w(r)) for name, kind, a, b, r in cases],
                '; Cases of the 64-bit routines%s, by host arithmetic (int64cases.py):\n'
                '; routine, kind, A, B and the result, each 64-bit value as high, low.\n' % what)
    print(len(cases))
write('int64cases.inc', cases, '')

# The division passes over the leading zero bytes and bits of a dividend
# (and its zero high word) when the divisor is not zero: dividends with every
# count of leading zero bytes, a top byte with one bit and with all bits, and
# zero divisors whose dividend has a zero high word; divisors wider than 32
# bits below, equal to and under the dividend, with the top bit set and with
# quotients of one bit to 32 bits.  Products with the smaller operand first.
cases = []
for a, b in [(1, 1), (0xFF, 3), (0x100, 0x100), (0xFFFF, 7), (0x10000, 0x10001), (0xFFFFFF, 0x1000),
             (0x1000000, 3), (0x80000000, 3), (0xFFFFFFFF, 0xFFFFFFFF), (0x1FFFFFFFF, 2),
             (0xFF00000000, 0x1234567), (0x100000000000000, 0x100000000), (0xFFFFFFFFFF, -3 & M),
             (0x7FFFFFFF, 0x7FFFFFFFF), (0x123, 0x80000000), (0, M), (0, 0), (0x12345, 0),
             (M, 0x100000001), (M, M), (0xF000000000000000, 0x8000000000000001),
             (0x123456789ABCDEF0, 0x123456789ABCDEEF), (MIN, 0x4000000000000001), (MAX, 0x100000000)]:
    case('_div64u', 0, a, b, a // b if b else M)
    case('_mod64u', 0, a, b, a % b if b else a)
    case('_div64s', 0, a, b, div_s(a, b))
    case('_mod64s', 0, a, b, mod_s(a, b))
# products take as many steps as the smaller operand has bits: either order
for a, b in [(3, 0x123456789ABCDEF), (0, M), (1, M), (0x80000000, 0xFFFFFFFF00000001), (7, 7),
             (0xFFFFFFFF, 0x100000000), (0x100000000, 0xFFFFFFFF)]:
    case('_mul64', 0, a, b, a * b)
# wide divisors of every length from 33 to 64 bits under random dividends:
# the quotient estimated from the divisor's upper word is one above the
# quotient or right
rng = random.Random(64)
for k in range(33, 64, 2):
    a = rng.getrandbits(64)
    b = rng.getrandbits(k) | (1 << (k - 1))
    case('_div64u', 0, a, b, a // b)
    case('_mod64u', 0, a, b, a % b)
    case('_div64s', 0, a, b, div_s(a, b))
    case('_mod64s', 0, a, b, mod_s(a, b))
# shifts by counts whose bits of 16, 8 and below each move the value their
# own way, below and above a word; a sign in both halves of the high word
for v in (0x8000000180000001, 0xFF7F00FF80000001):
    for n in (7, 8, 9, 15, 16, 17, 24, 40, 48, 56, 57):
        case('_shlld64', 2, v, n, v << n)
        case('_shlrd64', 2, v, n, v >> n)
        case('_shard64', 2, v, n, s(v) >> n)
write('int64divcases.inc', cases, ' with small operands')
