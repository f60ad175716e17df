# Writes a C program of single-use assignments v = e whose value e has an
# integer type of its own (the operands' promoted type) other than v's, read
# once in the next statement: by a comparison, an addition or subtraction, a
# bitwise or shift operation, or an assignment, beside an operand of a third
# type.  The forward substitution of the dead-code pass puts e in the use's
# place (under mopt,deadcode_with_convert), with a conversion to v's type or,
# where the reader sees e as v's conversion would give it, without one; the
# values reach the types' edges (negative, above the signed range, wrapping)
# so that a missing conversion changes a result.
#
# usage: substitute_gen.py SEED COUNT > program.c
import random
import sys

from genmain import write_main

# (no long: the host's is wider than the target's)
TYPES = ['signed char', 'unsigned char', 'short', 'unsigned short', 'int', 'unsigned int', 'long long',
         'unsigned long long']
OPS = ['+', '-', '&', '|', '^']
READS = ['<', '>=', '==', '!=', '+', '-', '&', '>>', '=']
VALUES = ['0', '1', '-1', '2', '-2', '127', '-128', '255', '32767', '-32768', '65535', '0x7fffffff', '0x80000000',
          '0xffffffff', '100000', '-100000']
# the values of a sum or difference of signed operands, which must not
# overflow
SMALL = ['0', '1', '-1', '2', '-3', '100', '-100', '200']


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rnd = random.Random(seed)
    out = ['/* substitute_gen.py %d %d */' % (seed, count), '#include "out.h"']
    calls = []
    for n in range(count):
        ta, tb, tv, tc = (rnd.choice(TYPES) for _ in range(4))
        op, read = rnd.choice(OPS), rnd.choice(READS)
        out.append('static %s g%d;' % (tv, n))
        out.append('static unsigned int f%d(%s a, %s b, %s c)' % (n, ta, tb, tc))
        out.append('{')
        out.append('    %s v;' % tv)
        out.append('    v = a %s b;' % op)
        if read == '=':
            out.append('    g%d = v;' % n)
            out.append('    return (unsigned int)g%d + (unsigned int)c;' % n)
        elif read == '>>':
            out.append('    return (unsigned int)(v >> (c & 7));')
        else:
            out.append('    return (unsigned int)(v %s c);' % read)
        out.append('}')
        a, b, c = (rnd.choice(VALUES) for _ in range(3))
        if op in '+-':
            a, b = rnd.choice(SMALL), rnd.choice(SMALL)
        if read in '+-':
            c = rnd.choice(SMALL)
        calls.append('f%d((%s)%s, (%s)%s, (%s)%s)' % (n, ta, a, tb, b, tc, c))
    write_main(out, calls)
    print('\n'.join(out))


main()
