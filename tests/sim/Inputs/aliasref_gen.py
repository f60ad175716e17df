# Writes a C program of stores and loads through pointers that may or may
# not meet the program's other variables: pointer parameters that point at
# globals, at locals whose address is taken or at each other, globals
# reached through a global pointer, accesses through a cast to another
# integer type of the same width or to a character type, a structure's
# member through a pointer, and calls that store through a global pointer,
# each between a store and a load of what may share its storage.  A load
# whose alias references were left out keeps a stale value and the output
# differs from the host's.  The byte accesses read the low byte, so the
# program is for a little-endian target, as the host is.
#
# usage: aliasref_gen.py SEED COUNT > program.c
import random
import sys

from genmain import write_main

NAMES = ['g1', 'g2', 'gs.a', 'gs.b']


def place(rng):
    # what a pointer argument points at: a global, a member, or a local
    return rng.choice(['&g1', '&g2', '&gs.a', '&gs.b', '&l1', '&l2', 'gp'])


def access(rng, p):
    form = rng.choice(['plain', 'plain', 'cast', 'byte', 'index'])
    if form == 'cast':
        return '*(unsigned int *)%s' % p
    if form == 'byte':
        return '*(unsigned char *)%s' % p
    if form == 'index':
        return '%s[g_zero]' % p
    return '*%s' % p


def statement(rng):
    x = rng.choice(NAMES + ['*gp'])
    kind = rng.randrange(6)
    v = rng.randrange(1, 200)
    if kind == 0:
        return '    %s = %d;' % (access(rng, rng.choice('pq')), v)
    if kind == 1:
        return '    t = t * 5u + (unsigned int)%s;' % access(rng, rng.choice('pq'))
    if kind == 2:
        return '    %s = %s + %d;' % (x, rng.choice(NAMES), v)
    if kind == 3:
        return '    t = t * 3u + (unsigned int)%s;' % x
    if kind == 4:
        return '    t += (unsigned int)poke(%d);' % v
    return '    %s = t & 0xff;' % access(rng, rng.choice('pq'))


def case(rng, k, out, calls):
    out.append('static unsigned int case%d(int *p, int *q)' % k)
    out.append('{')
    out.append('    unsigned int t = %du;' % rng.randrange(50))
    body = [statement(rng) for _ in range(rng.randint(4, 9))]
    # a store, then what may share its storage, then a load of the first
    first = rng.choice(NAMES + ['*p', '*q', '*gp'])
    body.insert(rng.randrange(len(body) + 1), '    %s = %d;' % (first, rng.randrange(300)))
    body.append('    t = t * 7u + (unsigned int)%s;' % first)
    out.extend(body)
    out.append('    return t + (unsigned int)(g1 + g2 * 3 + gs.a * 5 + gs.b * 7);')
    out.append('}')
    out.append('static unsigned int run%d(void)' % k)
    out.append('{')
    out.append('    int l1 = %d, l2 = %d;' % (rng.randrange(9), rng.randrange(9)))
    out.append('    unsigned int r;')
    out.append('    gp = %s;' % rng.choice(['&g1', '&g2', '&gs.b']))
    out.append('    r = case%d(%s, %s);' % (k, place(rng), place(rng)))
    out.append('    return r + (unsigned int)(l1 * 11 + l2 * 13);')
    out.append('}')
    calls.append('run%d()' % k)


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    out = ['/* aliasref_gen.py %d %d */' % (seed, count), '#include "out.h"',
           'struct pair { int a; int b; };', 'int g1 = 3, g2 = 4;', 'struct pair gs = {5, 6};',
           'int *gp = &g1;', 'int g_zero;',
           'static int poke(int v)', '{', '    *gp += v;', '    return g1 - g2;', '}']
    calls = []
    for k in range(count):
        case(rng, k, out, calls)
    write_main(out, calls)
    print('\n'.join(out))


main()
