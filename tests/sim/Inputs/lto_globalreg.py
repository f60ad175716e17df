#!/usr/bin/env python3
"""Programs of several units, some of which bind variables to registers with
#pragma global_register, linked with the link-time optimizer's register pass
and run on the simulator against the host's build.

Each case draws the claimed registers (one to three of R8-R14), one to three
units, which of them bind the registers (at least one; the others use every
preserved register for values of their own and save them), the order of the
units on the link line, and layered functions: leaves, and functions that
keep many values live across their calls, so that their saves and the
renaming have registers to move.  The claiming units read and write the
bound variables between the calls.  main prints every result and the bound
variables through out.h; the host's build, for which the pragma means
nothing, prints the same.

    lto_globalreg.py --kxbin=B --kxsim=S --lib=W --work=D --seed=N --cases=K
                     [--configs=kxb-big,...] [--link-option=...]

W is a work folder of run_programs.py (its lib-<model>-<order> folders).
One line per case and configuration: PASS, or FAIL with the phase; then the
number of cases and of the functions the pass renamed.  Exit status 1 when
a case fails.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys

PRESERVED = list(range(8, 15))


def run(argv, cwd, env=None):
    p = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode, p.stdout.decode('latin-1')


class Case:
    def __init__(self, rng):
        self.rng = rng
        k = rng.randrange(1, 4)
        # the pass hands out R8 first (R14 on the KXM models): both ends
        self.claimed = sorted(rng.sample(PRESERVED, k))
        self.units = rng.randrange(1, 4)
        claiming = [u for u in range(self.units) if rng.random() < 0.6]
        if not claiming:
            claiming = [rng.randrange(self.units)]
        self.claiming = set(claiming)
        self.order = list(range(self.units))
        rng.shuffle(self.order)
        # A unit that does not bind the registers holds values of its own in
        # them: code that reads a bound variable must not run below it, so
        # its functions call only functions of such units, and main, which
        # sets and prints the variables, is a binding unit's.
        self.main_unit = rng.choice(sorted(self.claiming))
        self.functions = []  # (name, unit, level, arity)
        levels = rng.randrange(2, 5)
        for level in range(levels):
            for i in range(rng.randrange(1, 4)):
                name = 'f%d_%d' % (level, i)
                self.functions.append((name, rng.randrange(self.units), level, rng.randrange(1, 4)))

    def gname(self, r):
        return 'g%d' % r

    def expr(self, values, unit):
        rng = self.rng
        a = rng.choice(values)
        r = rng.randrange(5)
        if r == 0:
            return '(%s + %du)' % (a, rng.randrange(1, 200))
        if r == 1:
            return '(%s ^ %s)' % (a, rng.choice(values))
        if r == 2:
            return '(%s * %du)' % (a, rng.randrange(2, 9))
        if r == 3 and unit in self.claiming:
            return '(%s + (unsigned)%s)' % (a, self.gname(rng.choice(self.claimed)))
        return a

    def body(self, name, unit, level, arity):
        rng = self.rng
        params = ['p%d' % i for i in range(arity)]
        lines = ['unsigned %s(%s)' % (name, ', '.join('unsigned ' + p for p in params)), '{']
        callees = [f for f in self.functions
                   if f[2] < level and (unit in self.claiming or f[1] not in self.claiming)]
        live = rng.randrange(2, 9) if callees else rng.randrange(1, 4)
        values = list(params)
        for i in range(live):
            v = 'v%d' % i
            lines.append('    unsigned %s = %s;' % (v, self.expr(values, unit)))
            values.append(v)
        for _ in range(rng.randrange(1, 4) if callees else 0):
            c = rng.choice(callees)
            args = ', '.join(self.expr(values, unit) for _ in range(c[3]))
            target = rng.choice(values[arity:] or values)
            lines.append('    %s += %s(%s);' % (target, c[0], args))
            if unit in self.claiming and rng.random() < 0.5:
                g = self.gname(rng.choice(self.claimed))
                lines.append('    %s = %s + (int)(%s & 7u);' % (g, g, rng.choice(values)))
        lines.append('    return %s;' % ' + '.join(values))
        lines.append('}')
        return lines

    def sources(self):
        rng = self.rng
        first = min(self.claiming)
        units = []
        for u in range(self.units):
            out = ['#include "out.h"']
            if u in self.claiming:
                out.append('#pragma global_register(%s)' %
                           ','.join('%s=R%d' % (self.gname(r), r) for r in self.claimed))
                for r in self.claimed:
                    out.append('%sint %s;' % ('' if u == first else 'extern ', self.gname(r)))
            for f in self.functions:
                out.append('unsigned %s(%s);' % (f[0], ', '.join(['unsigned'] * f[3])))
            for f in self.functions:
                if f[1] == u:
                    out += self.body(*f)
            if u == self.main_unit:
                out.append('int main(void)')
                out.append('{')
                if u in self.claiming:
                    for r in self.claimed:
                        out.append('    %s = %d;' % (self.gname(r), rng.randrange(1, 100)))
                top = [f for f in self.functions if f[2] == max(g[2] for g in self.functions)]
                for i in range(rng.randrange(2, 5)):
                    f = rng.choice(top + self.functions)
                    args = ', '.join('%du' % rng.randrange(1, 1000) for _ in range(f[3]))
                    out.append('    put_hex(%s(%s));' % (f[0], args))
                if u in self.claiming:
                    for r in self.claimed:
                        out.append('    put_hex((unsigned)%s);' % self.gname(r))
                out.append('    return 0;')
                out.append('}')
            units.append('\n'.join(out) + '\n')
        return units


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxsim', required=True)
    ap.add_argument('--lib', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--cases', type=int, default=10)
    ap.add_argument('--configs', default='kxb-big,kxb-little,kxmfpu-big')
    ap.add_argument('--link-option', action='append', default=[])
    a = ap.parse_args()
    programs = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'programs')
    env = dict(os.environ, KXC_LIB=a.kxbin, ORVEL_OPTS='-Pback,no_retry')
    link_options = a.link_option or ['-optimize=register']
    failed = renamed = 0
    for n in range(a.cases):
        seed = a.seed * 100000 + n
        case = Case(random.Random(seed))
        d = os.path.join(a.work, 'case%d' % seed)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(os.path.join(d, 'tmp'))
        names = ['u%d.c' % u for u in range(case.units)]
        for name, text in zip(names, case.sources()):
            with open(os.path.join(d, name), 'w') as f:
                f.write(text)
        rc, out = run(['cc', '-std=c89', '-w', '-I' + programs, '-o', 'host'] + names +
                      [os.path.join(programs, 'out.c')], d)
        if rc != 0:
            sys.exit('case %d: the host cannot build it: %s' % (seed, out))
        rc, host = run(['./host'], d)
        host += 'status %d\n' % rc
        for config in a.configs.split(','):
            model, order = config.split('-')
            lib = os.path.join(a.lib, 'lib-%s-%s' % (model, order))
            c = os.path.join(d, config)
            os.makedirs(c)
            e = dict(env, KXC_TMP=os.path.join(d, 'tmp'))
            phase = None
            for u in range(case.units):
                rc, out = run([os.path.join(a.kxbin, 'kxc'), '-nologo', '-cpu=' + model, '-endian=' + order,
                               '-strict_ansi', '-optimize=1', '-goptimize', '-code=machinecode',
                               '-include=' + programs, '-objectfile=u%d.obj' % u, os.path.join(d, names[u])], c, e)
                if rc != 0:
                    phase = 'kxc: ' + out.strip().split('\n')[-1]
                    break
            if not phase:
                objects = ['u%d.obj' % u for u in case.order]
                rc, out = run([os.path.join(a.kxbin, 'ravbind'), '-nologo'] +
                              [os.path.join(lib, o) for o in ('stc.obj', 'io.obj', 'out.obj')] + objects +
                              ['-library=' + os.path.join(lib, 'c.lib'), '-form=absolute',
                               '-start=P,C,D,R,B/1000,S/100000', '-entry=_start', '-output=p.abs',
                               '-investigate=OPT_REGISTER=81'] + link_options, c, e)
                renamed += len(re.findall(r'REGSITER CHANGE', out))
                if rc != 0 or re.search(r'L[0-9]{4} \((E|F|-)\)', out):
                    phase = 'ravbind: ' + (re.findall(r'L[0-9]{4} .*', out) or ['status %d' % rc])[0]
            if not phase:
                rc, sim = run([a.kxsim, '-cpu=' + model, 'p.abs'], c)
                sim += 'status %d\n' % rc
                if sim != host:
                    phase = 'output'
            if phase:
                failed += 1
                print('FAIL  case%d %s %s' % (seed, config, phase))
            else:
                print('PASS  case%d %s' % (seed, config))
                shutil.rmtree(c)
    print('%d cases, %d failed, %d registers renamed' % (a.cases, failed, renamed))
    sys.exit(1 if failed else 0)


main()
