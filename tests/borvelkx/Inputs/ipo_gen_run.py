"""What the generators of interprocedural programs share: their command line
(--kxbin, --kxtestbin, --work, --seed, --programs and their own options), the
C library that tests/borvelkx/Inputs/ipo-run.sh links, and the program's files
written and built by the host's compiler with the output it expects."""
import argparse
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(os.path.dirname(HERE))
ROOT = os.path.dirname(TESTS)


def command_line(configs, more=None):
    """The parsed options with absolute folders, the generator's random
    source and the work folder, where the C library of the configurations
    (kxb-<order>-O1) is made as run_programs.py leaves it."""
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxtestbin', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--programs', type=int, default=6)
    if more:
        more(ap)
    args = ap.parse_args()
    args.kxbin = os.path.abspath(args.kxbin)
    args.kxtestbin = os.path.abspath(args.kxtestbin)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(TESTS, 'sim', 'run_programs.py'), '--kxbin=' + args.kxbin,
                    '--kxsim=' + os.path.join(args.kxtestbin, 'kxsim'), '--runtime=' + os.path.join(ROOT, 'runtime'),
                    '--programs=' + os.path.join(TESTS, 'sim', 'programs'), '--work=' + os.path.join(work, 'w'),
                    '--exceptions=' + os.path.join(TESTS, 'sim', 'programs', 'exceptions.txt'),
                    '--configs=' + configs, 'hello'], check=True, stdout=subprocess.DEVNULL)
    return args, random.Random(args.seed), work


def host_program(d, units):
    """Writes the units ({file name: text}) into d and builds them with the
    host's compiler: the files, whether the build succeeded, and the output
    the simulator's run must give."""
    os.makedirs(d, exist_ok=True)
    files = []
    for name, text in sorted(units.items()):
        path = os.path.join(d, name)
        with open(path, 'w') as f:
            f.write(text)
        files.append(path)
    host = subprocess.run(['cc', '-std=c89', '-w', '-o', os.path.join(d, 'host')] + files)
    want = subprocess.run([os.path.join(d, 'host')], stdout=subprocess.PIPE).stdout.decode() + 'status 0\n'
    return files, host.returncode == 0, want


def ipo_run(args, work, order, name, files, back, link=None):
    """The output of the interprocedural run of the files on the simulator."""
    env = dict(os.environ, IPO_BACK=back)
    if link:
        env['IPO_LINK'] = link
    run = subprocess.run(['sh', os.path.join(HERE, 'ipo-run.sh'), args.kxbin, args.kxtestbin,
                          os.path.join(TESTS, 'sim'), work, order, name] + files,
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return run.stdout.decode(errors='replace')
