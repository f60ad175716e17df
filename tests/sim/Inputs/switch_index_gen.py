"""Programs of switches whose branch table takes its index in R0, for the
allocation of a function compiled without optimization with few or no
reserved general registers.

Each program has switch functions over an index of every integer type
(signed and unsigned char, short, int, long), dense enough for a branch
table, with 3 to 40 cases and a default, the index read from a parameter,
a global, an expression of a parameter, an array element or a structure's
member, and the cases returning values of the parameters and globals, so
that a value the index's register took from another shows.  main calls each
over a range of indexes around its cases and prints a checksum.  The
programs go into the folder given, for tests/sim/run_programs.py (with
--support naming the folder of out.c).

usage: switch_index_gen.py FOLDER [--seed N] [--programs N] [--functions N]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seeded_programs import functions_of, write_seeded_programs  # noqa: E402

TYPES = ['signed char', 'unsigned char', 'short', 'unsigned short', 'int', 'unsigned int', 'long']
SOURCES = ['param', 'global', 'expr', 'element', 'member']


def function(r, n):
    t = r.choice(TYPES)
    source = r.choice(SOURCES)
    cases = r.randint(3, 40)
    base = r.randint(0, 20) if t.startswith('unsigned') else r.randint(-10, 20)
    index = {'param': '(%s)x' % t, 'global': 'g%d' % n, 'expr': '(%s)(x + y * 3)' % t,
             'element': 'a%d[y & 3]' % n, 'member': 's%d.k' % n}[source]
    decls = ['%s g%d;' % (t, n), '%s a%d[4];' % (t, n), 'struct { int pad; %s k; } s%d;' % (t, n)]
    body = ['static int f%d(int x, int y, int z)' % n, '{',
            '    g%d = (%s)x; a%d[y & 3] = (%s)x; s%d.k = (%s)x;' % (n, t, n, t, n, t),
            '    switch (%s) {' % index]
    for c in range(cases):
        value = r.choice(['x + %d' % c, 'y * %d + z' % (c + 1), 'z - %d' % c, '(int)g%d + %d' % (n, c),
                          'x ^ y ^ %d' % (c * 7)])
        body.append('    case %d: return %s;' % (base + c, value))
    body += ['    default: return z + 1000;', '    }', '}']
    call = 'for (i = %d; i < %d; i++) t = t * 31u + (unsigned int)f%d(i, i * 7 + 1, t & 255u);' % (
        base - 3, base + cases + 3, n)
    return decls, body, call


def program(r, functions):
    decls, bodies, calls = functions_of(r, functions, function)
    calls = ['    ' + c for c in calls]
    return '\n'.join(['#include "out.h"'] + decls + [''] + bodies +
                     ['int main(void)', '{', '    int i;', '    unsigned int t = 7u;'] + calls +
                     ['    put_hex(t);', '    return 0;', '}', ''])


if __name__ == '__main__':
    write_seeded_programs(program, 'switchidx', 6)
