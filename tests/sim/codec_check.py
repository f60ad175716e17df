#!/usr/bin/env python3
"""Links programs that run_programs.py --object has built once more, with the
linker's codec check (-investigate=OPT_SETUP=172), and counts its verdicts per
program and configuration: every instruction of the linked code must encode
back to its own bytes.  Prints one line per case, "<program> <config> OK=n
NG=n SKIP=n", then the dump of each instruction that came back different, and
ends with status 1 when any case has an NG, no OK or a failing link."""
import argparse
import os
import re
import subprocess
import sys

ID = re.compile(r'^   ID:\d{4} \*\*\*\* Code Offset : [0-9a-f]{8}   \[(.*)\] $')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--configs', required=True)
    ap.add_argument('programs', nargs='+')
    a = ap.parse_args()
    bad = False
    for prog in a.programs:
        for cfg in a.configs.split(','):
            model, order = cfg.split('-')[:2]
            d = os.path.join(a.work, prog, cfg)
            lib = os.path.join(a.work, 'lib-%s-%s' % (model, order))
            argv = [os.path.join(a.kxbin, 'ravbind'), '-nologo'] + \
                [os.path.join(lib, o) for o in ('stc.obj', 'io.obj', 'out.obj')] + \
                ['p.obj', '-library=' + os.path.join(lib, 'c.lib'), '-form=absolute',
                 '-start=P,C,D,R,B/1000,S/100000', '-entry=_start', '-output=check.abs', '-optimize',
                 '-investigate=OPT_SETUP=172']
            p = subprocess.run(argv, cwd=d, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            lines = p.stdout.decode('latin-1').split('\n')
            counts = {'...OK....': 0, '...NG...!!!???': 0, '...SKIP....': 0}
            wrong = []
            for k, line in enumerate(lines):
                m = ID.match(line)
                if not m:
                    continue
                counts[m.group(1)] = counts.get(m.group(1), 0) + 1
                if m.group(1) not in ('...OK....', '...SKIP....'):
                    wrong.append('\n'.join(lines[k:k + 4]))
            print('%s %s OK=%d NG=%d SKIP=%d status=%d' % (prog, cfg, counts['...OK....'], counts['...NG...!!!???'],
                                                           counts['...SKIP....'], p.returncode))
            for w in wrong[:5]:
                print(w)
            if p.returncode != 0 or wrong or counts['...OK....'] == 0:
                bad = True
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
