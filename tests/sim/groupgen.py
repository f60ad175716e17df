#!/usr/bin/env python3
"""Writes C programs of loops whose counter indexes several accesses of one
array, the shape the induction-variable reduction turns into one pointer per
group: elements of arrays of every integer width, members of arrays of
structures (packed and not), rows of arrays of arrays, reached by name or
through a pointer the function sets before the loop, read and written, with the counter stepping up or down by
one or two, tested at the top, and read again after the loop.  Each function
prints what it computed and the arrays it wrote, so a group rewritten from a
stale base shows in the output (run_programs.py --programs=<the folder>
--support=tests/sim/programs).

All arithmetic is unsigned and every index stays inside its array, so the
host and the target agree.

    groupgen.py --seed=N [--count=K] --out=DIR [--prefix=gg]

writes DIR/<prefix><N>_<k>.c for k = 0 .. K-1; program k of a seed is the
same whatever the count.
"""
import random
import program_set

TYPES = ['unsigned char', 'unsigned short', 'unsigned int']
N = 12  # elements of every array; loops stay within 1 .. N - 2


def program(seed, k):
    r = random.Random('%d/%d' % (seed, k))
    elem = r.choice(TYPES)
    packed = r.random() < 0.5
    lines = ['#include "out.h"', '']
    if packed:
        lines += ['#ifdef __GNUC__', '#pragma pack(1)', '#else', '#pragma pack 1', '#endif']
    lines += ['struct rec {', '    unsigned char tag;', '    %s v;' % elem, '    unsigned short h;',
              '    %s w[2];' % elem, '};']
    if packed:
        lines += ['#ifdef __GNUC__', '#pragma pack()', '#else', '#pragma unpack', '#endif']
    lines += ['', '%s a[%d], b[%d];' % (elem, N, N), 'struct rec s[%d];' % N,
              '%s m[%d][3];' % (elem, N), '%s *pa = b;' % elem, '']

    # the accesses a loop may make, each at the counter plus a small offset
    def access(off):
        i = 'i' if off == 0 else '(i %s %d)' % ('+' if off > 0 else '-', abs(off))
        return r.choice(['a[%s]' % i, 'b[%s]' % i, 's[%s].v' % i, 's[%s].h' % i, 's[%s].w[%d]' % (i, r.randrange(2)),
                         'm[%s][%d]' % (i, r.randrange(3)), 'pa[%s]' % i, 'q[%s]' % i, 'q[%s]' % i,
                         'mp[%s][%d]' % (i, r.randrange(3))] + through_sp(i))

    def through_sp(i):
        return ['sp[%s].v' % i, 'sp[%s].w[%d]' % (i, r.randrange(2))]

    funcs = r.randrange(2, 4)
    for f in range(funcs):
        step = r.choice([1, 1, 2])
        down = r.random() < 0.3
        lines.append('static unsigned int f%d(unsigned int n, unsigned int x)' % f)
        lines.append('{')
        lines.append('    unsigned int i, t = x;')
        # pointers the function itself sets: their uses in the loop depend
        # on these definitions
        lines.append('    %s *q = x & 1u ? a : b;' % elem)
        lines.append('    struct rec *sp = s + (x & 1u);')
        lines.append('    %s (*mp)[3] = m + (x & 1u);' % elem)
        if down:
            lines.append('    for (i = n - 1u; i > 1u; i -= %du) {' % step)
        else:
            lines.append('    for (i = 1u; i < n; i += %du) {' % step)
        for _ in range(r.randrange(2, 6)):
            target = access(r.choice([0, 0, 1, -1]))
            source = access(r.choice([0, 0, 1, -1]))
            op = r.choice(['+', '^', '-'])
            if r.random() < 0.5:
                lines.append('        %s = (%s)(%s %s t);' % (target, elem, source, op))
            else:
                lines.append('        t = t * 3u %s (unsigned int)%s;' % (op, source))
        lines.append('    }')
        lines.append('    put_hex(i); put_hex(t);')
        lines.append('    return t + i;')
        lines.append('}')
        lines.append('')
    lines.append('int main(void)')
    lines.append('{')
    lines.append('    unsigned int i, j, sum = 0;')
    lines.append('    for (i = 0; i < %du; i++) {' % N)
    lines.append('        a[i] = (%s)(i * 7u + 1u); b[i] = (%s)(i * 5u + 3u);' % (elem, elem))
    lines.append('        s[i].tag = (unsigned char)i; s[i].v = (%s)(i + 9u); s[i].h = (unsigned short)(i * 3u);' % elem)
    lines.append('        s[i].w[0] = (%s)(i ^ 5u); s[i].w[1] = (%s)(i ^ 6u);' % (elem, elem))
    lines.append('        for (j = 0; j < 3u; j++) m[i][j] = (%s)(i * 3u + j);' % elem)
    lines.append('    }')
    for f in range(funcs):
        for n, x in [(N - 2, 1), (N // 2, 7), (2, 3)]:
            lines.append('    sum += f%d(%du, %du);' % (f, n, x))
    lines.append('    for (i = 0; i < %du; i++) {' % N)
    lines.append('        sum = sum * 5u + (unsigned int)a[i] + (unsigned int)b[i] * 3u + (unsigned int)s[i].v;')
    lines.append('        sum ^= (unsigned int)s[i].h + (unsigned int)s[i].w[0] + (unsigned int)s[i].w[1] + s[i].tag;')
    lines.append('        sum += (unsigned int)m[i][0] + (unsigned int)m[i][1] * 7u + (unsigned int)m[i][2];')
    lines.append('    }')
    lines.append('    put_hex(sum);')
    lines.append('    return 0;')
    lines.append('}')
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    program_set.main(program, 'gg')
