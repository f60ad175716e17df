# Writes a C program whose functions read through a pointer parameter
# around a call that changes the caller's storage the parameter points to:
# the read after the call (or in the next iteration of a loop holding the
# call) must see the new value.  The cases vary the type read, how the
# parameter reaches it (the pointed-to object, an element, a member, a
# member of an element), where the read stands (a straight line, a loop
# with the call in it, a loop whose call is on one arm of a test) and
# whether the call changes the object directly or through a pointer it
# keeps.
#
# usage: paramcall_gen.py SEED COUNT > program.c
import random
import sys

from genmain import write_main

TYPES = ['char', 'unsigned char', 'short', 'int', 'unsigned int', 'long', 'long long', 'float', 'double']
SHAPES = ['object', 'element', 'member', 'element_member']
POSITIONS = ['straight', 'loop', 'loop_arm']


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rnd = random.Random(seed)
    out = ['/* paramcall_gen.py %d %d */' % (seed, count), '#include "out.h"']
    calls = []
    for n in range(count):
        t = rnd.choice(TYPES)
        shape = rnd.choice(SHAPES)
        position = rnd.choice(POSITIONS)
        kept = rnd.random() < 0.4
        out.append('struct s%d { int pad; %s m; };' % (n, t))
        if shape == 'object':
            out.append('static %s g%d = 3;' % (t, n))
            name, param, read = 'g%d' % n, '%s *p' % t, '*p'
            arg = '&g%d' % n
        elif shape == 'element':
            out.append('static %s g%d[4] = {1, 2, 3, 4};' % (t, n))
            name, param, read = 'g%d[2]' % n, '%s *p' % t, 'p[2]'
            arg = 'g%d' % n
        elif shape == 'member':
            out.append('static struct s%d g%d = {1, 3};' % (n, n))
            name, param, read = 'g%d.m' % n, 'struct s%d *p' % n, 'p->m'
            arg = '&g%d' % n
        else:
            out.append('static struct s%d g%d[3] = {{1, 2}, {3, 4}, {5, 6}};' % (n, n))
            name, param, read = 'g%d[1].m' % n, 'struct s%d *p' % n, 'p[1].m'
            arg = 'g%d' % n
        step = rnd.randint(1, 9)
        if kept:
            # the callee changes the object through a pointer it was handed
            # before, in another call
            ptype = t
            out.append('static %s *keep%d;' % (ptype, n))
            out.append('static void hold%d(%s *q) { keep%d = q; }' % (n, ptype, n))
            out.append('static void change%d(void) { *keep%d += %d; }' % (n, n, step))
        else:
            out.append('static void change%d(void) { %s += %d; }' % (n, name, step))
        out.append('static long f%d(%s, int k)' % (n, param))
        out.append('{')
        out.append('    long r = 0;')
        out.append('    int i;')
        if position == 'straight':
            out.append('    r = (long)(%s);' % read)
            out.append('    change%d();' % n)
            out.append('    r = r * 100 + (long)(%s);' % read)
        elif position == 'loop':
            out.append('    for (i = 0; i < k; i++) {')
            out.append('        r = r * 10 + (long)(%s);' % read)
            out.append('        change%d();' % n)
            out.append('    }')
        else:
            out.append('    for (i = 0; i < k; i++) {')
            out.append('        r = r * 10 + (long)(%s);' % read)
            out.append('        if (i & 1)')
            out.append('            change%d();' % n)
            out.append('    }')
        out.append('    (void)i;')
        out.append('    return r;')
        out.append('}')
        if kept:
            calls.append('(hold%d(&%s), f%d(%s, %d))' % (n, name, n, arg, rnd.randint(2, 4)))
        else:
            calls.append('f%d(%s, %d)' % (n, arg, rnd.randint(2, 4)))
    write_main(out, calls)
    print('\n'.join(out))


main()
