#!/usr/bin/env python3
"""Generated C89 units for the scaling benchmark.

    scale_gen.py <series> <n>

Series:
  funcs    n small functions, each calling the one before it
  switch   one function with a switch of n cases
  stmts    one function of n statements over a few locals and globals
  globals  n initialized globals, each read by one small function per 50
Each unit is valid C89 and compiles at both optimization levels."""
import sys


def funcs(n):
    out = ['/* %d small functions */' % n, 'int sink;',
           'int f0(int a, int b)\n{\n    return a + b;\n}']
    for i in range(1, n):
        out.append('int f%d(int a, int b)\n{\n    if (a > %d)\n        return f%d(a - b, b);\n'
                   '    sink += b;\n    return a + (b ^ %d);\n}' % (i, i % 97, i - 1, i % 13 + 1))
    return out


def switch(n):
    out = ['/* a switch of %d cases */' % n, 'int g;', 'int sw(int x)\n{\n    switch (x) {']
    for i in range(n):
        out.append('    case %d: g += %d; break;' % (i * 3, i % 251))
    out.append('    default: g = 0; break;\n    }\n    return g;\n}')
    return out


def stmts(n):
    out = ['/* one function of %d statements */' % n, 'int g0, g1, g2, g3;',
           'int big(int a, int b)\n{\n    int x = a, y = b, z = 0, w = 1;']
    forms = ['    x = x + (y << %d);', '    y = y ^ (z >> %d);', '    if (x > %d) z = z + w;',
             '    g%d = g%d + x;', '    w = w - (x & %d);']
    for i in range(n):
        f = forms[i % len(forms)]
        if f.count('%d') == 2:
            out.append(f % (i % 4, (i + 1) % 4))
        else:
            out.append(f % (i % 29 + 1))
    out.append('    return x + y + z + w;\n}')
    return out


def globals_(n):
    out = ['/* %d initialized globals */' % n]
    for i in range(n):
        out.append('int v%d = %d;' % (i, i))
    for j in range(0, n, 50):
        body = ' + '.join('v%d' % i for i in range(j, min(n, j + 50)))
        out.append('int r%d(void)\n{\n    return %s;\n}' % (j, body))
    return out


SERIES = {'funcs': funcs, 'switch': switch, 'stmts': stmts, 'globals': globals_}

if __name__ == '__main__':
    print('\n'.join(SERIES[sys.argv[1]](int(sys.argv[2]))))
