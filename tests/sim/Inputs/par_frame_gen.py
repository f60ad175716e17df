"""Parallel loops over what the serial function's frame holds, generated.

Each generated program has a few functions whose parallel loop reads the
function's parameters and locals (char, short, int, unsigned, long, float,
double, a pointer to a global array) and writes or sums elements of global
arrays, called with several trip counts.  Such a loop reaches the frame's
variables through the copies the parallelizer makes of them in the parallel
function (a COMRE slot's local copy, a static of the serial function), and
extra live values (the run-time processor count) press those copies out of
registers into the parallel function's frame.

Every program is built with the host's compiler and with the toolchain under
each option set, run on the simulator with the parallel runtime (and the
COMRT and COMRE areas), and the outputs compared (run_programs.py).  Prints
run_programs.py's lines and a count of the passes and failures.

usage: par_frame_gen.py --kxbin DIR --kxsim FILE --runtime DIR --work DIR
                        [--seed N] [--programs N] [--sets a,b,...] [--jobs N]
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.dirname(HERE)

BASE = '-Pback,no_retry -Ppar,exec=TRUE -Ppsim,exec=TRUE -Ppar,reduction=TRUE -Ppar,private_scalar=TRUE'
# name: (options, processors of the runtime, whether the areas are linked)
SETS = {
    'comre-dynamic-8': (BASE + ' -Ppar,comre=TRUE -Ppar,dynamic_proc_num=TRUE -Ppar,proc_num=8', 8, True),
    'comre-dynamic-4': (BASE + ' -Ppar,comre=TRUE -Ppar,dynamic_proc_num=TRUE -Ppar,proc_num=8', 4, True),
    'comrt-comre-4': (BASE + ' -Ppar,comrt=TRUE -Ppar,comre=TRUE -Ppar,proc_num=4', 4, True),
    'frame-dynamic-4': (BASE + ' -Ppar,dynamic_proc_num=TRUE -Ppar,proc_num=4', 4, False),
    'frame-1': (BASE + ' -Ppar,proc_num=1', 1, False),
}

TYPES = ['char', 'short', 'int', 'unsigned', 'long', 'float', 'double']


def value_of(rng, t):
    if t in ('float', 'double'):
        return rng.choice(['1.5', '-2.25', '3.0', '0.5'])
    if t == 'char':
        return str(rng.randint(-9, 9))
    if t == 'unsigned':
        return str(rng.randint(0, 40))
    return str(rng.randint(-40, 40))


def function(rng, name):
    """A function of parameters and locals that its parallel loop reads."""
    count = rng.randint(2, 6)
    params = [(rng.choice(TYPES), 'p%d' % k) for k in range(count)]
    locals_ = [(rng.choice(TYPES), 'l%d' % k) for k in range(rng.randint(0, 2))]
    pointer = rng.random() < 0.4
    head = ', '.join('%s %s' % p for p in params) + ', int n' + (', int *q' if pointer else '')
    lines = ['int %s(%s)' % (name, head), '{', '    int i;']
    for t, v in locals_:
        lines.append('    %s %s;' % (t, v))
    for t, v in locals_:
        # a floating value never goes to an unsigned (a negative one has no
        # such value), nor an unsigned one to a floating type
        fits = [(pt, pv) for pt, pv in params
                if not (t == 'unsigned' and pt in ('float', 'double')) and not (pt == 'unsigned' and t in ('float', 'double'))]
        src = rng.choice(fits)[1] if fits else value_of(rng, t)
        lines.append('    %s = (%s)(%s + %s);' % (v, t, src, value_of(rng, 'int')))
    names = [v for _, v in params + locals_]
    floating = {v for t, v in params + locals_ if t in ('float', 'double')}
    use = rng.sample(names, min(len(names), rng.randint(2, 4)))
    terms = ' + '.join('(int)%s' % v if v in floating else v for v in use)
    shape = rng.choice(['store', 'sum', 'both'])
    target = 'q' if pointer else 'ga'
    if shape in ('store', 'both'):
        lines.append('    for (i = 0; i < n; i++)')
        lines.append('        %s[i] = gb[i] * (%s) + i;' % (target, terms))
    if shape in ('sum', 'both'):
        lines.append('    gs = 0;')
        lines.append('    for (i = 0; i < n; i++)')
        lines.append('        gs += gb[i] + (%s);' % terms)
    lines.append('    return %s[n > 0 ? n - 1 : 0] + gs;' % target)
    lines.append('}')
    call_args = [value_of(rng, t) for t, _ in params]
    return '\n'.join(lines), call_args, pointer


def program(rng, count):
    parts = ['#include "out.h"', 'int ga[200], gb[200], gc[200];', 'int gs;', '']
    calls = []
    for k in range(count):
        name = 'f%d' % k
        text, args, pointer = function(rng, name)
        parts.append(text)
        parts.append('')
        for n in rng.sample([0, 1, 3, 7, 8, 9, 31, 100, 199], 3):
            extra = ', gc' if pointer else ''
            calls.append('    put_hex((unsigned int)%s(%s, %d%s));' % (name, ', '.join(args), n, extra))
    parts.append('int main(void)')
    parts.append('{')
    parts.append('    int i;')
    parts.append('    for (i = 0; i < 200; i++) gb[i] = (i * 7) % 23 - 11;')
    parts += calls
    parts.append('    for (i = 0; i < 200; i++) put_hex((unsigned int)(ga[i] ^ gc[i]));')
    parts.append('    return 0;')
    parts.append('}')
    return '\n'.join(parts) + '\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxsim', required=True)
    ap.add_argument('--runtime', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--programs', type=int, default=4)
    ap.add_argument('--sets', default=','.join(SETS))
    ap.add_argument('--jobs', type=int, default=2)
    args = ap.parse_args()
    work = os.path.abspath(args.work)
    programs = os.path.join(work, 'programs')
    os.makedirs(programs, exist_ok=True)
    for f in ('out.h', 'out.c'):
        shutil.copy(os.path.join(SIM, 'programs', f), programs)
    rng = random.Random(args.seed)
    names = []
    for k in range(args.programs):
        name = 'frame%d' % k
        with open(os.path.join(programs, name + '.c'), 'w') as f:
            f.write(program(rng, rng.randint(2, 4)))
        names.append(name)
    asm = os.path.join(args.kxbin, 'asmkx')
    psim = os.path.join(SIM, 'psim')
    passed = failed = 0
    for set_name in args.sets.split(','):
        options, procs, areas = SETS[set_name]
        runtime = os.path.join(work, 'psim%d.obj' % procs)
        if not os.path.exists(runtime):
            subprocess.run([asm, os.path.join(psim, 'psim.src'), '-nologo', '-cpu=kxb', '-define=PROCS=%d' % procs,
                            '-object=' + runtime], check=True, stdout=subprocess.DEVNULL)
        links = ['--link-option=' + runtime]
        if areas:
            com = os.path.join(work, 'comarea.obj')
            if not os.path.exists(com):
                subprocess.run([asm, os.path.join(psim, 'comarea.src'), '-nologo', '-cpu=kxb', '-object=' + com],
                               check=True, stdout=subprocess.DEVNULL)
            links.append('--link-option=' + com)
        env = dict(os.environ, ORVEL_OPTS=options)
        out = subprocess.run([sys.executable, os.path.join(SIM, 'run_programs.py'), '--kxbin=' + args.kxbin,
                              '--kxsim=' + args.kxsim, '--runtime=' + args.runtime, '--programs=' + programs,
                              '--configs=kxb-big-O1', '--work=' + os.path.join(work, set_name),
                              '--jobs=%d' % args.jobs] + links + names,
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode(errors='replace')
        for line in out.splitlines():
            if re.match(r'(PASS|FAIL)\s', line):
                print('%s %s' % (set_name, line), flush=True)
                if line.startswith('PASS'):
                    passed += 1
                else:
                    failed += 1
        forks = 0
        for name in names:
            src = os.path.join(work, set_name, name, 'kxb-big-O1', 'p.src')
            if os.path.exists(src):
                forks += open(src, errors='replace').read().count('_psim_fork')
        print('%s: %d forks' % (set_name, forks), flush=True)
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
