#!/usr/bin/env python3
"""Programs whose statics a base register reaches, built for the address map
of their own first link, with the addresses of those statics taken as
values: copied to pointers, stored through, compared with each other and
passed to a function.  Where the map gives GBR the base, such a value is a
copy of GBR; the program's exit status must equal the host's.

    mapgbrgen.py --kxbin=DIR --kxsim=PROG --start=SRC --work=DIR SEED...

For each seed and configuration (kxg in both byte orders, -optimize=0 and
1): the program is compiled and linked once to write the map, compiled again
with -map to assembly, assembled and linked, and run.  One line a case:

    PASS <seed> <config> gbr=<lines naming GBR>
    FAIL <seed> <config> <phase>: <message>
"""
import argparse
import os
import random
import re
import subprocess
import sys

TYPES = ['char', 'short', 'int', 'long', 'unsigned char', 'unsigned short', 'unsigned int']
CONFIGS = [('big', 0), ('big', 1), ('little', 0), ('little', 1)]


def program(seed):
    r = random.Random(seed)
    vs = [('v%d' % i, r.choice(TYPES), r.choice(['static ', 'static ', ''])) for i in range(r.randint(5, 10))]
    out = ['%s%s %s;' % (s, t, n) for n, t, s in vs]
    out.append('static unsigned int same(const void *p, const void *q) { return (unsigned int)(p == q); }')
    out.append('static unsigned int f(int n)\n{\n    int i;\n    unsigned int h = 0;')
    out += ['    %s *p%d = &%s;' % (t, k, n) for k, (n, t, _) in enumerate(vs[:3])]
    out.append('    for (i = 0; i < n; i++) {')
    for k in range(r.randint(10, 20)):
        a, b = r.choice(vs), r.choice(vs)
        c = r.random()
        if c < 0.5:
            out.append('        %s %s (%s)((%s) + i);' % (a[0], r.choice(['+=', '^=', '-=', '=', '|=']), a[1], b[0]))
        elif c < 0.65:
            j = r.randrange(3)
            out.append('        *p%d += (%s)(i + %d);' % (j, vs[j][1], k))
        elif c < 0.8:
            out.append('        h += same(&%s, &%s) + (unsigned int)(&%s == &%s);' % (a[0], b[0], a[0], b[0]))
        elif c < 0.9:
            j = r.randrange(3)
            out.append('        p%d = (i & 1) ? &%s : p%d;\n        h += (unsigned int)*p%d;' % (j, vs[j][0], j, j))
        else:
            out.append('        h = h * 31u + (unsigned int)(%s);' % a[0])
    out.append('    }\n    return h + %s;\n}' % ' + '.join('(unsigned int)(%s)' % v[0] for v in vs))
    out.append('int main(void) { return (int)(f(7) & 0x7fu); }')
    return '\n'.join(out) + '\n'


def run(argv, cwd, env=None):
    p = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return p.returncode, p.stdout.decode('latin-1')


def first_error(text):
    for line in text.splitlines():
        if '(E)' in line or '(F)' in line:
            return line.strip()
    return text.strip().splitlines()[-1] if text.strip() else ''


def one(a, seed, order, level, host_status):
    cfg = 'kxg-%s-O%d' % (order, level)
    d = os.path.join(a.work, '%d-%s' % (seed, cfg))
    os.makedirs(os.path.join(d, 'tmp'), exist_ok=True)
    tool = lambda name: os.path.join(a.kxbin, name)
    env = dict(os.environ, KXC_LIB=a.kxbin, KXC_TMP=os.path.join(d, 'tmp'), ORVEL_OPTS='-Pback,no_retry')
    common = ['-nologo', '-cpu=kxg', '-endian=' + order]
    link = lambda objs, out, extra: run([tool('ravbind'), '-nologo', 'st.obj'] + objs +
                                        ['-form=absolute', '-start=P,C,D,R,B/1000,S/100000', '-entry=_start',
                                         '-output=' + out] + extra, d)
    steps = [
        ('asmkx', [tool('asmkx'), a.start, '-assigna=FPU=1', '-object=st.obj'] + common, None),
        ('kxc', [tool('kxc')] + common + ['-strict_ansi', '-round=nearest', '-optimize=%d' % level,
                                           '-objectfile=first.obj', os.path.join(a.work, 'p%d.c' % seed)], env),
    ]
    for phase, argv, e in steps:
        rc, out = run(argv, d, e)
        if rc != 0:
            return 'FAIL %d %s %s: %s' % (seed, cfg, phase, first_error(out))
    rc, out = link(['first.obj'], 'first.abs', ['-map=p.bls'])
    if rc != 0:
        return 'FAIL %d %s ravbind: %s' % (seed, cfg, first_error(out))
    rc, out = run([tool('kxc')] + common + ['-strict_ansi', '-round=nearest', '-optimize=%d' % level, '-map=p.bls',
                                            '-code=asmcode', '-objectfile=p.src',
                                            os.path.join(a.work, 'p%d.c' % seed)], d, env)
    if rc != 0:
        return 'FAIL %d %s kxc: %s' % (seed, cfg, first_error(out))
    rc, out = run([tool('asmkx'), 'p.src', '-object=p.obj'] + common, d)
    if rc != 0 or not re.search(r'TOTAL ERRORS +0\b', out):
        return 'FAIL %d %s asmkx: %s' % (seed, cfg, first_error(out))
    rc, out = link(['p.obj'], 'p.abs', [])
    if rc != 0:
        return 'FAIL %d %s ravbind: %s' % (seed, cfg, first_error(out))
    rc, out = run([a.kxsim, '-cpu=kxg', 'p.abs'], d)
    if rc != host_status:
        return 'FAIL %d %s status: %d, the host %d' % (seed, cfg, rc, host_status)
    gbr = sum(1 for line in open(os.path.join(d, 'p.src'), encoding='latin-1') if 'GBR' in line)
    return 'PASS %d %s gbr=%d' % (seed, cfg, gbr)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxsim', required=True)
    ap.add_argument('--start', required=True, help='the simulator start-up source')
    ap.add_argument('--work', required=True)
    ap.add_argument('--cc', default='cc')
    ap.add_argument('seeds', nargs='+', type=int)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    failed = 0
    for seed in a.seeds:
        src = os.path.join(a.work, 'p%d.c' % seed)
        with open(src, 'w') as f:
            f.write(program(seed))
        rc, out = run([a.cc, '-std=c89', '-w', '-o', 'host%d' % seed, src], a.work)
        if rc != 0:
            print('FAIL %d host compiler: %s' % (seed, first_error(out)))
            failed += 1
            continue
        host_status, _ = run([os.path.join(a.work, 'host%d' % seed)], a.work)
        for order, level in CONFIGS:
            line = one(a, seed, order, level, host_status)
            failed += line.startswith('FAIL')
            print(line, flush=True)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
