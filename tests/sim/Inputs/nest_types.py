"""Loop nests over control variables of every integer type.

Each generated program holds a few nests of two or three counted loops,
each loop's control variable of its own type (signed and unsigned char,
short, int and long), starting at 0, 1 or a parameter, running to a
constant or a parameter under a strict or an inclusive test, over arrays
whose rows the loops cover exactly, or wider ones, so that the nest takes
the shapes that collapsing (both forms) and tiling (rectangles whose trip
a tile does or does not divide, one array read transposed) look for; some
nests read a control variable after them.  Each nest is run on fresh arrays and its program
prints a checksum of what it wrote, so that an iteration run twice, left
out or given a wrong index shows.  The programs go into the folder given,
for tests/sim/run_programs.py (with --support naming the folder of out.c).

usage: nest_types.py FOLDER [--seed N] [--programs N] [--nests N]
"""
import argparse
import os
import random

TYPES = ['signed char', 'unsigned char', 'short', 'unsigned short', 'int', 'unsigned', 'long', 'unsigned long', 'int',
         'unsigned', 'long']
NAMES = ['i', 'j', 'k']


def nest(rng, number):
    """The text of one nest function and the call that runs it."""
    depth = rng.choice([2, 2, 3])
    exact = rng.random() < 0.6
    shape = rng.choice(['update', 'copy', 'copy', 'scale', 'mix', 'transpose', 'transpose'])
    levels = []
    for d in range(depth):
        if shape == 'transpose':
            # a tile of 7 cuts only loops longer than it
            trip = rng.choice([9, 13, 20, 31] if d < depth - 1 else [16, 25, 40])
        else:
            trip = rng.choice([3, 5, 8, 13, 20, 31] if d < depth - 1 else [7, 16, 25, 40])
        start = rng.choice([0, 0, 0, 1]) if not exact else 0
        symbolic = rng.random() < (0.35 if d == 0 else 0.12)
        inclusive = rng.random() < (0.8 if exact else 0.5)
        levels.append({'type': rng.choice(TYPES), 'trip': trip, 'start': start, 'symbolic': symbolic,
                       'inclusive': inclusive, 'name': NAMES[d]})
    dims = [lv['start'] + lv['trip'] + (0 if exact else rng.choice([0, 1, 3])) for lv in levels]
    a = 'a%d' % number
    b = 'b%d' % number
    bdims = dims[::-1] if shape == 'transpose' else dims
    decl = 'int %s%s;\nint %s%s;\n' % (a, ''.join('[%d]' % x for x in dims), b, ''.join('[%d]' % x for x in bdims))
    params = ', '.join('int n%d' % d for d in range(depth))
    lines = ['static void nest%d(%s)' % (number, params), '{']
    for lv in levels:
        lines.append('    %s %s;' % (lv['type'], lv['name']))
    indent = '    '
    for d, lv in enumerate(levels):
        v = lv['name']
        last = lv['start'] + lv['trip'] - (0 if not lv['inclusive'] else 1)
        bound = ('n%d' % d) if lv['symbolic'] else str(last)
        op = '<=' if lv['inclusive'] else '<'
        lines.append('%sfor (%s = %d; %s %s %s; %s++)' % (indent, v, lv['start'], v, op, bound, v))
        indent += '    '
    index = ''.join('[%s]' % lv['name'] for lv in levels)
    if shape == 'transpose':
        body = '%s%s = %s%s + %s%s;' % (a, index, a, index, b, ''.join('[%s]' % lv['name'] for lv in levels[::-1]))
    elif shape == 'scale':
        body = '%s%s = %s%s * 3 + %s%s;' % (a, index, a, index, b, index)
    elif shape == 'update':
        body = '%s%s = %s%s * 3 + %s;' % (a, index, a, index, ' + '.join(lv['name'] for lv in levels))
    elif shape == 'copy':
        body = '%s%s = %s%s + 1;' % (a, index, b, index)
    else:
        body = '%s%s += %s%s - %s;' % (a, index, b, index, levels[-1]['name'])
    lines.append(indent + body)
    after = rng.random() < 0.15
    if after:
        lines.append('    put_hex((unsigned)%s + (unsigned)%s);' % (levels[0]['name'], levels[-1]['name']))
    lines.append('}')
    args = []
    for lv in levels:
        last = lv['start'] + lv['trip'] - (0 if not lv['inclusive'] else 1)
        args.append(str(last))
    fill = ['static void fill%d(void)' % number, '{', '    int x;',
            '    int *p = (int *)%s, *q = (int *)%s;' % (a, b),
            '    for (x = 0; x < (int)(sizeof %s / sizeof(int)); x++) {' % a,
            '        p[x] = x * 7 - 3;', '        q[x] = x ^ 0x55;', '    }', '}']
    check = ['static unsigned check%d(void)' % number, '{', '    int x;', '    unsigned s = 0;',
             '    int *p = (int *)%s;' % a,
             '    for (x = 0; x < (int)(sizeof %s / sizeof(int)); x++)' % a, '        s = s * 31u + (unsigned)p[x];',
             '    return s;', '}']
    call = ['    fill%d();' % number, '    nest%d(%s);' % (number, ', '.join(args)),
            '    put_hex(check%d());' % number]
    return decl, fill + check + lines, call


def program(rng, nests):
    decls, funcs, calls = [], [], []
    for n in range(nests):
        d, f, c = nest(rng, n)
        decls.append(d)
        funcs.extend(f)
        calls.extend(c)
    return ('#include "out.h"\n\n' + ''.join(decls) + '\n' + '\n'.join(funcs) + '\n\nint main(void)\n{\n' +
            '\n'.join(calls) + '\n    return 0;\n}\n')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--programs', type=int, default=4)
    parser.add_argument('--nests', type=int, default=6)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    for p in range(args.programs):
        rng = random.Random(args.seed * 1000 + p)
        with open(os.path.join(args.folder, 'nests%d.c' % (p + 1)), 'w') as f:
            f.write(program(rng, args.nests))


if __name__ == '__main__':
    main()
