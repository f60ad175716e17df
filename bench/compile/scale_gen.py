#!/usr/bin/env python3
"""Generated C89 units for the scaling benchmark.

    scale_gen.py <series> <n>

Series:
  funcs    n small functions, each calling the one before it
  switch   one function with a switch of n cases
  stmts    one function of n statements over a few locals and globals
  globals  n initialized globals, each read by one small function per 50
  incr     one function of n statements g++;
  switchrand  one switch of n cases with random 32-bit values (a fixed seed)
  members  one structure of n members, one of them read
  subexpr  one function of n statements that repeat the same subexpressions
  strings  one initializer of n string literals
  array    one initialized static array of n MB (zeros after its first byte)
  chain    one expression p->n->n->...->v through n structure types
  selfchain  one expression q->p->p->...->v of n - 1 links over one
           self-referential structure
  selfstore  the same n - 1 links walked in 16 statements, each ending in a
           store through the link it reached
  ptrtable  n one-line functions and a constant table of pointers to them
  calls    one function of n straight-line calls
  dcalls   one function of n straight-line calls with a double argument
  sprintf  one function of n sprintf calls with int, string and double arguments
  stmtswitch  one function of n statements of which every tenth is a switch
           of four cases over the locals
  dense    one function with a dense switch of n cases 0..n-1, each returning
  nest     n levels of a one-parameter macro's argument, a level a line
           (more than the front end's nesting limit: it ends with C3011)
Each unit is valid C89 and compiles at both optimization levels (nest
excepted)."""
import os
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


STMT_HEAD = ['int g0, g1, g2, g3;', 'int big(int a, int b)\n{\n    int x = a, y = b, z = 0, w = 1;']
STMT_FORMS = ['    x = x + (y << %d);', '    y = y ^ (z >> %d);', '    if (x > %d) z = z + w;',
              '    g%d = g%d + x;', '    w = w - (x & %d);']
STMT_TAIL = '    return x + y + z + w;\n}'


def plain_stmt(i):
    """The i-th statement of the straight-line series."""
    f = STMT_FORMS[i % len(STMT_FORMS)]
    return f % (i % 4, (i + 1) % 4) if f.count('%d') == 2 else f % (i % 29 + 1)


def stmts(n):
    return (['/* one function of %d statements */' % n] + STMT_HEAD + [plain_stmt(i) for i in range(n)]
            + [STMT_TAIL])


def switch_stmt(i):
    return ('    switch ((x + %d) & 7) {\n    case 0: y = y + %d; break;\n    case 1: z = z - x; break;\n'
            '    case 3: w = w ^ %d; break;\n    case 6: g%d = g%d + y; break;\n    default: x = x + 1;\n'
            '    }' % (i % 31, i % 17 + 1, i % 13 + 1, i % 4, (i + 1) % 4))


def stmtswitch(n):
    return (['/* one function of %d statements, every tenth a switch */' % n] + STMT_HEAD
            + [switch_stmt(i) if i % 10 == 9 else plain_stmt(i) for i in range(n)] + [STMT_TAIL])


def globals_(n):
    out = ['/* %d initialized globals */' % n]
    for i in range(n):
        out.append('int v%d = %d;' % (i, i))
    for j in range(0, n, 50):
        body = ' + '.join('v%d' % i for i in range(j, min(n, j + 50)))
        out.append('int r%d(void)\n{\n    return %s;\n}' % (j, body))
    return out


def incr(n):
    return ['/* one function of %d statements g++; */' % n, 'int g;', 'void f(void)\n{'] + \
        ['    g++;'] * n + ['}']


def switchrand(n):
    import random
    rnd = random.Random(1)
    values = set()
    while len(values) < n:
        values.add(rnd.randrange(-2 ** 31, 2 ** 31))
    out = ['/* a switch of %d random 32-bit cases */' % n, 'int g;', 'int sw(long x)\n{\n    switch (x) {']
    for i, v in enumerate(sorted(values)):
        out.append('    case %dL: g += %d; break;' % (v, i % 251) if v != -2 ** 31 else
                   '    case -2147483647L - 1: g += %d; break;' % (i % 251))
    out.append('    default: g = 0; break;\n    }\n    return g;\n}')
    return out


def members(n):
    return ['/* one structure of %d members */' % n, 'struct big {'] + ['    int m%d;' % i for i in range(n)] + \
        ['};', 'struct big g;', 'int f(void)\n{\n    return g.m%d;\n}' % (n - 1)]


