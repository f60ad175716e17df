"""Procedures that store and read elements of the arrays of a common area,
generated, under the interprocedural run with array values propagated.

Each program has one common area (a structure defined without initializer,
so of the common storage class) of several members: one-dimensional arrays
of char, short, int, unsigned, float and double elements, two-dimensional
arrays and scalars.  Its procedures store and read elements by constant and
by variable indices, through pointers to elements and in loops, and call
one another, passing elements too;
main sets elements, calls the procedures and prints what they return and,
last, every element of the area.  The procedures are in main's unit or, some of
them, in a unit of their own that declares the area external.

Every program is built with the host's compiler and through the
interprocedural run (tests/borvelkx/Inputs/ipo-run.sh) with
-Pip_dflow,propagate_array=TRUE, big-endian or little-endian, with and
without back,reuse_mil, run on the simulator, and the outputs compared.
Prints a line per run (PASS or FAIL, with the number of elements that
became variables of their own and the number of their values known on
entry of a procedure), then the counts.

usage: ppa_common_gen.py --kxbin DIR --kxtestbin DIR --work DIR
                         [--seed N] [--programs N]
"""
import glob
import os
import re
import sys

import ipo_gen_run

TYPES = ['char', 'unsigned char', 'short', 'unsigned short', 'int', 'unsigned', 'float', 'double']
BACK = '-Pip_dflow,propagate_array=TRUE -Pip_dflow,ip_object=1 -Pip_dflow,gs_dump=2'


class Member:
    def __init__(self, name, t, dims):
        self.name, self.t, self.dims = name, t, dims

    def decl(self):
        return '  %s %s%s;\n' % (self.t, self.name, ''.join('[%d]' % d for d in self.dims))


def program(rng):
    """The units of one program: {file name: text}."""
    members = []
    for n in range(rng.randint(2, 5)):
        shape = rng.random()
        dims = [] if shape < 0.25 else [rng.randint(2, 6)] if shape < 0.8 else [rng.randint(2, 3), rng.randint(2, 4)]
        members.append(Member('m%d' % n, rng.choice(TYPES), dims))
    arrays = [m for m in members if m.dims]
    if not arrays:
        members.append(Member('m%d' % len(members), 'int', [4]))
        arrays = members[-1:]
    scalars = [m for m in members if not m.dims]
    nprocs = rng.randint(2, 5)
    split = rng.random() < 0.3

    def const_elem(m):
        return 'g.%s%s' % (m.name, ''.join('[%d]' % rng.randrange(d) for d in m.dims))

    def var_elem(m):
        return 'g.%s%s' % (m.name, ''.join('[(unsigned)(p + %d) %% %du]' % (rng.randint(0, 5), d) for d in m.dims))

    def lvalue():
        m = rng.choice(members)
        if not m.dims:
            return m, 'g.%s' % m.name
        return m, (var_elem(m) if rng.random() < 0.25 else const_elem(m))

    def value(m, r='r', p='p'):
        x = rng.choice([r, p, '%d' % rng.randint(0, 40), '%s + %d' % (r, rng.randint(1, 9))])
        return '(%s)(%s)' % (m.t, x) if m.t != 'unsigned' else x

    def read():
        m = rng.choice(arrays)
        e = const_elem(m) if rng.random() < 0.7 else var_elem(m)
        return '(unsigned)(int)%s' % e

    def body(k, last):
        out = ['  unsigned r = %d;\n' % rng.randint(0, 9)]
        for _ in range(rng.randint(2, 6)):
            c = rng.random()
            if c < 0.35:
                m, lv = lvalue()
                out.append('  %s = %s;\n' % (lv, value(m)))
            elif c < 0.6:
                out.append('  r = (r * 3u + %s) & 0xffffu;\n' % read())
            elif c < 0.7:
                m = rng.choice(arrays)
                out.append('  { %s *q = &%s; *q = %s; }\n' % (m.t, const_elem(m), value(m)))
            elif c < 0.75 and scalars:
                m = rng.choice(scalars)
                out.append('  g.%s = (%s)(%s + %du);\n' % (m.name, m.t, read(), rng.randint(0, 3)))
            elif c < 0.8:
                m = rng.choice(arrays)
                out.append('  if (%s == %d) r += 5u; else r ^= 1u;\n' % (const_elem(m), rng.randint(0, 12)))
            elif c < 0.85:
                m = rng.choice(arrays)
                e = const_elem(m)
                out.append('  { int k; for (k = 0; k < %d; ++k) %s = (%s)(%s + k); }\n' % (rng.randint(1, 4), e, m.t, e))
            elif k < last:
                j = rng.randint(k + 1, last)
                arg = rng.choice(['p', 'p + 1', '%d' % rng.randint(0, 7), '(int)r & 7', '(int)%s & 7' % const_elem(rng.choice(arrays))])
                out.append('  r += f%d(%s);\n' % (j, arg))
        out.append('  return r & 0xffffu;\n')
        return out

    struct = 'struct area {\n' + ''.join(m.decl() for m in members) + '};\n'
    protos = ''.join('unsigned f%d(int p);\n' % k for k in range(nprocs))
    procs = {k: 'unsigned f%d(int p)\n{\n%s}\n' % (k, ''.join(body(k, nprocs - 1))) for k in range(nprocs)}
    own = [k for k in range(nprocs) if not split or k % 2 == 0]
    main = ['int main(void)\n{\n  int i0, i1;\n']
    for _ in range(rng.randint(1, 4)):
        m, lv = lvalue()
        main.append('  %s = %s;\n' % (lv.replace('p +', '2 +'), value(m, '3', '2')))
    for _ in range(rng.randint(2, 5)):
        main.append('  printf("%%u\\n", f%d(%d));\n' % (rng.randrange(nprocs), rng.randint(0, 7)))
        if rng.random() < 0.4:
            m, lv = lvalue()
            main.append('  %s = %s;\n' % (lv.replace('p +', '1 +'), value(m, '4', '1')))
    for m in members:
        subs = ''.join('[i%d]' % k for k in range(len(m.dims)))
        loops = ''.join('for (i%d = 0; i%d < %d; ++i%d) ' % (k, k, d, k) for k, d in enumerate(m.dims))
        fmt, cast = ('%u ', 'unsigned') if m.t == 'unsigned' else ('%d ', 'int')
        main.append('  %sprintf("%s", (%s)g.%s%s);\n' % (loops, fmt, cast, m.name, subs))
    main.append('  printf("\\n");\n  return 0;\n}\n')
    units = {'main.c': '#include <stdio.h>\n' + struct + 'struct area g;\n' + protos +
             ''.join(procs[k] for k in own) + ''.join(main)}
    if split:
        units['f.c'] = struct + 'extern struct area g;\n' + protos + ''.join(
            procs[k] for k in range(nprocs) if k not in own)
    return units


