#!/usr/bin/env python3
"""Writes a two-unit program whose calls across the units carry strings and
aggregate literals: gen_main.c defines g1..gN, each with local initializers
of one or two shapes (tables of strings, character arrays, integer tables of
several widths, structures holding strings, two-dimensional tables, tables
of structures, a string pointer), and main, which prints h1..hN of
gen_callee.c, each of which calls its g.  Inlining g into h gives the
callee's unit the strings and literals of g.  Prints the list of the inline_edge entries,
h1->g1,... that takes exactly those calls.

usage: xvalues_gen.py <seed> <count> <folder>
"""
import os
import random
import sys


def text(rng, shortest=0):
    return '"%s"' % ''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(shortest, 6)))


def chars(p, s='s'):
    return 'for (k = 0; %s[k]; k++) %s = %s * 31u + (unsigned)%s[k] + k;' % (p, s, s, p)


def shape(rng, n):
    """One local initializer and the code that folds it into s."""
    v = 't%d' % n
    kind = rng.randrange(8)
    size = rng.randint(1, 5)
    if kind == 0:
        items = ', '.join(text(rng) for _ in range(size))
        return ('const char *%s[%d] = {%s};' % (v, size, items), chars('%s[i %% %d]' % (v, size)))
    if kind == 1:
        s = text(rng)
        room = '' if rng.random() < 0.5 else str(len(s) - 2 + 1 + rng.randint(0, 3))
        return ('char %s[%s] = %s;' % (v, room, s),
                'for (k = 0; k < (int)sizeof %s; k++) s = s * 31u + (unsigned)%s[k];' % (v, v))
    if kind == 2:
        ctype = rng.choice(['int', 'short', 'unsigned char', 'long', 'signed char', 'unsigned short'])
        items = ', '.join(str(rng.randint(-100, 100) if 'unsigned' not in ctype else rng.randint(0, 200))
                          for _ in range(size))
        return ('%s %s[%d] = {%s};' % (ctype, v, size, items),
                's = s * 7u + (unsigned)%s[i %% %d] + (unsigned)%s[(i + 1) %% %d];' % (v, size, v, size))
    if kind == 3:
        short = '"%s"' % ''.join(rng.choice('xyz') for _ in range(rng.randint(0, 3)))
        return ('struct { int a; const char *p; short b; char c[4]; } %s = {%d, %s, %d, %s};'
                % (v, rng.randint(-50, 50), text(rng), rng.randint(-50, 50), short),
                's += (unsigned)%s.a * 3u + (unsigned)%s.b; %s s += (unsigned)%s.c[i & 3];' % (v, v, chars(v + '.p'), v))
    if kind == 4:
        rows = ', '.join('{%s, %s}' % (text(rng), text(rng)) for _ in range(2))
        return ('const char *%s[2][2] = {%s};' % (v, rows), chars('%s[i & 1][(i >> 1) & 1]' % v))
    if kind == 5:
        items = ', '.join('{%s, %d}' % (text(rng), rng.randint(-9, 9)) for _ in range(size))
        return ('struct { const char *n; int v; } %s[%d] = {%s};' % (v, size, items),
                's += (unsigned)%s[i %% %d].v; %s' % (v, size, chars('%s[i %% %d].n' % (v, size))))
    if kind == 6:
        return ('const char *%s = %s;' % (v, text(rng, 1)), chars(v))
    items = ', '.join(text(rng, 1) for _ in range(size))
    return ('const char *%s[] = {%s};' % (v, items),
            's += (unsigned)(sizeof %s / sizeof %s[0]); %s' % (v, v, chars('%s[(i + 2) %% %d]' % (v, size))))


def main():
    seed, count, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    defs, calls, decls, edges = [], [], [], []
    for n in range(1, count + 1):
        parts = [shape(rng, 2 * n + j) for j in range(rng.randint(1, 2))]
        defs.append('unsigned g%d(int i)\n{\n    %s\n    unsigned s = %du;\n    int k;\n    %s\n    return s;\n}\n'
                    % (n, '\n    '.join(d for d, _ in parts), n, '\n    '.join(c for _, c in parts)))
        calls.append('unsigned g%d(int i);\nunsigned h%d(int i)\n{\n    unsigned r = g%d(i);\n    int k;\n'
                     '    for (k = 0; k < 3; k++)\n        r = r * 5u + (r >> 2) + (unsigned)i;\n    return r;\n}\n'
                     % (n, n, n))
        decls.append('unsigned h%d(int i);' % n)
        edges.append('h%d->g%d' % (n, n))
    prints = '\n'.join('    for (i = 0; i < 4; i++) printf("%d %%u\\n", h%d(i));' % (n, n) for n in range(1, count + 1))
    with open(os.path.join(folder, 'gen_main.c'), 'w') as f:
        f.write('/* seed %d */\n#include <stdio.h>\n%s\n%s\nint main(void)\n{\n    int i;\n%s\n    return 0;\n}\n'
                % (seed, '\n'.join(decls), '\n'.join(defs), prints))
    with open(os.path.join(folder, 'gen_callee.c'), 'w') as f:
        f.write('/* seed %d */\n%s' % (seed, '\n'.join(calls)))
    print(','.join(edges))


if __name__ == '__main__':
    main()
