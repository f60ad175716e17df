"""Programs of single loops of any trip whose bodies hold what the loop
optimizer's copiers and its statement questions must either take or refuse:
switches (dense and sparse, with fallthrough, default and breaks), branches,
calls of the unit's own functions, structure copies (whole structures, array
elements of structure type, structures passed by value), floating divisions
and, with --library, calls of the C library's square root.

Each function is one loop counting up or down by 1, 2 or 3 from a constant
or an argument to a constant or an argument, with <, <=, > and >= tests, so
that its trips are none, one, a few or a dozen, constant or not; its body is
one to three of the shapes above.  main calls each function with several
argument pairs and prints its result and a checksum of the globals.  The
square roots are taken of exact squares, so every library gives the same
digits.  The programs go into the folder given, for tests/sim/run_programs.py
(with --support naming the folder of out.c).

usage: loopbody_gen.py FOLDER [--seed N] [--programs N] [--library]
"""
import argparse
import os
import random

FUNCTIONS = 6
ARGS = [(0, 0), (1, 3), (2, 1), (5, 4), (7, 7), (10, 12), (12, 0), (4, 11)]
SHAPES = ['switch', 'sparse', 'branch', 'call', 'copy', 'element', 'byvalue', 'divide']


def loop_header(rng):
    step = rng.choice([1, 1, 2, 3])
    start = rng.choice(['0', '1', '3', 'n'])
    limit = rng.choice(['4', '9', '12', 'm'])
    if rng.random() < 0.7:
        return 'for (i = %s; i %s %s; i += %d)' % (start, rng.choice(['<', '<=']), limit, step)
    return 'for (i = %s; i %s %s; i -= %d)' % (limit, rng.choice(['>', '>=']), start, step)


def shape_lines(rng, shape, library):
    o = rng.choice([0, 1, 2])
    if shape == 'switch':
        cases = rng.choice([4, 8])
        lines = ['switch ((i * %d + s) & %d) {' % (rng.choice([1, 3, 7]), cases - 1)]
        for c in range(cases):
            body = rng.choice(['s += %d;' % (c + 1), 't = t * 3 + %d;' % c, 'z[i + 3] += %d;' % c])
            lines.append('case %d: %s%s' % (c, body, '' if rng.random() < 0.25 else ' break;'))
        lines.append('default: s ^= 5u;')
        return lines + ['}']
    if shape == 'sparse':
        return ['switch (w[i + %d]) {' % o, 'case -4: s += 3; break;', 'case 1: t += 7;',
                'case 100: s = s * 5 + 1; break;', 'case 3: z[i + 3] = 1; break;', '}']
    if shape == 'branch':
        return ['if (w[i + %d] > i) z[i + 3] = w[i + 3] - i;' % o, 'else s += w[i + 3];']
    if shape == 'call':
        return ['s += bump(i, w[i + %d]);' % o]
    if shape == 'copy':
        return ['c = a;', 'a = b;', 'b = c;', 'a.k += i;', 's += (unsigned)(a.k + b.h + c.d);']
    if shape == 'element':
        return ['sa[i + 3] = sb[i + %d];' % o, 'sa[i + 3].h += (short)i;']
    if shape == 'byvalue':
        return ['s += take(sb[i + %d], i);' % o]
    # a floating division, and the library's square root of an exact square
    lines = ['d[i + 3] = e[i + %d] / f[i + 3];' % o]
    if library:
        lines.append('d[i + 3] += sqrt(q[i + %d]);' % o)
    return lines


def function(rng, k, library):
    shapes = rng.sample(SHAPES, rng.choice([1, 2, 2, 3]))
    if library and 'divide' not in shapes:
        shapes.append('divide')
    body = []
    for sh in shapes:
        body += ['        ' + line for line in shape_lines(rng, sh, library)]
    return (['static int f%d(int n, int m)' % k, '{', '    int i = 0; unsigned s = 0, t = 0;',
             '    struct rec a, b, c;', '    a = sb[1]; b = sb[2]; c = sb[3];',
             '    n = n < 0 ? 0 : n > 12 ? 12 : n; m = m < 0 ? 0 : m > 12 ? 12 : m;',
             '    ' + loop_header(rng) + ' {'] + body +
            ['    }', '    return (int)(s + t * 5u + (unsigned)(a.k + c.h)) + i * 7;', '}', ''])


PRELUDE = [
    '#include "out.h"', 'struct rec { int k; short h; char d; int tail[3]; };',
    'struct rec sa[24], sb[24];', 'int z[24], w[24];', 'double d[24], e[24], f[24], q[24];', 'unsigned g;', '',
    'static unsigned bump(int i, int v) { g = g * 3u + (unsigned)(i + v); return g & 15u; }',
    'static unsigned take(struct rec r, int i) { return (unsigned)(r.k * 3 + r.h + r.tail[i & 1]); }', '',
    'static void reset(void)', '{', '    int i;', '    g = 1;', '    for (i = 0; i < 24; i++) {',
    '        z[i] = i % 5;', '        w[i] = (i * 11) % 9 - 4;', '        sa[i].k = i; sa[i].h = (short)-i;',
    '        sa[i].d = (char)(i * 3); sa[i].tail[0] = sa[i].tail[1] = sa[i].tail[2] = i + 1;',
    '        sb[i].k = i * 7; sb[i].h = (short)(i - 9); sb[i].d = (char)i;',
    '        sb[i].tail[0] = i; sb[i].tail[1] = -i; sb[i].tail[2] = 2 * i;',
    '        d[i] = 0.0; e[i] = i * 3.0 + 1.0; f[i] = (i % 4) + 2.0; q[i] = (double)(i * i);', '    }', '}', '',
    'static unsigned check(void)', '{', '    unsigned h = g;', '    int i;', '    for (i = 0; i < 24; i++) {',
    '        h = h * 31u + (unsigned)z[i] + (unsigned)(sa[i].k + sa[i].h + sa[i].d + sa[i].tail[2]);',
    '        h = h * 31u + (unsigned)(int)(d[i] * 4096.0);', '    }', '    return h;', '}', '']


def program(rng, library):
    out = list(PRELUDE)
    if library:
        out.insert(1, '#include <math.h>')
    for k in range(FUNCTIONS):
        out += function(rng, k, library)
    out += ['int main(void)', '{']
    for k in range(FUNCTIONS):
        for n, m in ARGS:
            out.append('    reset(); put_hex((unsigned)f%d(%d, %d)); put_hex(check());' % (k, n, m))
    out += ['    return 0;', '}']
    return '\n'.join(out) + '\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('folder')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--programs', type=int, default=4)
    ap.add_argument('--library', action='store_true', help='square roots in the loops (no program to run here)')
    args = ap.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    rng = random.Random(args.seed)
    for n in range(args.programs):
        with open(os.path.join(args.folder, 'loopbody%d.c' % n), 'w') as f:
            f.write(program(rng, args.library))


if __name__ == '__main__':
    main()
