#!/usr/bin/env python3
"""Writes C programs of loops and branches around calls: callees that write
or read some of the globals, an array, the arrays of a structure or a
variable through a pointer, and others that touch no global; around them
definitions of globals, locals and elements, conditional ones inside loops,
the same store on both arms of a branch, and locals whose address a pointer
holds.  A block where a call is the only thing that touches a global is
where the data flow may keep no references of that global of its own
(dflow,save_memory), so every pass that walks the references of a loop or
of a block meets such blocks.  Each function prints its locals and the
globals (run_programs.py --programs=<the folder> --support=tests/sim/programs).

All arithmetic is unsigned and every index is masked, so the host and the
target agree.

    callloopgen.py --seed=N [--count=K] --out=DIR [--prefix=cl]

writes DIR/<prefix><N>_<k>.c for k = 0 .. K-1; program k of a seed is the
same whatever the count.
"""
import random
import program_set

VARS = ['x', 'y', 'z', 'w']
GLOBALS = ['g0', 'g1', 'g2']
CALLS = ['t0(%s)', 't1(%s)', 't2(%s)', 't3(p, %s)', 't4(%s)']


class Gen:
    def __init__(self, rnd):
        self.r = rnd

    def leaf(self):
        r = self.r.random()
        if r < 0.4:
            return self.r.choice(VARS + ['a', 'i'])
        if r < 0.6:
            return self.r.choice(GLOBALS)
        if r < 0.7:
            return 'arr[%s & 7u]' % self.r.choice(['i', 'a', '%du' % self.r.randrange(8)])
        if r < 0.78:
            return 'st.%s[%s & 3u]' % (self.r.choice('uv'), self.r.choice(['i', 'b']))
        if r < 0.84:
            return '*p'
        return '%du' % self.r.randrange(1, 40)

    def expr(self, depth=0):
        if depth > 1 or self.r.random() < 0.35:
            return self.leaf()
        op = self.r.choice(['+', '-', '*', '^', '&', '|'])
        return '(%s %s %s)' % (self.expr(depth + 1), op, self.expr(depth + 1))

    def target(self):
        r = self.r.random()
        if r < 0.4:
            return self.r.choice(VARS)
        if r < 0.65:
            return self.r.choice(GLOBALS)
        if r < 0.8:
            return 'arr[%s & 7u]' % self.r.choice(['i', 'b', '%du' % self.r.randrange(8)])
        if r < 0.92:
            return 'st.%s[%s & 3u]' % (self.r.choice('uv'), self.r.choice(['i', 'a']))
        return '*p'

    def call(self):
        c = self.r.choice(CALLS) % self.leaf()
        if self.r.random() < 0.5:
            return '%s = %s;' % (self.r.choice(VARS), c)
        return '%s;' % c

    def stmt(self, depth, out, ind, in_loop):
        r = self.r.random()
        if depth < 2 and r < 0.25:
            v = 'i' if depth == 0 else 'j'
            out.append('%sfor (%s = 0; %s < %s; %s++) {' % (ind, v, v, self.r.choice(['4u', '3u', '(a & 3u)']), v))
            self.block(depth + 1, out, ind + '    ', True)
            out.append('%s}' % ind)
        elif depth < 3 and r < 0.4:
            # the same store on both arms, a call on one of them or before
            t = self.r.choice(GLOBALS + VARS)
            out.append('%sif (%s & 1u) {' % (ind, self.leaf()))
            if self.r.random() < 0.5:
                out.append('%s    %s' % (ind, self.call()))
            out.append('%s    %s = %s;' % (ind, t, self.expr()))
            out.append('%s} else {' % ind)
            out.append('%s    %s = %s;' % (ind, t, self.expr()))
            if self.r.random() < 0.5:
                out.append('%s    %s' % (ind, self.call()))
            out.append('%s}' % ind)
        elif in_loop and r < 0.5:
            # defined on one iteration only, read on every one
            out.append('%sif (i == %du) %s = %s;' % (ind, self.r.randrange(3), self.r.choice(VARS + GLOBALS),
                                                     self.expr()))
            out.append('%s%s = %s + %s;' % (ind, self.r.choice(VARS), self.leaf(), self.leaf()))
        elif r < 0.72:
            out.append(ind + self.call())
        else:
            out.append('%s%s = %s;' % (ind, self.target(), self.expr()))

    def block(self, depth, out, ind, in_loop):
        for _ in range(self.r.randrange(1, 5)):
            self.stmt(depth, out, ind, in_loop)


def program(seed, k):
    rnd = random.Random('%d/%d' % (seed, k))
    g = Gen(rnd)
    lines = ['#include "out.h"', '',
             'unsigned int g0 = 3, g1 = 5, g2 = 7, arr[8] = {1, 2, 3, 4, 5, 6, 7, 8};',
             'struct pair { unsigned int u[4]; unsigned int v[4]; } st = {{1, 2, 3, 4}, {5, 6, 7, 8}};', '',
             'static unsigned int t0(unsigned int v) { g0 += v; return v ^ g1; }',
             'static unsigned int t1(unsigned int v) { arr[v & 7u] += v; return g2 + 1u; }',
             'static unsigned int t2(unsigned int v) { return v * 3u + 1u; }',
             'static unsigned int t3(unsigned int *q, unsigned int v) { *q += v; return *q; }',
             'static unsigned int t4(unsigned int v) { st.v[v & 3u] ^= v; g1 = g1 * 3u + v; return g1; }', '']
    funcs = rnd.randrange(2, 4)
    for f in range(funcs):
        lines.append('static unsigned int f%d(unsigned int a, unsigned int b)' % f)
        lines.append('{')
        lines.append('    unsigned int x = a, y = b, z = a ^ b, w = 1u;')
        lines.append('    unsigned int i = 0, j = 0;')
        lines.append('    unsigned int *p = %s;' % rnd.choice(['&x', '&w', '&g2', '&arr[3]']))
        body = []
        g.block(0, body, '    ', False)
        lines += body
        lines.append('    put_hex(x); put_hex(y); put_hex(z); put_hex(w); put_hex(*p);')
        lines.append('    return x + y + z + w + i + j;')
        lines.append('}')
        lines.append('')
    lines.append('int main(void)')
    lines.append('{')
    lines.append('    unsigned int s = 0, k;')
    for f in range(funcs):
        for args in [('1u', '2u'), ('6u', '3u'), ('100u', '101u')]:
            lines.append('    s += f%d(%s, %s);' % ((f,) + args))
    lines.append('    put_hex(s); put_hex(g0); put_hex(g1); put_hex(g2);')
    lines.append('    for (k = 0; k < 8u; k++) s += arr[k] * (k + 1u);')
    lines.append('    for (k = 0; k < 4u; k++) s += st.u[k] + st.v[k] * 7u;')
    lines.append('    put_hex(s);')
    lines.append('    return 0;')
    lines.append('}')
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    program_set.main(program, 'cl')