def counts(d):
    """The elements that became variables of their own (the area's pieces
    named across procedures) and their values known on entry."""
    pieces = values = 0
    path = os.path.join(d, 'IPD.IP_OBJECT')
    if os.path.exists(path):
        text = open(path, errors='replace').read()
        pieces = len(re.findall(r'Name: \[g\.g\].*\n.*Scope PROGRAM', text))
    for f in glob.glob(os.path.join(d, 'IPD_GS.*')):
        text = open(f, errors='replace').read()
        values += len(re.findall(r'^  Value: g\.g == CONST', text.split('in IPD_PPT_For_Function')[0], re.M))
    return pieces, values


def main():
    args, rng, work = ipo_gen_run.command_line('kxb-big-O1,kxb-little-O1')
    passed = failed = pieces = values = 0
    for n in range(args.programs):
        d = os.path.join(work, 'p%d' % n)
        files, built, want = ipo_gen_run.host_program(d, program(rng))
        # main's unit first: the run's record is its
        files.sort(key=lambda f: not f.endswith('main.c'))
        for order, reuse in (('big', ''), ('little', ' -Pback,reuse_mil=TRUE')):
            name = 'p%d-%s%s' % (n, order, '-reuse' if reuse else '')
            got = ipo_gen_run.ipo_run(args, work, order, name, files, BACK + reuse)
            p, v = counts(os.path.join(work, 'ipo-%s-%s' % (name, order)))
            pieces += p
            values += v
            if built and got == want:
                passed += 1
                print('PASS  %s %d elements, %d values' % (name, p, v))
            else:
                failed += 1
                print('FAIL  %s (%s): %s' % (name, d, got.strip().splitlines()[-3:] if got.strip() else 'no output'))
    print('%d passed, %d failed, %d elements, %d values' % (passed, failed, pieces, values))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
