#!/usr/bin/env python3
"""Compares the toolchain with the host's compiler on random programs.

For every seed, csmith writes a C program (fixed options that keep it within
what the toolchain handles: no long long, no floating point, no packed
structures, no unions, no bit-fields, no pointers (the front end takes only
constant initializers of local arrays, as C89 says, and csmith's arrays of
pointers to locals are not), small sizes; --csmith-options changes them).  The
program is built by the host's compiler (gcc -std=c89) and run, and for every
configuration compiled by kxc, assembled, linked and run on kxsim with a step
limit, exactly as run_programs.py does for the programs of programs/ (with
--object kxc writes the object itself, with the full optimization
information, and each --link-option goes to every link: --object
--link-option=-optimize checks the link-time optimizer).  Both
builds use csmith/csmith.h, this runner's own platform header: the program's
checksum line is written by put_hex (out.h), through the host's C library on
the host and through the library kxstdgen builds on the simulator (out.c),
so the lines compare byte for
byte (the lines that would print the hashed values' indices are taken out
of the program, so that it holds no string literal).  The program's long
constants are rewritten for both builds as the target reads them (long is 32
bits there, 64 on the host), so that their types agree.

One line per seed and configuration:

    PASS  <seed> <config>
    FAIL  <seed> <config> <phase>: <first line of the message>

with the phases of run_programs.py (kxc, retry, asmkx, ravbind, kxsim,
output) and host (csmith or the host's build failed: the seed says nothing
about the toolchain).  A compile in which the back end's retry supervisor
compiled a function again without optimization (message C1801) fails in the
phase retry even when the program then runs right: the optimizer stopped on
that function, and only the unoptimized code passed.  The last lines count
them, and the functions compiled again with the seeds they are in:

    seeds N, runs N, PASS n, FAIL n (phase n, ...)
    recompiled functions n (<seed> <config> n, ...)

The exit status is 1 when a run failed, unless --report-only is given (for a
long run by hand whose counts are what is wanted).  Seeds are a list of
numbers and ranges: --seeds=1,5,10-20.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # nothing of the run lands in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_programs  # noqa: E402

OPTIONS = ('--no-argc --no-longlong --no-float --no-packed-struct --no-unions --no-bitfields --no-pointers '
           '--max-funcs 2 --max-block-depth 2 --max-block-size 3 --max-expr-complexity 4 '
           '--max-array-dim 1 --max-array-len-per-dim 3 --max-struct-fields 3')
SAFE_MATH = '/usr/include/csmith/safe_math.h'
HERE = os.path.dirname(os.path.abspath(__file__))


def seeds_of(text):
    seeds = []
    for part in text.split(','):
        part = part.strip()
        if not part:
            continue
        if '-' in part:
            a, b = part.split('-', 1)
            seeds.extend(range(int(a), int(b) + 1))
        else:
            seeds.append(int(part))
    return seeds


def integer_safe_math(dest):
    """csmith's safe arithmetic without its floating-point part, which
    would need the C library's fabs and float.h."""
    text = open(SAFE_MATH).read().splitlines(True)
    for i, line in enumerate(text):
        if line.strip() == '#ifdef __STDC__':
            break
    else:
        sys.exit('%s: no floating-point part found' % SAFE_MATH)
    with open(dest, 'w') as f:
        f.writelines(text[:i])
        f.write('#endif\n')


# the lines that print a hashed value's indices when the program is asked to
PRINTS = re.compile(r'^\s*if \(print_hash_value\) printf\(.*\);\s*$')


def without_prints(path):
    lines = open(path).read().splitlines(True)
    with open(path, 'w') as f:
        f.writelines(l for l in lines if not PRINTS.match(l))


# an integer constant with the suffix L (or UL), not LL
LONG_CONSTANT = re.compile(r'\b(0[xX][0-9A-Fa-f]+|[0-9]+)([uU]?)[lL](?![lL0-9A-Za-z_])')


