#!/usr/bin/env python3
"""Writes the C sources that bench/link/growth.sh links.

  gen_units.py units N DIR     N units u0.c ... of a program: a few functions
                               each, calls into the next unit, a static helper,
                               data and a string, and main.c
  gen_units.py funcs N FILE    one unit of N one-line functions and a main
  gen_units.py gotos N FILE    one function of N labels reached by goto
  gen_units.py strings N FILE  one unit of N string literals
"""
import os
import sys


def units(n, d):
    os.makedirs(d, exist_ok=True)
    for i in range(n):
        j = (i + 1) % n
        with open(os.path.join(d, 'u%d.c' % i), 'w') as f:
            f.write('extern int u%d_a(int);\n' % j)
            f.write('int u%d_data[4] = {%d, 1, 2, 3};\n' % (i, i))
            f.write('static const char *u%d_name = "unit %d";\n' % (i, i))
            f.write('static int u%d_helper(int x) { return x * 3 + u%d_data[x & 3]; }\n' % (i, i))
            f.write('int u%d_a(int x) { return x > 0 ? u%d_helper(x - 1) + u%d_name[0] : 0; }\n' % (i, i, i))
            f.write('int u%d_b(int x) { int s = 0; while (x-- > 0) s += u%d_a(x & 7); return s; }\n' % (i, j))
            f.write('int u%d_c(int x, int y) { return u%d_b(x) + u%d_helper(y) + u%d_a(y); }\n' % (i, i, i, j))
    with open(os.path.join(d, 'main.c'), 'w') as f:
        f.write('extern int u0_c(int, int);\nint main(void) { return u0_c(2, 3); }\n')


def funcs(n, path):
    with open(path, 'w') as f:
        for i in range(n):
            f.write('int f%d(int a) { return a + %d; }\n' % (i, i))
        f.write('int main(void) { return f0(1); }\n')


def gotos(n, path):
    with open(path, 'w') as f:
        f.write('int v;\nint main(void) {\n  int i = v;\n')
        for i in range(n):
            f.write('l%d: if (i == %d) goto l%d;\n  v += %d;\n' % (i, i, (i * 7919 + 1) % n, i))
        f.write('  return v;\n}\n')


def strings(n, path):
    with open(path, 'w') as f:
        f.write('const char *t[%d] = {\n' % n)
        for i in range(n):
            f.write('  "string %d",\n' % i)
        f.write('};\nint main(void) { return t[1][0]; }\n')


if __name__ == '__main__':
    kind, n, where = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    {'units': units, 'funcs': funcs, 'gotos': gotos, 'strings': strings}[kind](n, where)
