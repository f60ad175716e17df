"""Loops around calls that assign some elements of a global array, generated.

Each generated program has a global array (char, short, int, unsigned,
float or double elements; one or two dimensions) that main fills, then a
loop that calls procedures assigning some of its elements in some calls
only (an element picked from the call's number, one or two assignments
under one test, several tests), sometimes assigning elements itself too,
and reading only a row that no call assigns, if any; main prints every
element after the loop, and may run a second loop around calls of the
same procedures.  The procedures are in a unit of their own or in main's.
Under the interprocedural parallelization such a loop runs in parallel, every
processor marking the elements it assigns in the loop's mask, and each
element takes the value of the highest processor that marked it.

Every program is built with the host's compiler and through the
interprocedural run (tests/borvelkx/Inputs/ipo-run.sh) on 1, 4 and 8
processors, run on the simulator, and the outputs compared.  Prints a line
per program and processor count (PASS or FAIL; marked when the procedures'
code sets the loop's mask, i.e. the loop ran in parallel across the calls)
and the counts.

usage: ipo_mask_gen.py --kxbin DIR --kxtestbin DIR --work DIR
                       [--seed N] [--programs N] [--procs 1,4,8]
"""
import os
import subprocess
import sys

import ipo_gen_run
from ipo_gen_run import TESTS

BACK = ('-Pips,exec=TRUE -Pip_aflow,exec=TRUE -Ppsim,exec=TRUE -Ppar,private_array=TRUE '
        '-Ppar,private_scalar=TRUE -Ppar,ensure_final_val=TRUE -Ppar,ensure_conditional_final_val=TRUE '
        '-Ppar,ensure_all_element=TRUE')
TYPES = ['char', 'short', 'int', 'unsigned', 'float', 'double']


def program(rng):
    """The units of one program: {file name: text}."""
    t = rng.choice(TYPES)
    dims = [rng.randint(3, 9)] + ([rng.randint(2, 4)] if rng.random() < 0.35 else [])
    decl = 'a' + ''.join('[%d]' % d for d in dims)
    trips = rng.choice([40, 64, 97, 128])
    # the values may read the first row, which no call assigns: the copies
    # then start from the array's values
    reads = rng.random() < 0.2
    first = 'a' + '[0]' * len(dims)

    def element():
        subs = ['(k * %d + %d) %% %d' % (rng.randint(1, 5), rng.randint(0, 6), d - (reads and n == 0))
                for n, d in enumerate(dims)]
        if reads:
            subs[0] = '1 + ' + subs[0]
        return 'a' + ''.join('[%s]' % s for s in subs)

    def value():
        read = ' + %s' % first if reads else ''
        return '(%s)(k * %d - %d%s)' % (t, rng.randint(1, 7), rng.randint(0, 30), read)

    def tests(count):
        body = []
        for _ in range(count):
            assigned = ' '.join('%s = %s;' % (element(), value()) for _ in range(rng.randint(1, 2)))
            body.append('    if (k %% %d == %d) { %s }' % (rng.randint(3, 11), rng.randint(0, 2), assigned))
        return body

    callees = rng.randint(1, 2)
    procs = []
    for c in range(callees):
        procs.append('void mark%d(int k)\n{\n%s\n}\n' % (c, '\n'.join(tests(rng.randint(1, 3)))))
    own = tests(1) if rng.random() < 0.3 else []
    loop = ['    for (k = 0; k < %d; k++) {' % trips] + ['    ' + 'mark%d(k);' % c for c in range(callees)]
    loop += ['    ' + line for line in own] + ['        g[k] = k * 3;', '    }']
    walk = ''.join('for (i%d = 0; i%d < %d; i%d++) ' % (n, n, d, n) for n, d in enumerate(dims))
    at = 'a' + ''.join('[i%d]' % n for n in range(len(dims)))
    fill = '    %s%s = (%s)(%s);' % (walk, at, t, ' + '.join('(i%d + 1) * %d' % (n, 3 + n) for n in range(len(dims))))
    show = '    %sprintf("%%d ", (int)(%s * 4));' % (walk, at)
    split = rng.random() < 0.6
    # a static of main's unit has no copy its procedures reach by name: the
    # loop stays serial
    storage = 'static ' if not split and rng.random() < 0.3 else ''
    main = ['#include <stdio.h>', '%s%s %s;' % (storage, t, decl), 'int g[%d];' % trips]
    if split:
        main += ['void mark%d(int k);' % c for c in range(callees)]
    else:
        main += procs
    main += ['int main(void)', '{', '    int k, %s;' % ', '.join('i%d' % n for n in range(len(dims))), fill]
    main += loop + [show]
    # a second loop of main around calls of the same procedures
    if rng.random() < 0.3:
        shift = rng.randint(1, 13)
        main += ['    for (k = 0; k < %d; k++) {' % trips] + ['        mark%d(k + %d);' % (c, shift) for c in range(callees)]
        main += ['        g[k] += k;', '    }', show]
    main += ['    printf("%d\\n", g[5]);', '    return 0;', '}']
    units = {'m.c': '\n'.join(main) + '\n'}
    if split:
        units['f.c'] = 'extern %s %s;\n' % (t, decl) + ''.join(procs)
    return units


def main():
    args, rng, work = ipo_gen_run.command_line(
        'kxb-big-O1', lambda ap: ap.add_argument('--procs', default='1,4,8'))
    procs = [int(p) for p in args.procs.split(',')]
    for p in procs:
        subprocess.run([os.path.join(args.kxbin, 'asmkx'), os.path.join(TESTS, 'sim', 'psim', 'psim.src'), '-nologo',
                        '-cpu=kxb', '-define=PROCS=%d' % p, '-object=' + os.path.join(work, 'ps%d.obj' % p)],
                       check=True, stdout=subprocess.DEVNULL)
    passed = failed = marked = 0
    for n in range(args.programs):
        d = os.path.join(work, 'p%d' % n)
        files, built, want = ipo_gen_run.host_program(d, program(rng))
        for p in procs:
            name = 'p%d-%d' % (n, p)
            got = ipo_gen_run.ipo_run(args, work, 'big', name, files, BACK + ' -Ppar,proc_num=%d' % p,
                                      os.path.join(work, 'ps%d.obj' % p))
            out = os.path.join(work, 'ipo-%s-big' % name, 'out')
            code = ''.join(open(os.path.join(out, f), errors='replace').read() for f in sorted(os.listdir(out))
                           if f.endswith('.src')) if os.path.isdir(out) else ''
            mark = '__M_main_a_' in code and '; _psim_fork\n' in code
            marked += mark
            if built and got == want:
                passed += 1
                print('PASS  %s %s' % (name, 'marked' if mark else 'serial'))
            else:
                failed += 1
                print('FAIL  %s (%s): %s' % (name, d, got.strip().splitlines()[-3:] if got.strip() else 'no output'))
    print('%d passed, %d failed, %d marked' % (passed, failed, marked))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
