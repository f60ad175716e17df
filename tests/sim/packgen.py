#!/usr/bin/env python3
"""Writes C programs that reach members of packed structures by every path:
an element of an array by name, a pointer (p->m, p[i].m, (*p).m), a pointer
to a member, a packed structure nested in an unpacked one and the reverse,
members of every width (short, int, long, long long, float, double, pointers,
bit-fields), read, written, updated in place (+=, ++), copied whole, passed
and returned.  Every member lies at an odd offset, so an access of the
member's own width faults on the simulator or reads other bytes; each
program prints what it read and every member of the structures, which the
host's build prints too (run_programs.py --programs=<the folder>
--support=tests/sim/programs).

All arithmetic is unsigned and values stay exact in float and double, so
the host and the target agree.

    packgen.py --seed=N [--count=K] --out=DIR [--prefix=pk]

writes DIR/<prefix><N>_<k>.c for k = 0 .. K-1; program k of a seed is the
same whatever the count.
"""
import random
import program_set

TYPES = ['unsigned short', 'short', 'unsigned int', 'int', 'unsigned long', 'long', 'unsigned long long',
         'long long', 'float', 'double', 'unsigned char *']
N = 4  # elements of the array of structures


def program(seed, k):
    r = random.Random('pk%d/%d' % (seed, k))
    types = [r.choice(TYPES) for _ in range(3)]
    nest = r.choice(['flat', 'packed-in-unpacked', 'unpacked-in-packed'])
    L = ['#include "out.h"', '', 'static unsigned char pool[32];', '']
    pack = ['#ifdef __GNUC__', '#pragma pack(1)', '#else', '#pragma pack 1', '#endif']
    unpack = ['#ifdef __GNUC__', '#pragma pack()', '#else', '#pragma unpack', '#endif']
    members = ['    unsigned char c0;'] + ['    %s m%d;\n    unsigned char p%d;' % (t, j, j) for j, t in enumerate(types)]
    members += ['    unsigned int b0 : %d;' % r.randrange(3, 12), '    unsigned int b1 : %d;' % r.randrange(9, 20)]
    if nest == 'unpacked-in-packed':
        L += ['struct in { unsigned char t; %s m; };' % r.choice(TYPES[:8])]
        L += pack + ['struct rec {'] + members + ['    struct in in;', '};'] + unpack
    else:
        L += pack + ['struct rec {'] + members + ['};'] + unpack
    if nest == 'packed-in-unpacked':
        L += ['struct out { char c; struct rec r[%d]; };' % N, 'static struct out o;',
              '#define T (o.r)']
    else:
        L += ['static struct rec t[%d];' % N, '#define T t']
    L += ['']

    def value(t, x):
        if t.endswith('*'):
            return '(pool + (%s) %% 16u)' % x
        if t in ('float', 'double'):
            return '(%s)((%s) & 1023u)' % (t, x)
        return '(%s)(%s)' % (t, x)

    def as_uint(t, e):
        if t.endswith('*'):
            return '(unsigned int)((%s) - pool)' % e
        if 'long long' in t:
            return '(unsigned int)((unsigned long long)(%s) >> 7 ^ (unsigned long long)(%s))' % (e, e)
        return '(unsigned int)(%s)' % e

    # the paths to member j of element i, for a function given sp
    def path(j, i):
        m = 'm%d' % j
        return r.choice(['T[%s].%s' % (i, m), 'sp[%s].%s' % (i, m), '(sp + %s)->%s' % (i, m),
                         '(*(sp + %s)).%s' % (i, m)])

    fn = []
    for f in range(r.randrange(2, 4)):
        fn.append(f)
        L.append('static unsigned int f%d(struct rec *sp, unsigned int i, unsigned int x)' % f)
        L.append('{')
        L.append('    unsigned int s = x;')
        for j, t in enumerate(types):
            L.append('    %s *mp%d = &sp[i].m%d;' % (t, j, j))
        # a pointer to a packed member is an ordinary pointer: only its value
        # is used, never its target (the host lays long and pointer members
        # out wider, so no offset is printed)
        for j in range(len(types)):
            L.append('    s += (unsigned int)((unsigned char *)mp%d == (unsigned char *)&T[i].m%d) << %d;' % (j, j, j))
        for _ in range(r.randrange(3, 7)):
            j = r.randrange(len(types))
            t = types[j]
            a = path(j, r.choice(['i', '(i + 1u) % 4u', '0']))
            op = r.randrange(6)
            if op == 0:
                L.append('    %s = %s;' % (a, value(t, 's * 7u + 3u')))
            elif op == 1 and not t.endswith('*'):
                L.append('    %s += %s;' % (a, value(t, 's & 63u')))
            elif op == 2:
                L.append('    %s++;' % a)
            elif op == 3:
                L.append('    sp[i].b%d = s;' % r.randrange(2))
                L.append('    s = s * 3u + sp[i].b0 + sp[i].b1;')
            elif op == 4 and nest == 'unpacked-in-packed':
                L.append('    sp[i].in.m = (%s)(s + 5u); s += (unsigned int)sp[i].in.m;' % 'unsigned int')
            else:
                L.append('    s = s * 5u + %s;' % as_uint(t, a))
        L.append('    return s;')
        L.append('}')
        L.append('')
    # passed and returned whole, and a member as an argument
    L += ['static struct rec pass(struct rec a, unsigned int x) { a.m0++; a.b1 = x; return a; }', '']
    L += ['static unsigned int arg(%s v) { return %s; }' % (types[1], as_uint(types[1], 'v')), '']
    L += ['static void dump(void)', '{', '    unsigned int i;', '    for (i = 0; i < %du; i++) {' % N]
    L += ['        put_hex(%s);' % as_uint(t, 'T[i].m%d' % j) for j, t in enumerate(types)]
    L += ['        put_hex(T[i].p0 ^ T[i].p1 << 8 ^ T[i].p2 << 16); put_hex(T[i].b0); put_hex(T[i].b1);']
    if nest == 'unpacked-in-packed':
        L += ['        put_hex((unsigned int)T[i].in.m);']
    L += ['    }', '}', '']
    L += ['int main(void)', '{', '    unsigned int i, s = 0;', '    struct rec c;']
    L += ['    for (i = 0; i < 16u; i++) pool[i] = (unsigned char)i;']
    L += ['    for (i = 0; i < %du; i++) {' % N]
    for j, t in enumerate(types):
        L.append('        T[i].m%d = %s; T[i].p%d = (unsigned char)(0xA0u + i);' % (j, value(t, 'i * 9u + %du' % j), j))
    L += ['        T[i].b0 = i; T[i].b1 = i * 3u;', '    }']
    for f in fn:
        for i, x in [(0, 1), (1, 7), (3, 2)]:
            L.append('    s = s * 3u + f%d(T, %du, %du);' % (f, i, x))
    L += ['    c = T[1];', '    T[2] = pass(c, s & 255u);', '    T[3] = T[2];',
          '    s += arg(T[3].m1) + %s;' % as_uint(types[2], 'pass(T[0], 3u).m2'),
          '    put_hex(s);', '    dump();', '    return 0;', '}']
    return '\n'.join(L) + '\n'


if __name__ == '__main__':
    program_set.main(program, 'pk')
