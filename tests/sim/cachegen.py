#!/usr/bin/env python3
"""Writes C programs for the cache rearrangement, to be run on the simulator
against the host (run_programs.py --programs=<the folder>
--support=tests/sim/programs), then linked again with their call profile
(Inputs/cache_suite.sh).

Each program is one unit of functions in an order that the profile's hot
pairs would change: a caller and its callee apart, other functions between
them.  The functions hold the shapes that reach the rearrangement's
decisions: switches dense enough for a jump table (byte, halfword and word
entries, tables behind a literal pool, cases that fall through, a switch
in a loop), literal pools of constants that several functions load (so a
move carries off or leaves behind entries others use), address constants of
globals and calls of the unit's own functions.  Each function's result goes
into a checksum that main prints, so a wrong entry, target or literal shows
in the output.

With --units a program is a folder of two to four units (u0.c holding
main), the hot pairs across them, so that a unit's whole piece moves next to
another's (Inputs/cache_gen_units.sh builds and runs them).

With --leaf a program is a long function of constants that calls a small
leaf in a loop (the hot pair), then a function of a few constants that main
calls once: the leaf moves behind the long function, away from the end of
the unit, and the long function's last loads reach the pool it shares with
the function behind it, as in a unit the compiler laid out itself.

With --pools a program is a folder of two to four units shaped around the
pools the compiler shares between a unit's functions: a long function whose
constants lie in the pool behind the short functions that follow it, some
of which load none, its first loads near the end of their reach; the hot
pairs take a unit's last function next to another unit's code and whole
units next to one another (Inputs/cache_gen_units.sh builds and runs them).

    cachegen.py --seed=N [--start=J] [--count=K] --out=DIR [--prefix=ch] [--units|--pools|--leaf]

writes DIR/<prefix><N>_<k>.c (with --units or --pools DIR/<prefix><N>_<k>/u*.c) for
k = J .. J+K-1; program k of a seed is the same whatever the others are, so a
slice of a long run can be kept.
"""
import argparse
import os
import random

# constants big enough to need a literal: several functions load the same
SHARED = [0x12345, 0x7FFF1234, 0x10001, 0xABCDE, 0x5A5A5A, 0x31337, 0x2468AC, 0xFEDCBA]


def case_body(rng, i, consts):
    """One case's statements on r (unsigned int) and x (int)."""
    k = rng.randrange(6)
    if k == 0:
        return 'r = r * %du + %du;' % (rng.randrange(3, 40), i)
    if k == 1:
        return 'r ^= %su;' % hex(rng.choice(consts))
    if k == 2:
        return 'r += (unsigned int)x * %du;' % (i + 3)
    if k == 3:
        return 'r = (r << %d) | (r >> %d);' % (1 + i % 7, 31 - i % 7)
    if k == 4:
        return 'r += g[%d];' % (i % 8)
    # a long case: its code pushes the later targets away
    return ' '.join('r = r * %du + (unsigned int)(x ^ %d);' % (rng.randrange(3, 99), j)
                    for j in range(rng.randrange(4, 24)))


def switch_function(rng, name, consts, callee=None):
    cases = rng.choice([3, 4, 6, 9, 17, 33, 64, 70])
    start = rng.choice([0, 0, 1, -2, 5])
    fall = rng.random() < 0.3
    loop = rng.random() < 0.3
    lines = ['unsigned int %s(int x)' % name, '{', '    unsigned int r = %su;' % hex(rng.choice(consts))]
    body = []
    if loop:
        body.append('    int i;')
    lines[3:3] = body
    indent = '    '
    if loop:
        lines.append('    for (i = 0; i < %d; i++) {' % rng.randrange(2, 6))
        lines.append('        x = x * 5 + i;')
        indent = '        '
    mask = 127
    lines.append('%sswitch ((x & %d) + %d) {' % (indent, mask, start))
    for i in range(cases):
        lines.append('%scase %d: %s%s' % (indent, start + i, case_body(rng, i, consts), '' if fall and i % 3 else ' break;'))
    if rng.random() < 0.6:
        lines.append('%sdefault: r += %du;' % (indent, rng.randrange(1000)))
    lines.append('%s}' % indent)
    if loop:
        lines.append('    }')
    if callee:
        lines.append('    r += %s(x + 1);' % callee)
    lines.append('    return r;')
    lines.append('}')
    return '\n'.join(lines)


def plain_function(rng, name, consts, callee=None):
    lines = ['unsigned int %s(int x)' % name, '{', '    unsigned int r = (unsigned int)x;']
    for _ in range(rng.randrange(1, 12)):
        lines.append('    r = r * %su + %su;' % (hex(rng.choice(consts)), hex(rng.choice(consts))))
        if rng.random() < 0.3:
            lines.append('    r ^= (unsigned int)(gp[%d] - g);' % rng.randrange(8))
    if callee:
        lines.append('    r += %s(x ^ 3);' % callee)
    lines.append('    return r;')
    lines.append('}')
    return '\n'.join(lines)


