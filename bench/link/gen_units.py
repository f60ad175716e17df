#!/usr/bin/env python3
"""Writes the C sources that bench/link/growth.sh links.

  gen_units.py units N DIR     N units u0.c ... of a program: a few functions
                               each, calls into the next unit, a static helper,
                               data and a string, and main.c
  gen_units.py funcs N FILE    one unit of N one-line functions and a main
  gen_units.py gotos N FILE    one function of N labels reached by goto
  gen_units.py strings N FILE  one unit of N string literals
  gen_units.py rtunits N DIR   N units r0.c ... of a program whose every unit
                               has a loop, a switch, double arithmetic and
                               divisions, so that each calls the same runtime
                               routines (_sftra, _itod_a, _muld_a, _addd_a,
                               _divls, _divd_a, _gtd_a) and the next unit,
                               and main.c
  gen_units.py strtab N FILE   one initializer of N string literals
                               (const char *s[] = { "s0", ... }) and main
  gen_units.py rtlib PAK VARIANT FILE
                               the runtime library VARIANT.lib of a build's
                               srclib.pak (PAK), written to FILE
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


def rtunits(n, d):
    os.makedirs(d, exist_ok=True)
    for i in range(n):
        j = (i + 1) % n
        with open(os.path.join(d, 'r%d.c' % i), 'w') as f:
            f.write('extern int r%d_a(int);\n' % j)
            f.write('double r%d_acc;\nint r%d_tab[8];\n' % (i, i))
            f.write('static int r%d_step(int x, int k)\n{\n    switch (x & 7) {\n' % i)
            f.write('    case 0: return x >> k;\n    case 1: return x / (k + %d);\n' % (i % 5 + 3))
            f.write('    case 2: return x %% (k + %d);\n    case 3: return x * 3 + k;\n' % (i % 7 + 5))
            f.write('    case 4: return (x >> (k & 15)) + %d;\n    default: return x - k;\n    }\n}\n' % i)
            f.write('int r%d_a(int n)\n{\n    int i, s = 0;\n    double d = %d.5;\n' % (i, i % 9))
            f.write('    if (n <= 0)\n        return 0;\n')
            f.write('    for (i = 0; i < n; i++) {\n        s += r%d_step(i, n);\n' % i)
            f.write('        d = d * (double)i + 0.25;\n        if (d > 100.0)\n            d = d / 3.0;\n    }\n')
            f.write('    r%d_acc += d;\n    r%d_tab[n & 7] = s;\n    return s + r%d_a(n - 1);\n}\n' % (i, i, j))
    with open(os.path.join(d, 'main.c'), 'w') as f:
        f.write('extern int r0_a(int);\nint main(void) { return r0_a(5); }\n')


def strtab(n, path):
    with open(path, 'w') as f:
        f.write('const char *s[] = {\n' + ''.join('"s%d",\n' % i for i in range(n)) + '0 };\n')
        f.write('int main(void) { return 0; }\n')


def rtlib(pak, variant, path):
    """Takes one stored member out of a library-source archive, then the
    library out of the variant's archive (each member: magic 0x5A48, stored
    and expanded sizes, name length, name, body; big-endian fields)."""
    def member(data, name):
        pos = 0
        while pos + 12 <= len(data):
            magic = int.from_bytes(data[pos:pos + 2], 'big')
            stored = int.from_bytes(data[pos + 2:pos + 6], 'big')
            expanded = int.from_bytes(data[pos + 6:pos + 10], 'big')
            k = int.from_bytes(data[pos + 10:pos + 12], 'big')
            if magic != 0x5A48 or stored != expanded:
                sys.exit('%s: bad member at %d' % (pak, pos))
            if data[pos + 12:pos + 12 + k].decode('ascii') == name:
                return data[pos + 12 + k:pos + 12 + k + stored]
            pos += 12 + k + stored
        sys.exit('%s: no member %s' % (pak, name))
    inner = member(open(pak, 'rb').read(), variant + '.pak')
    open(path, 'wb').write(member(inner, variant + '.lib'))


if __name__ == '__main__':
    if sys.argv[1] == 'rtlib':
        rtlib(sys.argv[2], sys.argv[3], sys.argv[4])
        sys.exit(0)
    kind, n, where = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    {'units': units, 'funcs': funcs, 'gotos': gotos, 'strings': strings, 'rtunits': rtunits,
     'strtab': strtab}[kind](n, where)
