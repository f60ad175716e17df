# Writes a C program of accesses that C89 lets share storage although their
# types differ: a character type over anything, the signed and the unsigned
# integer of one width, a qualified type over its plain one, a member over
# the structure or union that holds it.  Each case stores through a pointer
# parameter and through the object's own name, in one of four orders, and
# prints what it reads back; an alias analysis that parts the two accesses
# by their types keeps a stale value and the output differs from the host's.
# The byte accesses read a byte of a wider object, so the program is for a
# little-endian target, as the host is.
#
# usage: typealias_gen.py SEED COUNT > program.c
import random
import sys

from genmain import write_main

# object type, its value for the case, the access types over it
SCALARS = [
    ('int', ['int', 'unsigned int', 'const int', 'volatile int', 'unsigned char', 'char']),
    ('unsigned int', ['unsigned int', 'int', 'volatile unsigned int', 'signed char']),
    ('short', ['short', 'unsigned short', 'const short', 'unsigned char']),
    ('unsigned short', ['unsigned short', 'short', 'char']),
    ('long', ['long', 'unsigned long', 'unsigned char']),
    ('char', ['char', 'unsigned char', 'signed char', 'const char']),
    ('float', ['float', 'volatile float', 'unsigned char']),
    ('double', ['double', 'const double', 'unsigned char']),
]
# where the object lives: its declaration and the expression that names it
PLACES = [
    ('static {t} g{n};', 'g{n}'),
    ('static {t} a{n}[3];', 'a{n}[1]'),
    ('static struct {{ int pad; {t} m; }} s{n};', 's{n}.m'),
    ('static union {{ {t} m; char c[8]; }} u{n};', 'u{n}.m'),
]
# the four orders: the name stored or read around a store through p
ORDERS = ['store_name', 'read_name', 'store_pointer', 'read_pointer']


def value(t, rnd):
    if t in ('float', 'double'):
        return '%d.5' % rnd.randint(1, 60)
    if 'char' in t:
        return str(rnd.randint(1, 100))
    return str(rnd.randint(1, 30000))


def scalar_case(n, rnd, out):
    obj, accesses = rnd.choice(SCALARS)
    access = rnd.choice(accesses)
    decl, name = rnd.choice(PLACES)
    order = rnd.choice(ORDERS)
    name = name.format(n=n)
    if 'const' in access:
        order = 'read_pointer'  # no store through a const pointer
    v1, v2 = value(obj, rnd), value(obj, rnd)
    # a byte access stores a byte, which the object's name reads back as
    # the low byte of a little-endian object
    w = value(access.replace('const ', '').replace('volatile ', ''), rnd)
    out.append(decl.format(t=obj, n=n))
    out.append('static unsigned int case%d(%s *p)' % (n, access))
    out.append('{')
    out.append('    unsigned int r = 0;')
    if order == 'store_name':
        out.append('    %s = %s;' % (name, v1))
        out.append('    *p = %s;' % w)
        out.append('    r = (unsigned int)(%s * 4);' % name)
    elif order == 'read_name':
        out.append('    r = (unsigned int)(%s * 2);' % name)
        out.append('    *p = %s;' % w)
        out.append('    r += (unsigned int)(%s * 4);' % name)
    elif order == 'store_pointer':
        out.append('    *p = %s;' % w)
        out.append('    %s = %s;' % (name, v2))
        out.append('    r = (unsigned int)(*p * 4);')
    else:
        out.append('    r = (unsigned int)(*p * 2);')
        out.append('    %s = %s;' % (name, v2))
        out.append('    r += (unsigned int)(*p * 4);')
    out.append('    return r;')
    out.append('}')
    return 'case%d((%s *)&%s)' % (n, access, name)


def aggregate_case(n, rnd, out):
    """A structure or union copied whole around a store through a pointer
    to one of its members."""
    union = rnd.random() < 0.5
    kind = 'union' if union else 'struct'
    out.append('static %s k%d { short a; int b; unsigned char c; } x%d, y%d;' % (kind, n, n, n))
    member, mtype = rnd.choice([('a', 'short'), ('b', 'int'), ('b', 'unsigned int'), ('c', 'unsigned char')])
    v = rnd.randint(1, 120)
    out.append('static unsigned int case%d(%s *p)' % (n, mtype))
    out.append('{')
    out.append('    x%d.b = %d;' % (n, rnd.randint(1, 1000)))
    if rnd.random() < 0.5:
        out.append('    *p = %d;' % v)
        out.append('    y%d = x%d;' % (n, n))
    else:
        out.append('    y%d = x%d;' % (n, n))
        out.append('    *p = %d;' % v)
        out.append('    x%d = y%d;' % (n, n))
    out.append('    return (unsigned int)(x%d.%s + y%d.%s * 3);' % (n, member, n, member))
    out.append('}')
    return 'case%d((%s *)&x%d.%s)' % (n, mtype, n, member)


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rnd = random.Random(seed)
    out = ['/* typealias_gen.py %d %d */' % (seed, count), '#include "out.h"']
    calls = []
    for n in range(count):
        calls.append(aggregate_case(n, rnd, out) if rnd.random() < 0.2 else scalar_case(n, rnd, out))
    write_main(out, calls)
    print('\n'.join(out))


main()