def subexpr(n):
    out = ['/* one function of %d statements repeating subexpressions */' % n, 'int g0, g1, g2, g3;',
           'int f(int a, int b, int c, int d)\n{\n    int r = 0;']
    for i in range(n):
        out.append('    r += (a * b + c * d) ^ (a * b - c * d) ^ %d;' % (i % 97))
        if i % 4 == 3:
            out.append('    g%d = r;' % (i // 4 % 4))
    out.append('    return r;\n}')
    return out


def strings(n):
    return ['/* one initializer of %d string literals */' % n, 'const char *const t[] = {'] + \
        ['    "s%d",' % i for i in range(n)] + ['};']


def array(n):
    return ['/* one initialized static array of %d MB */' % n, 'char big[%dL] = {1};' % (n * 1048576),
            'int f(void)\n{\n    return big[5];\n}']


def chain(n):
    out = ['/* p->n->...->v through %d structure types */' % n]
    out += ['struct s%d { struct s%d *n; int v; };' % (i, i + 1) for i in range(n)]
    out.append('struct s%d { int v; };' % n)
    out.append('int f(struct s0 *p)\n{\n    return p%s->v;\n}' % ('->n' * n))
    return out


def selfchain(n):
    return ['/* q->p->...->v of %d links over one structure */' % (n - 1), 'struct s { struct s *p; int v; };',
            'int f(struct s *q)\n{\n    return q%s->v;\n}' % ('->p' * (n - 1))]


def selfstore(n):
    body, left = [], n - 1
    for i in range(16):
        links = left // (16 - i)
        left -= links
        body.append('    t = t%s;\n    t->v = %d;' % ('->p' * links, i))
    return ['/* %d links over one structure in 16 statements, each with a store */' % (n - 1),
            'struct s { struct s *p; int v; };',
            'int f(struct s *q)\n{\n    struct s *t = q;\n%s\n    return t->v;\n}' % '\n'.join(body)]


def ptrtable(n):
    out = ['/* %d functions and a table of pointers to them */' % n]
    out += ['int e%d(int a)\n{\n    return a * 3 + %d;\n}' % (i, i) for i in range(n)]
    out.append('int (*const ft[%d])(int) = {' % n)
    out += ['    e%d,' % i for i in range(n)]
    out.append('};\nint main(void)\n{\n    return ft[%d](1);\n}' % (n - 1))
    return out


def calls(n):
    out = ['/* one function of %d straight-line calls */' % n, 'extern int h(int);', 'int f(void)\n{\n    int r = 0;']
    out += ['    r += h(%d);' % i for i in range(n)]
    out.append('    return r;\n}')
    return out


def dcalls(n):
    out = ['/* one function of %d straight-line calls with a double argument */' % n, 'extern int h(double);',
           'int f(double x)\n{\n    int r = 0;']
    out += ['    r += h(x + %d.5);' % i for i in range(n)]
    out.append('    return r;\n}')
    return out


def extremes(n):
    """The simulator suite's program of switches at their types' extremes, of n
    functions (seed 3): its main is one long block of calls and hashes."""
    import subprocess
    import tempfile
    gen = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'sim', 'Inputs',
                       'switch_extremes.py')
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, 'u.c')
        subprocess.run([sys.executable, gen, '3', str(n), out], check=True)
        return open(out).read().rstrip('\n').split('\n')


def sprintf(n):
    out = ['/* one function of %d sprintf calls */' % n, 'int sprintf(char *, const char *, ...);',
           'char buf[128];', 'int total;', 'void f(int a, double x)\n{']
    for i in range(n):
        k = i % 3
        if k == 0:
            out.append('    total += sprintf(buf, "%%d %%s", a + %d, "s%d");' % (i, i))
        elif k == 1:
            out.append('    total += sprintf(buf, "%%f", x * %d.5);' % i)
        else:
            out.append('    total += sprintf(buf, "%%d %%f %%d", a, x + %d.25, total);' % i)
    out.append('}')
    return out


def dense(n):
    return ['/* a dense switch of %d cases */' % n, 'int f(int a)\n{\n    switch (a) {'] + \
        ['    case %d: return %d;' % (i, 7 * i + 1) for i in range(n)] + ['    }\n    return 0;\n}']


def nest(n):
    return ['/* %d levels of a macro argument */' % n, '#define F(x) x', 'int v ='] + ['F('] * n + ['1'] + \
        [')'] * n + [';']


SERIES = {'funcs': funcs, 'switch': switch, 'stmts': stmts, 'globals': globals_, 'incr': incr,
          'switchrand': switchrand, 'members': members, 'subexpr': subexpr, 'strings': strings, 'array': array,
          'chain': chain, 'selfchain': selfchain, 'selfstore': selfstore, 'ptrtable': ptrtable, 'calls': calls, 'dcalls': dcalls, 'extremes': extremes, 'sprintf': sprintf, 'dense': dense, 'nest': nest,
          'stmtswitch': stmtswitch}

if __name__ == '__main__':
    print('\n'.join(SERIES[sys.argv[1]](int(sys.argv[2]))))
