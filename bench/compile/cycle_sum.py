#!/usr/bin/env python3
"""Sums the simulated cycles of the program suite's linked modules.

Runs every <program>/<config>/p.abs that tests/sim/run_programs.py left in
its work folder (run it with --work) on kxsim -cycles and prints, per
configuration, the number of programs and the sums of the executed
instructions and cycles, then one line per program with --each:

    bench/compile/cycle_sum.py build/testbin/kxsim WORK [--each]

Two work folders made by the same program set with and without a pass give
the pass's cycle figures (the scheduling passes are judged by them, since
hidden latency does not show in an instruction count).
"""
import os
import re
import subprocess
import sys
import tempfile

LINE = re.compile(rb'kxsim: (\d+) instructions, (\d+) cycles')


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    each = '--each' in sys.argv
    if len(args) != 2:
        sys.exit(__doc__)
    sim, work = args
    totals = {}
    rows = []
    for prog in sorted(os.listdir(work)):
        pdir = os.path.join(work, prog)
        if not os.path.isdir(pdir):
            continue
        for cfg in sorted(os.listdir(pdir)):
            module = os.path.join(pdir, cfg, 'p.abs')
            if not os.path.exists(module):
                continue
            model = cfg.split('-')[0]
            with tempfile.TemporaryDirectory() as run:
                p = subprocess.run([sim, '-cpu=' + model, '-cycles', module], cwd=run, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
            m = LINE.search(p.stderr)
            if not m:
                continue
            n, c = int(m.group(1)), int(m.group(2))
            t = totals.setdefault(cfg, [0, 0, 0])
            t[0] += 1
            t[1] += n
            t[2] += c
            rows.append((prog, cfg, n, c))
    for cfg in sorted(totals):
        t = totals[cfg]
        print('%s programs=%d instructions=%d cycles=%d' % (cfg, t[0], t[1], t[2]))
    if each:
        for prog, cfg, n, c in rows:
            print('%s %s %d %d' % (prog, cfg, n, c))


if __name__ == '__main__':
    main()