def program(seed, k):
    rng = random.Random(seed * 100003 + k)
    consts = rng.sample(SHARED, rng.randrange(2, 6))
    n = rng.randrange(4, 9)
    names = ['f%d' % i for i in range(n)]
    out = ['/* generated by cachegen.py --seed=%d: program %d */' % (seed, k), '#include "out.h"',
           'unsigned int g[8] = {3, 1, 4, 1, 5, 9, 2, 6};',
           'unsigned int *gp[8] = {g, g + 1, g + 2, g + 3, g + 4, g + 5, g + 6, g + 7};', '']
    for i, name in enumerate(names):
        # a function may call one behind it (a call of the unit's own code)
        callee = names[rng.randrange(i + 1, n)] if i + 1 < n and rng.random() < 0.3 else None
        if callee:
            out.append('unsigned int %s(int x);' % callee)
        make = switch_function if rng.random() < 0.7 else plain_function
        out.append(make(rng, name, consts, callee))
        out.append('')
    # the hot pairs: main calls functions far apart, most often the last
    order = names[:]
    rng.shuffle(order)
    out.append('int main(void)')
    out.append('{')
    out.append('    unsigned int s = 0;')
    out.append('    int i;')
    for j, name in enumerate(order):
        out.append('    for (i = -3; i < %d; i++)' % (rng.randrange(4, 40) * (j + 1)))
        out.append('        s = s * 3u + %s(i);' % name)
        out.append('    put_hex(s);')
    out.append('    return 0;')
    out.append('}')
    return '\n'.join(out) + '\n'


def units_program(seed, k):
    """A program of several units, {file name: text}: each unit a few
    functions with pools of the shared constants, main in the first, the hot
    pairs across units so that whole units' pieces move next to others."""
    rng = random.Random(seed * 100003 + k + 7919)
    consts = rng.sample(SHARED, rng.randrange(2, 6))
    count = rng.randrange(2, 5)
    units = [[] for _ in range(count)]
    names = []
    for u in range(count):
        for j in range(rng.randrange(1, 4)):
            names.append(('u%df%d' % (u, j), u))
    head = ['extern unsigned int g[8];', 'extern unsigned int *gp[8];']
    head += ['unsigned int %s(int x);' % n for n, _ in names]
    for i, (name, u) in enumerate(names):
        later = [n for n, v in names[i + 1:] if v != u]
        callee = rng.choice(later) if later and rng.random() < 0.3 else None
        make = switch_function if rng.random() < 0.4 else plain_function
        units[u].append(make(rng, name, consts, callee))
    order = [n for n, _ in names]
    rng.shuffle(order)
    body = ['int main(void)', '{', '    unsigned int s = 0;', '    int i;']
    for j, name in enumerate(order):
        body.append('    for (i = -3; i < %d; i++)' % (rng.randrange(4, 40) * (j + 1)))
        body.append('        s = s * 3u + %s(i);' % name)
        body.append('    put_hex(s);')
    body += ['    return 0;', '}']
    # main in front of or behind the first unit's functions
    if rng.random() < 0.5:
        units[0].insert(0, '\n'.join(body))
    else:
        units[0].append('\n'.join(body))
    files = {}
    tag = '/* generated by cachegen.py --units --seed=%d: program %d */' % (seed, k)
    for u, parts in enumerate(units):
        text = [tag, '#include "out.h"'] + head
        if u == 0:
            text += ['unsigned int g[8] = {3, 1, 4, 1, 5, 9, 2, 6};',
                     'unsigned int *gp[8] = {g, g + 1, g + 2, g + 3, g + 4, g + 5, g + 6, g + 7};']
        files['u%d.c' % u] = '\n'.join(text + [''] + parts) + '\n'
    return files


