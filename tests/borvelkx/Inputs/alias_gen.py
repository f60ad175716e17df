#!/usr/bin/env python3
"""Random C functions of pointers, for comparing what the alias analysis
leaves (its dumps and the code) between two builds of the back end:
chains of self-referential structures, pointers that share targets, pointer
parameters, globals, casts and structures with pointer members.

  alias_gen.py SEED [STATEMENTS]   one unit on the standard output
"""
import random
import sys

HEAD = """struct s { struct s *p; int v; struct s *q; int *ip; };
union u { int *a; char *c; };
int g[8], gv, *gp;
struct s gs, *gsp;
static int sv;
"""

INTS = ['l0', 'l1', 'gv', 'sv', 'g[1]', 'g[3]', 'ls.v', 'gs.v']
INT_PTRS = ['r0', 'r1', 'x', 'y', 'gp', 'ls.ip', 'gs.ip']
STRUCT_PTRS = ['t0', 't1', 'a', 'b', 'gsp']


def chain(rng, base):
    return base + ''.join(rng.choice(['->p', '->q']) for _ in range(rng.randrange(0, 4)))


def int_place(rng):
    k = rng.randrange(6)
    if k == 0:
        return '*' + rng.choice(INT_PTRS)
    if k == 1:
        return chain(rng, rng.choice(STRUCT_PTRS)) + '->v'
    if k == 2:
        return rng.choice(['x', 'y', 'r0']) + '[%d]' % rng.randrange(3)
    if k == 3:
        return '*(int *)(char *)' + rng.choice(INT_PTRS)
    return rng.choice(INTS)


def int_ptr_value(rng):
    k = rng.randrange(6)
    if k == 0:
        return '&' + rng.choice(INTS)
    if k == 1:
        return rng.choice(INT_PTRS)
    if k == 2:
        return '&' + chain(rng, rng.choice(STRUCT_PTRS)) + '->v'
    if k == 3:
        return rng.choice(INT_PTRS) + ' + %d' % rng.randrange(1, 3)
    if k == 4:
        return 'uu.a'
    return '(int *)(char *)' + rng.choice(INT_PTRS)


def struct_ptr_value(rng):
    k = rng.randrange(4)
    if k == 0:
        return rng.choice(['&ls', '&gs', '&ls2'])
    if k == 1:
        return chain(rng, rng.choice(STRUCT_PTRS))
    if k == 2:
        return rng.choice(STRUCT_PTRS)
    return '0'


def statement(rng):
    k = rng.randrange(9)
    if k in (0, 1):
        return '%s = %s + %d;' % (int_place(rng), int_place(rng), rng.randrange(9))
    if k == 2:
        return '%s = %s;' % (rng.choice(['r0', 'r1', 'gp', 'ls.ip', 'gs.ip']), int_ptr_value(rng))
    if k == 3:
        return '%s = %s;' % (rng.choice(['t0', 't1', 'gsp', 'ls.p', 'ls2.q']), struct_ptr_value(rng))
    if k == 4:
        return '%s = %s;' % (chain(rng, rng.choice(['t0', 't1', 'a'])) + rng.choice(['->p', '->q']),
                             struct_ptr_value(rng))
    if k == 5:
        return 'uu.c = (char *)%s;' % int_ptr_value(rng)
    if k == 6:
        return 'ls2 = %s;' % rng.choice(['ls', '*t0', 'gs', '*a'])
    if k == 7:
        return 'if (%s > %d) %s = %s;' % (int_place(rng), rng.randrange(5), int_place(rng), int_place(rng))
    return 'sum += %s;' % int_place(rng)


def unit(seed, count):
    rng = random.Random(seed)
    out = [HEAD]
    out.append('int f(struct s *a, struct s *b, int *x, int *y)\n{')
    out.append('    int l0 = 1, l1 = 2, sum = 0, *r0 = &l0, *r1 = x;')
    out.append('    struct s ls = {0}, ls2 = {0}, *t0 = a, *t1 = &ls;')
    out.append('    union u uu;')
    out.append('    uu.a = &l1;')
    out.append('    ls.ip = &l0;')
    for _ in range(count):
        out.append('    ' + statement(rng))
    out.append('    return sum + l0 + l1 + *r0 + *r1 + t0->v + t1->v;\n}')
    return '\n'.join(out) + '\n'


if __name__ == '__main__':
    sys.stdout.write(unit(int(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 12))
