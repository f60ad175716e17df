#!/usr/bin/env python3
"""Compiles the C programs of the simulator suite with the sanitized compiler.

The compiler of testbin/sanitized is the driver kxc and every phase it starts
(kxcprm, kxcfrt, borvelkx, kxctil), and the assembler asmkx, each built
unoptimized with AddressSanitizer and UndefinedBehaviorSanitizer (kxc_sanitized
and so on).  A folder made here stands for the compiler's system folder
(KXC_LIB): the sanitized programs under their own names, and the back end's configuration and the message catalogue of the
normal build; the headers come from the normal build's folder.

Every program is compiled once per configuration below: without optimization
straight to an object, and with optimization (the retry supervisor off, so
that a fault of an optimizer is the compile's own) to an assembly source,
assembled by the sanitized asmkx.  A case fails on any report of a sanitizer,
a death by a signal, a failing status or a run past the time limit.  Leaks
are not looked for here (memory the programs keep to their end is theirs to
drop); scripts/sanitize.sh runs every test with leak checking.  One line
is printed per case:

    PASS  <program> <config>
    FAIL  <program> <config> <program run>: <what happened>

and at the end "compiled <n> programs, <f> failed".  The status is 1 when any
case failed.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

# (name, model, byte order, level, assembled by asmkx)
CONFIGS = [
    ('kxb-big-O0', 'kxb', 'big', 0, False),
    ('kxbf-little-O1', 'kxbf', 'little', 1, True),
]
TIMEOUT = 300
REPORT = re.compile(rb'runtime error|Sanitizer|AddressSanitizer|LeakSanitizer')
# what the driver finds beside its phases: the back end's configuration, the
# message catalogue and the stand-in of the outside preprocessor it starts
SYSTEM_FILES = ('borvelkx.acf', 'kxcerr.msg', 'kxcerr.off', 'kxcppfrt')
PHASES = ('kxc', 'kxcprm', 'kxcfrt', 'borvelkx', 'kxctil', 'asmkx')


def run(argv, cwd, env):
    try:
        p = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, b'more than %d s' % TIMEOUT
    return p.returncode, p.stdout


def judge(name, rc, out):
    """None for a clean run, else what went wrong."""
    m = REPORT.search(out or b'')
    if m:
        line = out[out.rfind(b'\n', 0, m.start()) + 1:].split(b'\n', 1)[0]
        return '%s: %s' % (name, line.decode('latin-1').strip())
    if rc is None:
        return '%s: %s' % (name, out.decode())
    if rc < 0:
        return '%s: killed by signal %d' % (name, -rc)
    if rc != 0:
        first = (out or b'').strip().split(b'\n', 1)[0].decode('latin-1')
        return '%s: status %d: %s' % (name, rc, first)
    return None


def compile_case(a, lib, prog, cfg):
    name, model, order, level, assemble = cfg
    d = os.path.join(a.work, prog, name)
    os.makedirs(os.path.join(d, 'tmp'))
    env = dict(os.environ, KXC_LIB=lib, KXC_TMP=os.path.join(d, 'tmp'), ORVEL_OPTS='-Pback,no_retry',
               ASAN_OPTIONS='abort_on_error=1:detect_leaks=0', UBSAN_OPTIONS='halt_on_error=1:print_stacktrace=1')
    common = ['-nologo', '-cpu=' + model, '-endian=' + order]
    made = 'p.src' if assemble else 'p.obj'
    rc, out = run([os.path.join(lib, 'kxc')] + common + ['-strict_ansi', '-optimize=%d' % level,
                   '-code=asmcode' if assemble else '-code=machinecode',
                   '-include=' + a.kxbin + ',' + a.programs, '-objectfile=' + made,
                   os.path.join(a.programs, prog + '.c')], d, env)
    fault = judge('kxc', rc, out)
    if not fault and assemble:
        rc, out = run([os.path.join(lib, 'asmkx'), made] + common + ['-object=p.obj'], d, env)
        fault = judge('asmkx', rc, out)
    return fault


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--sanbin', required=True, help='the sanitized programs (build/testbin/sanitized)')
    ap.add_argument('--kxbin', required=True, help="the normal build's programs and headers")
    ap.add_argument('--programs', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--jobs', type=int, default=len(os.sched_getaffinity(0)))
    ap.add_argument('--only', help='comma-separated program names')
    a = ap.parse_args()
    a.kxbin, a.programs, a.work = (os.path.abspath(p) for p in (a.kxbin, a.programs, a.work))
    lib = os.path.join(a.work, 'lib')
    os.makedirs(lib)
    for p in PHASES:
        os.symlink(os.path.join(os.path.abspath(a.sanbin), p + '_sanitized'), os.path.join(lib, p))
    for f in SYSTEM_FILES:
        os.symlink(os.path.join(a.kxbin, f), os.path.join(lib, f))
    progs = sorted(f[:-2] for f in os.listdir(a.programs) if f.endswith('.c'))
    if a.only:
        progs = [p for p in progs if p in a.only.split(',')]
    cases = [(p, c) for p in progs for c in CONFIGS]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        faults = list(pool.map(lambda pc: compile_case(a, lib, *pc), cases))
    failed = 0
    for (prog, cfg), fault in zip(cases, faults):
        if fault:
            failed += 1
            print('FAIL  %s %s %s' % (prog, cfg[0], fault))
        else:
            print('PASS  %s %s' % (prog, cfg[0]))
    print('compiled %d programs, %d failed' % (len(progs), failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
