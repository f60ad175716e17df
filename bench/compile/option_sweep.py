#!/usr/bin/env python3
"""The program suite under every option set of the optional optimizer families.

The option sets are the back-end options (ORVEL_OPTS) that the lit tests give
the loop optimizer (-Phopt), the nest and array data flow (-Paflow,
-Pip_aflow), the parallelizer (-Ppar, -Ppsim) and the allocator's options of
the low-level optimizer (-Plopt, those naming alloc, gra, spill or
divide_var), read from the tests themselves: options that only dump, time or
report are dropped, -Pback,no_retry is added (the retry supervisor would
recompile a failing function without optimization and hide the fault), and
the sets left alike are run once.  Each set runs tests/sim/run_programs.py
over the programs at the configurations given (by default kxb-big-O0 and
kxb-big-O1, both levels); an internal error, a failing build or a wrong
output is one FAIL line of the report.  The sets that parallelize link the
parallel regions' run time for their number of processors.

Prints per set the passes and failures and ends with the figures: option sets
x programs x configurations, and the failures by phase.  Run by hand, it is
no test: the whole sweep compiles some 85,000 units (275 sets, 155 programs,
two levels).  --every=N takes every N-th program and --sets=A-B a range of
the sets, for a slice.

usage: option_sweep.py BUILD WORK [--configs a,b] [--every N] [--sets A-B]
                       [--jobs N] [--list]
"""
import argparse
import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FAMILY = re.compile(r'-P(hopt|aflow|ip_aflow|par|psim),|-Plopt,\w*(alloc|gra|spill|divide_var)\w*')
QUIET = re.compile(r'^-P\w+,(\w*dump\w*|\w*diag\w*|optimization_message|use_timer|print\w*|stat|trace\w*|'
                   r'verbose|message\w*)(=.*)?$')


def option_sets():
    """The distinct option sets of the families' lit tests, in a fixed order."""
    sets = set()
    for path in sorted(glob.glob(os.path.join(ROOT, 'tests', '**', '*.test'), recursive=True)):
        with open(path, errors='replace') as f:
            text = f.read()
        for m in re.finditer(r'ORVEL_OPTS="([^"]*)"(.*)', text):
            options = m.group(1)
            if not FAMILY.search(options) or '%' in options or '$' in options:
                continue
            # A set that its test expects to be refused is no set to compile with.
            if re.match(r'\s*not\s', m.group(2)):
                continue
            kept = [o for o in options.split() if not QUIET.match(o)]
            if '-Pback,no_retry' not in kept:
                kept.insert(0, '-Pback,no_retry')
            sets.add(' '.join(kept))
    return sorted(sets)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('work')
    ap.add_argument('--configs', default='kxb-big-O0,kxb-big-O1')
    ap.add_argument('--every', type=int, default=1)
    ap.add_argument('--sets', default='')
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--list', action='store_true', help='print the option sets and stop')
    args = ap.parse_args()
    sets = option_sets()
    if args.list:
        for k, s in enumerate(sets):
            print('%d %s' % (k, s))
        return 0
    first, last = 0, len(sets) - 1
    if args.sets:
        a, _, b = args.sets.partition('-')
        first, last = int(a), int(b or a)
    programs_dir = os.path.join(ROOT, 'tests', 'sim', 'programs')
    programs = sorted(f[:-2] for f in os.listdir(programs_dir) if f.endswith('.c') and f != 'out.c')
    programs = programs[::max(1, args.every)]
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, KX_SIM_CACHE=os.environ.get('KX_SIM_CACHE', os.path.join(work, 'cache')))

    def psim(options):
        """The parallel regions' run time for the set's number of processors."""
        m = re.search(r'-Ppar,proc_num=(\d+)', options)
        procs = m.group(1) if m else '1'
        path = os.path.join(work, 'psim%s.obj' % procs)
        if not os.path.exists(path):
            subprocess.run([os.path.join(build, 'bin', 'asmkx'), os.path.join(ROOT, 'tests', 'sim', 'psim', 'psim.src'),
                            '-nologo', '-cpu=kxb', '-define=PROCS=' + procs, '-object=' + path], check=True,
                           stdout=subprocess.DEVNULL)
        return path
    failures = {}
    configs = [c for c in args.configs.split(',') if c]
    runs = 0
    for k in range(first, min(last, len(sets) - 1) + 1):
        options = sets[k]
        env['ORVEL_OPTS'] = options
        cmd = [sys.executable, os.path.join(ROOT, 'tests', 'sim', 'run_programs.py'),
               '--kxbin=' + os.path.join(build, 'bin'), '--kxsim=' + os.path.join(build, 'testbin', 'kxsim'),
               '--runtime=' + os.path.join(ROOT, 'runtime'), '--programs=' + programs_dir,
               '--configs=' + ','.join(configs), '--work=' + os.path.join(work, 'set%d' % k),
               '--jobs=%d' % args.jobs] + programs
        if '-Ppsim,exec=TRUE' in options:
            cmd.append('--link-option=' + psim(options))
        run = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = run.stdout.decode(errors='replace')
        bad = [line for line in out.splitlines() if line.startswith('FAIL')]
        # A run that ends badly without naming a program (an unknown
        # configuration, a harness that stops) has passed nothing.
        if run.returncode != 0 and not bad:
            bad = ['FAIL  (run) - harness: ' + ' | '.join(out.splitlines()[-3:])]
        runs += len(programs) * len(configs)
        print('set %d: %d of %d failed: %s' % (k, len(bad), len(programs) * len(configs), options), flush=True)
        for line in bad:
            print('    ' + line[:400], flush=True)
            phase = line.split()[3].rstrip(':') if len(line.split()) > 3 else '?'
            failures[phase] = failures.get(phase, 0) + 1
    count = min(last, len(sets) - 1) - first + 1
    print('%d option sets x %d programs x %d configurations = %d builds: %d failed (%s)' %
          (count, len(programs), len(configs), runs, sum(failures.values()),
           ', '.join('%s %d' % kv for kv in sorted(failures.items())) or 'none'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
