#!/usr/bin/env python3
"""Writes a C program whose one function is large: a long run of calls in one
block, then statements with branches and conditional values, over a few
locals, so that the function holds hundreds of calls and thousands of
temporaries.  The program prints checksums through out.h.

    bigfunc.py [straight-calls] [branching-statements] > big.c
"""
import random
import sys

straight = int(sys.argv[1]) if len(sys.argv) > 1 else 300
branching = int(sys.argv[2]) if len(sys.argv) > 2 else 100
rng = random.Random(45)
NV = 16
v = lambda: 'v%d' % rng.randrange(NV)
k = lambda: '%du' % rng.randrange(1, 1000)


def operand():
    r = rng.randrange(4)
    if r == 0:
        return '(%s + %s)' % (v(), k())
    if r == 1:
        return '(%s ^ %s)' % (v(), v())
    return v()


def call():
    r = rng.randrange(4)
    if r == 0:
        return 'mix(%s, %s)' % (operand(), operand())
    if r == 1:
        return 'turn(%s)' % operand()
    if r == 2:
        return 'five(%s, %s, %s, %s, %s)' % (operand(), v(), k(), v(), operand())
    return 'half(%s)' % operand()


out = ['#include "out.h"',
       'static unsigned int mix(unsigned int x, unsigned int y) { return x * 33u ^ (y + 0x9e37u); }',
       'static unsigned int turn(unsigned int x) { return x >> 3 | x << 29; }',
       'static unsigned int five(unsigned int a, unsigned int b, unsigned int c, unsigned int d, unsigned int e)',
       '{ return a + (b ^ c) * 3u - d + (e >> 1); }',
       'static unsigned short half(unsigned int x) { return (unsigned short)(x * 7u); }',
       'unsigned int big(unsigned int a, unsigned int b)',
       '{']
out.append('    unsigned int %s;' % ', '.join('v%d = a * %du + b' % (i, i + 1) for i in range(NV)))
out.append('    short n = (short)a;')
for _ in range(straight):
    r = rng.randrange(3)
    if r == 0:
        out.append('    %s = %s + %s;' % (v(), call(), operand()))
    elif r == 1:
        # an operand computed before the call waits across it
        out.append('    %s = %s * (%s - %s);' % (v(), operand(), call(), v()))
    else:
        out.append('    %s ^= %s;' % (v(), call()))
out.append('    n = (short)(n + (short)v3);')
for _ in range(branching):
    r = rng.randrange(3)
    if r == 0:
        out.append('    if (%s & 1u)\n        %s = %s;\n    else\n        %s += %s;' % (v(), v(), call(), v(), operand()))
    elif r == 1:
        out.append('    %s = (%s > %s ? %s : %s) + %s;' % (v(), v(), v(), call(), operand(), call()))
    else:
        out.append('    %s = %s - (%s < %s ? %s : %s);' % (v(), call(), v(), v(), operand(), v()))
out.append('    return %s + (unsigned int)n;' % ' ^ '.join('v%d' % i for i in range(NV)))
out.append('}')
out.append('int main(void)\n{\n    put_hex(big(1u, 2u));\n    put_hex(big(0x1234u, 77u));\n'
           '    put_hex(big(0xfffffff0u, 0x8000u));\n    return 0;\n}')
print('\n'.join(out))
