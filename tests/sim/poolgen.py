#!/usr/bin/env python3
"""Writes C programs whose functions end in literal pools that the
link-time optimizer's shortening moves: calls to functions of another unit
(a literal load and an indirect call the branch pass turns into one direct
call), 4-byte and 2-byte constants in every mix and order (so a pool opens
with a 2-byte filler or with none), functions nothing calls, and several
functions in one piece.  Linked with the code piece aligned to 4 or to 8
(Inputs/align_links.py), every pool must stay on the word wherever the code
before it ends.

    poolgen.py --seed=N [--count=K] --out=DIR [--prefix=pg]

writes DIR/<prefix><N>_<k>.c for k = 0 .. K-1; program k of a seed is the
same whatever the count.
"""
import random
import program_set


def constant(r, halves):
    """A constant the compiler loads from the pool: a word, or (with the
    program's share of halves) a halfword out of the 8-bit immediate's
    reach.  A pool of words alone opens right behind the code, with a
    2-byte filler when the code ends off the word."""
    if r.random() >= halves:
        return '0x%08XU' % r.randrange(0x01000000, 0xFFFFFFFF)
    return '0x%04XU' % r.randrange(0x0100, 0x7FFF)


def statements(r, v, least, halves):
    """Statements on v: calls, constants of either size, tests."""
    out = []
    for _ in range(r.randrange(least, 7)):
        kind = r.randrange(4)
        if kind == 0:
            out.append('    put_hex(%s);' % v)
        elif kind == 1:
            out.append('    %s = %s * 3U + %s;' % (v, v, constant(r, halves)))
        elif kind == 2:
            out.append('    if (%s & %s) %s ^= %s;' % (v, constant(r, halves), v, constant(r, halves)))
        else:
            out.append('    acc += %s + %s;' % (v, constant(r, halves)))
    return out


def program(seed, k):
    r = random.Random('%d/%d' % (seed, k))
    lines = ['#include "out.h"', '', 'unsigned int acc;', '']
    halves = r.choice([0, 0, 0.2, 0.5])
    funcs = r.randrange(2, 6)
    for f in range(funcs):
        unused = f > 0 and r.random() < 0.25
        lines.append('%sunsigned int f%d(unsigned int x)' % ('static ' if unused and r.random() < 0.5 else '', f))
        lines.append('{')
        lines.append('    unsigned int t = x;')
        lines += statements(r, 't', 1, halves)
        if f and not unused and r.random() < 0.5:
            lines.append('    t += f%d(t >> 1);' % r.randrange(f))
        lines.append('    return t;')
        lines.append('}')
        lines.append('')
        if unused:
            lines.append('unsigned int (*keep%d)(unsigned int) = %s;' % (f, 'f%d' % f if r.random() < 0.3 else '0'))
            lines.append('')
    lines.append('int main(void)')
    lines.append('{')
    lines.append('    unsigned int v = %s;' % constant(r, halves))
    for f in range(funcs):
        if not any(l.startswith('unsigned int (*keep%d)' % f) for l in lines):
            lines.append('    v = f%d(v);' % f)
    # the last function of the piece: its pool ends the piece
    lines += statements(r, 'v', 0, halves)
    lines.append('    put_hex(v);')
    lines.append('    put_hex(acc);')
    lines.append('    return 0;')
    lines.append('}')
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    program_set.main(program, 'pg')
