#!/usr/bin/env python3
"""Measures the cache rearrangement of the linker over the program suite.

Reads the work folder of a run of tests/sim/run_programs.py --object (each
program's p.obj per configuration and the libraries of each model and byte
order) and, per program and configuration, links the program as the suite
does, runs it on kxsim with a direct-mapped instruction cache counted and its
calls written as the linker's profile, links it again with that profile and
-cachesize, and runs it again.  The second run must give the first run's
output and status.  One line per run:

    <program> <config> misses=<before>/<after> P=<before>/<after> [moved] [DIFFERS]

then the totals.  Exits 1 when a rearranged program's output differs.

    python3 bench/link/cache_misses.py --kxbin=build/bin --kxsim=build/testbin/kxsim \
        --work=/tmp/runs [--icache=1024,32] [--jobs=3] [program ...]
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

MODELS = {'kxb-big-O1': ('kxb', 'big'), 'kxg-little-O1': ('kxg', 'little'), 'kxb-little-O1': ('kxb', 'little'),
          'kxg-big-O1': ('kxg', 'big'), 'kxdsp-big-O1': ('kxdsp', 'big'), 'kxdsp-little-O1': ('kxdsp', 'little')}
MISSES = re.compile(rb'(\d+) instruction-cache misses')


def p_size(path):
    module = open(path, 'rb').read()
    if len(module) < 52 or module[:4] != b'\x7fELF':
        return 0
    order = 'little' if module[5] == 1 else 'big'
    u16 = lambda at: int.from_bytes(module[at:at + 2], order)
    u32 = lambda at: int.from_bytes(module[at:at + 4], order)
    shoff, shentsize, shnum, shstrndx = u32(32), u16(46), u16(48), u16(50)
    names = u32(shoff + shstrndx * shentsize + 16)
    total = 0
    for i in range(shnum):
        at = shoff + i * shentsize
        start = names + u32(at)
        if module[start:module.find(b'\0', start)] == b'P':
            total += u32(at + 20)
    return total


def run(argv, cwd):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout, p.stderr


def one(a, prog, cfg):
    d = os.path.join(a.work, prog, cfg)
    if not os.path.exists(os.path.join(d, 'p.obj')):
        return None
    model, order = MODELS[cfg]
    lib = os.path.join(a.work, 'lib-%s-%s' % (model, order))
    link = [os.path.join(a.kxbin, 'ravbind'), '-nologo'] + [os.path.join(lib, o) for o in ('stc.obj', 'io.obj', 'out.obj')] + [
        'p.obj', '-library=' + os.path.join(lib, 'c.lib'), '-form=absolute', '-start=P,C,D,R,B/1000,S/100000',
        '-entry=_start']
    sim = [a.kxsim, '-cpu=' + model, '-steps=20000000', '-icache=' + a.icache]
    rc, out, err = run(link + ['-output=cm0.abs'], d)
    if rc != 0:
        return prog, cfg, 'link'
    r0 = run(sim + ['-callprofile=cm.pro', 'cm0.abs'], d)
    if not os.path.exists(os.path.join(d, 'cm.pro')):
        return prog, cfg, 'profile'
    rc, out, err = run(link + ['-output=cm1.abs', '-profile=cm.pro', '-cachesize=Size=8,Align=20',
                               '-investigate=OPT_CACHE=104'], d)
    if rc != 0:
        return prog, cfg, 'link with the profile: ' + (out + err).decode('latin-1').strip().split('\n')[-1]
    moves = out.count(b'move ok!')
    r1 = run(sim + ['cm1.abs'], d)
    m0, m1 = MISSES.search(r0[2]), MISSES.search(r1[2])
    same = r0[0] == r1[0] and r0[1] == r1[1]
    return (prog, cfg, int(m0.group(1)) if m0 else 0, int(m1.group(1)) if m1 else 0, p_size(os.path.join(d, 'cm0.abs')),
            p_size(os.path.join(d, 'cm1.abs')), moves, same)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxsim', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--configs', default='kxb-big-O1,kxg-little-O1')
    ap.add_argument('--icache', default='1024,32')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('programs', nargs='*')
    a = ap.parse_args()
    progs = a.programs or sorted(p for p in os.listdir(a.work) if os.path.isdir(os.path.join(a.work, p)) and
                                 not p.startswith('lib-') and p != 'cache')
    jobs = [(p, c) for p in progs for c in a.configs.split(',')]
    totals = [0, 0, 0, 0]
    moved = differs = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for r in pool.map(lambda j: one(a, *j), jobs):
            if r is None:
                continue
            if len(r) == 3:
                print('%s %s FAIL %s' % r)
                differs += 1
                continue
            prog, cfg, m0, m1, p0, p1, moves, same = r
            for k, v in enumerate((m0, m1, p0, p1)):
                totals[k] += v
            moved += moves > 0
            differs += not same
            print('%s %s misses=%d/%d P=%d/%d%s%s' % (prog, cfg, m0, m1, p0, p1, ' moved=%d' % moves if moves else '',
                                                     '' if same else ' DIFFERS'))
    print('total misses=%d/%d P=%d/%d runs-moved=%d differing=%d' % (totals[0], totals[1], totals[2], totals[3], moved,
                                                                     differs))
    return 1 if differs else 0


if __name__ == '__main__':
    sys.exit(main())
