# Writes bfcases.inc, the cases of the bit-field routines, by host
# arithmetic: per case the routine, its kind (0 read into R0, 1 read into a
# result area, 2 write of R0's low bits, 3 write of a value on the stack),
# the container size in bytes, the descriptor (bit offset from the
# container's most significant bit * 256 + width), the container before the
# call, the value written and the expected result (the field read, or the
# container after the write), each 64-bit value as high, low.
from casetable import write_table

M = (1 << 64) - 1
cases = []


def case(name, kind, size, offset, width, container, value, result):
    cases.append((name, kind, size, offset * 256 + width, container & M, value & M, result & M))


def field(container, size, offset, width, signed):
    v = (container >> (8 * size - offset - width)) & ((1 << width) - 1)
    if signed and v >> (width - 1):
        v -= 1 << width
    return v


def insert(container, size, offset, width, value):
    shift = 8 * size - offset - width
    mask = ((1 << width) - 1) << shift
    return (container & ~mask & ((1 << 8 * size) - 1)) | ((value << shift) & mask)


suffix = {1: 'b', 2: 'w', 4: 'l', 8: '64'}
# containers with the field's top bit set and clear, all ones, alternating bits
patterns = {1: [0x00, 0xFF, 0xA5, 0x5A, 0x80], 2: [0x0000, 0xFFFF, 0xA5C3, 0x5A3C, 0x8001],
            4: [0, 0xFFFFFFFF, 0x89ABCDEF, 0x76543210, 0x80000001],
            8: [0, M, 0x0123456789ABCDEF, 0xFEDCBA9876543210, 0x8000000180000001]}
# (offset, width) geometries: the ends of the container, one bit, the whole,
# and long long fields over 5 to 8 bytes whose last bit ends a byte or not
geometries = {1: [(0, 1), (7, 1), (0, 8), (1, 3), (4, 4), (2, 5)],
              2: [(0, 1), (15, 1), (0, 16), (3, 9), (8, 8), (7, 2)],
              4: [(0, 1), (31, 1), (0, 32), (1, 31), (5, 13), (16, 16), (30, 2)],
              8: [(0, 1), (63, 1), (0, 64), (1, 63), (24, 40), (20, 24), (31, 2), (32, 32), (3, 33), (60, 4),
                  (9, 50), (16, 40), (7, 49), (57, 7)]}
values = [0, M, 0x5555555555555555, 0x123456789ABCDEF1]

for size in (1, 2, 4, 8):
    s = suffix[size]
    for offset, width in geometries[size]:
        for c in patterns[size]:
            for sign in ('s', 'u'):
                f = field(c, size, offset, width, sign == 's')
                if size == 8:
                    name = '_bfx64%s' % sign
                    case(name, 1, size, offset, width, c, 0, f)
                else:
                    case('_bfx%s%s' % (s, sign), 0, size, offset, width, c, 0, f)
        for i, v in enumerate(values):
            c = patterns[size][(i + offset) % len(patterns[size])]
            sign = 'su'[i % 2]
            if size == 8:
                case('_bfs64%s' % sign, 3, size, offset, width, c, v, insert(c, size, offset, width, v))
            else:
                case('_bfs%s%s' % (s, sign), 2, size, offset, width, c, v, insert(c, size, offset, width, v))
# the packed long long members take the same routines under their own names
case('_bfx64sp1', 1, 8, 24, 40, 0x0123458789ABCDEF, 0, field(0x0123458789ABCDEF, 8, 24, 40, True))
case('_bfx64up1', 1, 8, 24, 40, 0x0123458789ABCDEF, 0, field(0x0123458789ABCDEF, 8, 24, 40, False))
case('_bfs64sp1', 3, 8, 3, 33, M, 0, insert(M, 8, 3, 33, 0))
case('_bfs64up1', 3, 8, 60, 4, 0, 9, insert(0, 8, 60, 4, 9))

w = lambda x: "H'%08X,H'%08X" % (x >> 32, x & 0xFFFFFFFF)
write_table('bfcases.inc', [c[0] for c in cases],
            ['%s,%d,%d,%d,%s,%s,%s' % (name, kind, size, d, w(c), w(v), w(r))
             for name, kind, size, d, c, v, r in cases],
            '; Cases of the bit-field routines, by host arithmetic (bfcases.py): routine,\n'
            '; kind, container size, descriptor, container, value and result (high, low).\n')
print(len(cases))