def pools_program(seed, k):
    """A program of two to four units, {file name: text}, shaped around the
    pools the compiler shares between a unit's functions: each unit a long
    function whose constants lie in the pool behind the short functions that
    follow it (some loading the same constants, some none, so that the pool
    at the unit's end is loaded only by the functions in front), the long
    function's first loads near the end of their reach; the hot pairs take
    a unit's last functions next to another unit's code, and whole units
    next to one another."""
    rng = random.Random(seed * 100003 + k + 104729)
    count = rng.randrange(2, 5)
    forms = ['    v = v * 3u + %su;', '    v ^= %su;', '    v = (v >> 1) + %su;', '    v += %su ^ (v << 3);']
    units, names, tails = [[] for _ in range(count)], [], []
    for u in range(count):
        own = [rng.randrange(1 << 20, 1 << 31) for _ in range(rng.randrange(2, 7))]
        shared = own + rng.sample(SHARED, 2)
        # the long function: with 60 to 120 statements its first loads are
        # near the end of a word load's reach from the pool behind the unit
        n = rng.choice([3, 10, 40, 60, 90, 120])
        long_name = 'u%dlong' % u
        body = [rng.choice(forms) % hex(shared[j % len(shared)]) for j in range(n)]
        units[u].append('\n'.join(['unsigned int %s(unsigned int v)' % long_name, '{'] + body +
                                    ['    return v;', '}']))
        names.append(long_name)
        for j in range(rng.randrange(1, 4)):
            name = 'u%ds%d' % (u, j)
            kind = rng.random()
            if kind < 0.4:
                # no constant of its own: the pool behind it is the others'
                lines = ['    v = v * 5u + %du;' % rng.randrange(100), '    v ^= v >> %d;' % rng.randrange(1, 9)]
            elif kind < 0.8:
                lines = [rng.choice(forms) % hex(rng.choice(shared)) for _ in range(rng.randrange(1, 4))]
            else:
                lines = [rng.choice(forms) % hex(rng.randrange(1 << 20, 1 << 31))]
            units[u].append('\n'.join(['unsigned int %s(unsigned int v)' % name, '{'] + lines +
                                        ['    return v;', '}']))
            names.append(name)
        tails.append(names[-1])
    # a unit's function that calls a later unit's last function in a loop,
    # hotter than main's calls: the callee leaves its unit's pool behind
    callers = {}
    for u in range(count - 1):
        if rng.random() < 0.8:
            callers['u%dlong' % u] = (tails[rng.randrange(u + 1, count)], rng.randrange(20, 60))
    for u in range(count):
        for i, text in enumerate(units[u]):
            name = text.split('(')[0].split()[-1]
            if name in callers:
                callee, n = callers[name]
                text = text.replace('    return v;\n}', '    {\n        unsigned int i;\n'
                                    '        for (i = 0; i < %du; i++) v = %s(v) + i;\n    }\n'
                                    '    return v;\n}' % (n, callee))
                units[u][i] = text
    head = ['unsigned int %s(unsigned int v);' % n for n in names]
    order = names[:]
    rng.shuffle(order)
    main = ['int main(void)', '{', '    unsigned int s = 1u;', '    int i;']
    for j, name in enumerate(order):
        main.append('    for (i = 0; i < %d; i++)' % rng.randrange(1, 12))
        main.append('        s = %s(s + (unsigned int)i);' % name)
        main.append('    put_hex(s);')
    main += ['    return 0;', '}']
    units[0].insert(0 if rng.random() < 0.5 else len(units[0]), '\n'.join(main))
    tag = '/* generated by cachegen.py --pools --seed=%d: program %d */' % (seed, k)
    return {'u%d.c' % u: '\n'.join([tag, '#include "out.h"'] + head + [''] + parts) + '\n'
            for u, parts in enumerate(units)}


def leaf_program(seed, k):
    rng = random.Random(seed * 1000 + k)
    long_n, short_n = 60 + 10 * rng.randrange(5), rng.choice([2, 5, 10, 20])
    forms = ['    v = v * 3u + %du;', '    v ^= %du;', '    v = (v >> 1) + %du;']

    def statements(n):
        return [rng.choice(forms) % rng.randrange(1 << 20, 1 << 31) for _ in range(n)]
    lines = ['/* generated by cachegen.py --leaf --seed=%d: program %d */' % (seed, k), '#include "out.h"',
             'unsigned f2(unsigned v);', 'unsigned h(unsigned v);', 'unsigned leaf(unsigned v);', '',
             'int main(void)', '{', '    unsigned v = 1u;', '    v = f2(v);', '    v = h(v);', '    put_hex(v);',
             '    return 0;', '}', '', 'unsigned f2(unsigned v)', '{', '    unsigned i;',
             '    for (i = 0; i < 40u; i++) v = leaf(v);']
    lines += statements(long_n) + ['    return v;', '}', '', 'unsigned h(unsigned v)', '{']
    lines += statements(short_n) + ['    return v;', '}', '', 'unsigned leaf(unsigned v)', '{',
                                    '    return v * 3u + 7u;', '}']
    return '\n'.join(lines) + '\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--seed', type=int, required=True)
    ap.add_argument('--start', type=int, default=0)
    ap.add_argument('--count', type=int, default=20)
    ap.add_argument('--out', required=True)
    ap.add_argument('--prefix', default='ch')
    ap.add_argument('--units', action='store_true', help='programs of several units, a folder each')
    ap.add_argument('--pools', action='store_true', help='programs of units shaped around shared pools, a folder each')
    ap.add_argument('--leaf', action='store_true', help='programs whose hot pair is a long function and its leaf')
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for k in range(a.start, a.start + a.count):
        if a.units or a.pools:
            d = os.path.join(a.out, '%s%d_%d' % (a.prefix, a.seed, k))
            os.makedirs(d, exist_ok=True)
            for name, text in (pools_program if a.pools else units_program)(a.seed, k).items():
                with open(os.path.join(d, name), 'w') as f:
                    f.write(text)
            continue
        with open(os.path.join(a.out, '%s%d_%d.c' % (a.prefix, a.seed, k)), 'w') as f:
            f.write(leaf_program(a.seed, k) if a.leaf else program(a.seed, k))


if __name__ == '__main__':
    main()