def with_32bit_long(path):
    """The program's long constants as the target reads them, for both
    builds: long is 32 bits on the target and 64 on the host, so -7L | u of an
    unsigned int u is unsigned and 32 bits wide on the one and signed and 64
    bits wide on the other.  A constant that fits in 32 bits loses its L (int
    and long are one width on the target, so its meaning there is unchanged,
    and the host then gives it that width too); one that does not is made
    long long, as the target takes it."""
    def one(m):
        text, unsigned = m.group(1), m.group(2)
        value = int(text, 16) if text[:2] in ('0x', '0X') else int(text, 8) if len(text) > 1 and text[0] == '0' else int(text)
        hex_or_octal = text[0] == '0' and len(text) > 1
        fits = value <= 0xFFFFFFFF if unsigned or hex_or_octal else value <= 0x7FFFFFFF
        return text + unsigned + ('' if fits else 'LL')
    lines = open(path).read().splitlines(True)
    with open(path, 'w') as f:
        for line in lines:
            f.write(line if line.lstrip().startswith(('*', '/*')) else LONG_CONSTANT.sub(one, line))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxsim', required=True)
    ap.add_argument('--runtime', required=True)
    ap.add_argument('--programs', default=os.path.join(HERE, 'programs'),
                    help='the folder of out.h and out.c')
    ap.add_argument('--work', required=True)
    ap.add_argument('--cc', default='cc')
    ap.add_argument('--csmith', default='csmith')
    ap.add_argument('--csmith-options', default=OPTIONS)
    ap.add_argument('--seeds', required=True)
    ap.add_argument('--configs', default='kxb-big-O1,kxb-big-O0')
    # csmith's loops run long on the simulator (a safe-arithmetic call per
    # operation): ten times the programs' own step limit
    ap.add_argument('--steps', type=int, default=10 * run_programs.STEPS)
    ap.add_argument('--timeout', type=int, default=run_programs.TIMEOUT,
                    help='seconds for each compile and run; a host run that takes longer is a host failure')
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--report-only', action='store_true')
    ap.add_argument('--kxc-option', action='append', help='one more kxc option for every program (repeatable)')
    ap.add_argument('--object', action='store_true',
                    help='kxc writes the object itself with the full optimization information (-goptimize)')
    ap.add_argument('--link-option', action='append',
                    help='one more ravbind option for every link (repeatable), -optimize for the link-time optimizer')
    args = ap.parse_args()

    work = os.path.abspath(args.work)
    src = os.path.join(work, 'src')
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(src)
    for f in ('out.h', 'out.c'):
        shutil.copy(os.path.join(args.programs, f), src)
    shutil.copy(os.path.join(HERE, 'csmith', 'csmith.h'), src)
    integer_safe_math(os.path.join(src, 'safe_math_int.h'))

    run_programs.STEPS = args.steps
    run_programs.TIMEOUT = args.timeout
    suite = run_programs.Suite(argparse.Namespace(programs=src, runtime=args.runtime, work=os.path.join(work, 'run'),
                                                  kxbin=args.kxbin, kxsim=args.kxsim, cc=args.cc,
                                                  kxc_option=args.kxc_option, tbr=False, object=args.object,
                                                  link_option=args.link_option))
    suite.configs = [c for c in args.configs.split(',') if c]
    for c in suite.configs:
        if c not in run_programs.CONFIGS:
            sys.exit('unknown configuration ' + c)
    seeds = seeds_of(args.seeds)
    suite.prepare()

    def one(seed):
        prog = 's%d' % seed
        # csmith writes and reads platform.info in its working folder: each
        # seed has its own, or parallel seeds race for the file
        gen = os.path.join(src, 'gen-%d' % seed)
        os.makedirs(gen, exist_ok=True)
        rc, out, err = run_programs.run([args.csmith, '--seed', str(seed), '-o', os.path.join(src, prog + '.c')] +
                                        args.csmith_options.split(), gen)
        if rc != 0:
            return [(seed, c, 'host', 'csmith: ' + run_programs.first_message(out, err)) for c in suite.configs]
        without_prints(os.path.join(src, prog + '.c'))
        with_32bit_long(os.path.join(src, prog + '.c'))
        expected, why = suite.host(prog)
        if expected is None or expected[0] != 0 or len(expected[1]) != 9:
            why = why or 'the host build ends with status %d' % expected[0]
            return [(seed, c, 'host', why) for c in suite.configs]
        results = []
        for cfg in suite.configs:
            phase, got = suite.target(prog, cfg)
            if phase is None and got != expected:
                phase, got = 'output', run_programs.difference(got, expected)
            results.append((seed, cfg, phase, got))
        return results

    counts = collections.Counter()
    runs = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for results in pool.map(one, seeds):
            for seed, cfg, phase, why in results:
                runs += 1
                if phase is None:
                    print('PASS  %d %s' % (seed, cfg))
                    counts['PASS'] += 1
                else:
                    print('FAIL  %d %s %s: %s' % (seed, cfg, phase, why))
                    counts[phase] += 1
            sys.stdout.flush()
    failed = runs - counts['PASS']
    phases = ', '.join('%s %d' % (p, counts[p])
                       for p in ('host', 'kxc', 'retry', 'asmkx', 'ravbind', 'kxsim', 'output') if counts[p])
    print('seeds %d, runs %d, PASS %d, FAIL %d%s' % (len(seeds), runs, counts['PASS'], failed,
                                                       ' (%s)' % phases if phases else ''))
    recompiled = sorted(suite.recompiled.items(), key=lambda item: (int(item[0][0][1:]), item[0][1]))
    print('recompiled functions %d%s' % (sum(n for _, n in recompiled),
                                         ' (%s)' % ', '.join('%s %s %d' % (prog[1:], cfg, n)
                                                             for (prog, cfg), n in recompiled)
                                         if recompiled else ''))
    return 1 if failed and not args.report_only else 0


if __name__ == '__main__':
    sys.exit(main())
