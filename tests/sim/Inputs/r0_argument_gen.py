"""Programs of runtime calls that take an argument in R0 (structure copies,
64-bit shifts, divisions and multiplications), for the allocation of a
function compiled without optimization with few or no reserved general
registers, where the spill code and the saves of borrowed registers build a
far frame slot's address in R0.

Each function has a frame past the short displacement (a local array of
16 to 40 words), copies structures of 12 to 80 bytes between globals,
locals, array elements indexed by expressions and pointer parameters, and
computes unsigned long long shifts, divisions and products of its parameters, with
other values live across each; main calls each over a few arguments and
prints a checksum.  The programs go into the folder given, for
tests/sim/run_programs.py (with --support naming the folder of out.c).

usage: r0_argument_gen.py FOLDER [--seed N] [--programs N] [--functions N]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seeded_programs import program_of, write_seeded_programs  # noqa: E402

PLACES = ['global', 'local', 'element', 'pointer']
OPS64 = ['<<', '>>', '/', '%', '*']


def struct_place(r, n, kind, side):
    return {'global': 'g%d_%s' % (n, side), 'local': 'l_%s' % side,
            'element': 'ga%d[(x + %d * y) & 3]' % (n, r.randint(1, 5)),
            'pointer': '(*p)'}[kind]


def function(r, n):
    words = r.randint(3, 20)
    frame = r.randint(16, 40)
    decls = ['struct s%d { int w[%d]; };' % (n, words),
             'struct s%d g%d_a, g%d_b, ga%d[4];' % (n, n, n, n)]
    body = ['static unsigned int f%d(int x, int y, struct s%d *p, long long v)' % (n, n), '{',
            '    int pad[%d];' % frame,
            '    struct s%d l_a, l_b;' % n,
            '    unsigned int s = 0;',
            '    int i;',
            '    unsigned long long w = (unsigned long long)v;',
            '    for (i = 0; i < %d; i++) {' % frame,
            '        pad[i] = x * i + y;',
            '    }',
            '    for (i = 0; i < %d; i++) {' % words,
            '        l_a.w[i] = x + i; l_b.w[i] = y - i; g%d_a.w[i] = i * 3; g%d_b.w[i] = x ^ i;' % (n, n),
            '        ga%d[i & 3].w[i] = i + y;' % n,
            '    }']
    for k in range(r.randint(2, 5)):
        if r.random() < 0.6:
            dst = struct_place(r, n, r.choice(PLACES), r.choice('ab'))
            src = struct_place(r, n, r.choice(PLACES), r.choice('ab'))
            body.append('    %s = %s;' % (dst, src))
            body.append('    s = s * 3 + pad[(x + %d) & 15] + %s.w[%d] + y;' % (k, dst, r.randrange(words)))
        else:
            op = r.choice(OPS64)
            right = {'<<': '(x & 31)', '>>': '(y & 31)', '/': '(unsigned long long)(y | 1)',
                     '%': '(unsigned long long)(x | 3)', '*': '(unsigned long long)y'}[op]
            body.append('    w = (w %s %s) + pad[(y + %d) & 15];' % (op, right, k))
            body.append('    s = s * 5 + (unsigned int)w + (unsigned int)(w >> 32) + pad[%d];' % (k % 16))
    body += ['    for (i = 0; i < %d; i++)' % words,
             '        s = s * 7 + l_a.w[i] + l_b.w[i] + g%d_a.w[i] + g%d_b.w[i] + ga%d[i & 3].w[i];' % (n, n, n),
             '    return s;', '}']
    call = ('    for (k = -3; k < 4; k++) {\n'
            '        put_hex(f%d(k * 11 + 2, 5 - k * 3, &ga%d[k & 3], 0x123456789LL * k + 77));\n'
            '    }' % (n, n))
    return decls, body, call


program = program_of(function)


if __name__ == '__main__':
    write_seeded_programs(program, 'rzero', 3)
