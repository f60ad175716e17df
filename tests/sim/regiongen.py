#!/usr/bin/env python3
"""Writes C programs of branches whose arms open with work the region
scheduler may lift into the block in front of them: values that the other arm
reads or writes first, values read after a store or a call in the arm, loads
through pointers that may be null on the other way, volatile reads, divisions,
and chains of arms within arms and loops.  Each function prints its locals and
the globals, so a value moved across something it depends on shows in the
output (run_programs.py --programs=<the folder> --support=tests/sim/programs).

All arithmetic is unsigned, a divisor is never zero, and a pointer is only
read where the source reads it, so the host and the target agree.

    regiongen.py --seed=N [--count=K] --out=DIR [--prefix=rg]

writes DIR/<prefix><N>_<k>.c for k = 0 .. K-1; program k of a seed is the
same whatever the count.
"""
import random
import program_set

VARS = ['x', 'y', 'z', 'w']
GLOBALS = ['g0', 'g1', 'g2']


class Gen:
    def __init__(self, rnd):
        self.r = rnd

    def leaf(self):
        r = self.r.random()
        if r < 0.45:
            return self.r.choice(VARS + ['a', 'b'])
        if r < 0.65:
            return self.r.choice(GLOBALS)
        if r < 0.75:
            return 'arr[%d]' % self.r.randrange(4)
        if r < 0.82:
            return 'vol'
        return '%du' % self.r.randrange(1, 40)

    def expr(self, depth=0):
        if depth > 1 or self.r.random() < 0.3:
            return self.leaf()
        op = self.r.choice(['+', '-', '*', '^', '&', '|', '<<', '/', '%'])
        left, right = self.expr(depth + 1), self.expr(depth + 1)
        if op == '<<':
            return '(%s << (%s & 7u))' % (left, right)
        if op in '/%':
            return '(%s %s (%s | 1u))' % (left, op, right)
        return '(%s %s %s)' % (left, op, right)

    def stmt(self, depth, out, ind):
        r = self.r.random()
        if depth < 3 and r < 0.3:
            out.append('%sif (%s %s %s) {' % (ind, self.expr(1), self.r.choice(['<', '>', '==', '!=']), self.expr(1)))
            self.block(depth + 1, out, ind + '    ')
            if self.r.random() < 0.7:
                out.append('%s} else {' % ind)
                self.block(depth + 1, out, ind + '    ')
            out.append('%s}' % ind)
        elif depth < 2 and r < 0.36:
            out.append('%sfor (i = 0; i < %d; i++) {' % (ind, self.r.randrange(1, 4)))
            self.block(depth + 1, out, ind + '    ')
            out.append('%s}' % ind)
        elif r < 0.42:
            # a read through a pointer that is null where the source does not read it
            out.append('%sif (p) %s = *p + %s;' % (ind, self.r.choice(VARS), self.leaf()))
        elif r < 0.46:
            # through a pointer that is never null: it may name a global or an element
            if self.r.random() < 0.5:
                out.append('%s%s = *q + %s;' % (ind, self.r.choice(VARS), self.leaf()))
            else:
                out.append('%s*q = %s;' % (ind, self.expr()))
        elif r < 0.50:
            out.append('%s%s = %s;' % (ind, self.r.choice(GLOBALS), self.expr()))
        elif r < 0.54:
            out.append('%sarr[%d] = %s;' % (ind, self.r.randrange(4), self.expr()))
        elif r < 0.58:
            out.append('%s%s = bump(%s);' % (ind, self.r.choice(VARS), self.leaf()))
        elif r < 0.61:
            out.append('%svol = %s;' % (ind, self.expr()))
        else:
            out.append('%s%s = %s;' % (ind, self.r.choice(VARS), self.expr()))

    def block(self, depth, out, ind):
        for _ in range(self.r.randrange(1, 5)):
            self.stmt(depth, out, ind)


def program(seed, k):
    rnd = random.Random('%d/%d' % (seed, k))
    g = Gen(rnd)
    lines = ['#include "out.h"', '', 'unsigned int g0 = 3, g1 = 5, g2 = 7, arr[4] = {1, 2, 3, 4};',
             'volatile unsigned int vol = 9;', 'unsigned int cell = 11;', '',
             'static unsigned int bump(unsigned int v) { g1 += v; return v + 1u; }', '']
    funcs = rnd.randrange(2, 5)
    for f in range(funcs):
        lines.append('static unsigned int f%d(unsigned int a, unsigned int b, unsigned int *p, unsigned int *q)' % f)
        lines.append('{')
        lines.append('    unsigned int x = a, y = b, z = a ^ b, w = 1u;')
        lines.append('    int i = 0;')
        body = []
        g.block(0, body, '    ')
        lines += body
        lines.append('    put_hex(x); put_hex(y); put_hex(z); put_hex(w);')
        lines.append('    return x + y + z + w + (unsigned int)i * 0u;')
        lines.append('}')
        lines.append('')
    lines.append('int main(void)')
    lines.append('{')
    lines.append('    unsigned int s = 0;')
    for f in range(funcs):
        for args in [('1u', '2u', '&cell', '&g0'), ('9u', '4u', '(unsigned int *)0', '&arr[1]'),
                     ('100u', '100u', '&arr[1]', '&g2')]:
            lines.append('    s += f%d(%s, %s, %s, %s);' % ((f,) + args))
    lines.append('    put_hex(s); put_hex(g0); put_hex(g1); put_hex(g2); put_hex(vol);')
    lines.append('    put_hex(arr[0] + arr[1] + arr[2] + arr[3]);')
    lines.append('    return 0;')
    lines.append('}')
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    program_set.main(program, 'rg')
