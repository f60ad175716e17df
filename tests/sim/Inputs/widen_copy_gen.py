# Writes a C program of narrow integers copied into wider ones: a character
# or short value (signed or unsigned, its top bit set or not) read from a
# global, a local, an element, a member, through a pointer or as the value of
# an assignment to a narrow object, converted or not by a cast to another
# narrow type, and stored into or returned as a wider or equal integer.  The
# optimizer widens the copy to its register; the bits above the narrow type
# must still be those of the C conversion (a zero extension of an unsigned
# byte read by a sign-extending load), so each case's value is the host's.
#
# usage: widen_copy_gen.py SEED COUNT > program.c
import random
import sys

from genmain import write_main

NARROW = ['char', 'signed char', 'unsigned char', 'short', 'unsigned short']
WIDE = ['short', 'unsigned short', 'int', 'unsigned int', 'long', 'unsigned long']
# the source read: (declarations at file scope, statements, expression)
PLACES = ['global', 'local', 'element', 'member', 'pointer', 'assigned']


def size(t):
    return 1 if 'char' in t else 2 if 'short' in t else 4


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rnd = random.Random(seed)
    out = ['/* widen_copy_gen.py %d %d */' % (seed, count), '#include "out.h"']
    calls = []
    for n in range(count):
        src = rnd.choice(NARROW)
        cast = rnd.choice([None, None] + NARROW)
        dst = rnd.choice([t for t in WIDE if size(t) >= size(cast or src)])
        place = rnd.choice(PLACES)
        value = rnd.choice([0x80, 0xC3, 0xFF, 0x7F, 0x8001, 0xFFFE, 0xC3C3, 0x41])
        value &= (1 << (8 * size(src))) - 1
        init = '(%s)0x%X' % (src, value)
        if place == 'global':
            out.append('%s g%d = %s;' % (src, n, init))
            body, read = [], 'g%d' % n
        elif place == 'local':
            out.append('volatile int k%d = 1;' % n)
            body, read = ['%s v = %s;' % (src, init), 'if (!k%d) v = 0;' % n], 'v'
        elif place == 'element':
            out.append('%s a%d[3] = {0, %s, 0};' % (src, n, init))
            out.append('int i%d = 1;' % n)
            body, read = [], 'a%d[i%d]' % (n, n)
        elif place == 'member':
            out.append('struct s%d { int pad; %s m; } s%d = {1, %s};' % (n, src, n, init))
            body, read = [], 's%d.m' % n
        elif place == 'pointer':
            out.append('%s g%d = %s;' % (src, n, init))
            out.append('%s *p%d = &g%d;' % (src, n, n))
            body, read = [], '*p%d' % n
        else:
            out.append('unsigned int w%d = 0x%X;' % (n, 0xFFFFFF00 | (value & 0xFF)))
            out.append('%s h%d;' % (src, n))
            body, read = [], '(h%d = w%d)' % (n, n)
        expr = '(%s)%s' % (cast, read) if cast else read
        if rnd.random() < 0.5:
            out.append('%s r%d;' % (dst, n))
            out.append('void f%d(void)' % n)
            out.append('{')
            out.extend('    ' + b for b in body)
            out.append('    r%d = %s;' % (n, expr))
            out.append('}')
            out.append('unsigned int c%d(void) { f%d(); return (unsigned int)r%d; }' % (n, n, n))
        else:
            out.append('%s c%d_(void)' % (dst, n))
            out.append('{')
            out.extend('    ' + b for b in body)
            out.append('    return %s;' % expr)
            out.append('}')
            out.append('unsigned int c%d(void) { return (unsigned int)c%d_(); }' % (n, n))
        calls.append('c%d()' % n)
    write_main(out, calls)
    print('\n'.join(out))


main()
