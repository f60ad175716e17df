"""Loop nests over volatile objects, traced under the loop transformations.

Each generated program holds a few nests that read or write a volatile
object: an element of a volatile array (int, short or char, one or two
dimensions), a member of a volatile structure, an element of a member array
of volatile elements, an element reached through a pointer to volatile, or a
volatile scalar; in the inner loop or in the outer loop around it, indexed
by the inner or the outer control variable, their sum or a constant.  The
nests take the shapes the transformations look for: a subscript that is not
linear (unroll and jam), a transposed walk (permutation), a rectangle
(tiling, collapsing), two statements (distribution), two adjacent nests
(fusion).

Every program is built without optimization and under each option set, run
on the simulator with -trace, and the accesses to each volatile object are
listed in order (count_accesses.py --objects): every build must make the
same accesses in the same order and end with the same status.  Prints one
line per program and set, PASS or FAIL with what differs, and a count.

usage: volatile_nests.py --kxbin DIR --kxsim FILE --runtime DIR --work DIR
                         [--seed N] [--programs N] [--sets a,b,...]
"""
import argparse
import concurrent.futures
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# the option sets of the nest transformations' own tests
BASE = '-Pback,no_retry -Phopt,exec=TRUE'
SETS = {
    'unroll-jam': BASE + ' -Paflow,execute=TRUE -Phopt,nonlinear_unrolling=TRUE -Phopt,unroll_max_amount=16'
                         ' -Phopt,number_of_reserved_register_for_unroll=0',
    'unroll-jam-posttest': BASE + ' -Paflow,execute=TRUE -Phopt,post_test=TRUE -Phopt,nonlinear_unrolling=TRUE'
                                  ' -Phopt,nonperfect_unrolling=TRUE -Phopt,unroll_max_amount=8'
                                  ' -Phopt,number_of_reserved_register_for_unroll=0',
    'distribution': BASE + ' -Phopt,distribution=TRUE -Phopt,divide_conv=TRUE',
    'nonperfect-distribution': BASE + ' -Phopt,nonperfect_distribution=TRUE -Paflow,execute=TRUE',
    'fusion': '-Pback,no_retry -Ppar,exec=TRUE -Ppsim,exec=TRUE -Ppar,fusion=TRUE -Ppar,constant_propagation=TRUE'
              ' -Ppar,constant_condition_elimination=TRUE -Ppar,min_granularity_of_loop=0 -Ppar,fork_overhead=0'
              ' -Ppar,proc_num=1',
    'permutation': BASE + ' -Phopt,post_test=TRUE -Phopt,permutation=TRUE -Phopt,unimodular_transformation=TRUE',
    'tiling': BASE + ' -Phopt,tiling=TRUE -Phopt,cache_size=1 -Phopt,tile_size=7',
    'collapsing': BASE + ' -Phopt,post_test=TRUE -Phopt,collapsing=TRUE -Phopt,collapsing_discontinuous=TRUE',
    'skewing': BASE + ' -Phopt,skewing=TRUE',
    'resolution': BASE + ' -Phopt,unrolling=TRUE -Phopt,loop_resolution_for_pseudo_vec=TRUE'
                         ' -Phopt,pseudovec_is_performed=TRUE',
    'outer-unrolling': BASE + ' -Phopt,unrolling=TRUE -Phopt,aggressive_outer_unrolling=TRUE'
                              ' -Phopt,pseudovec_is_performed=TRUE',
    'outer-unrolling-posttest': BASE + ' -Paflow,execute=TRUE -Phopt,post_test=TRUE -Phopt,unrolling=TRUE'
                                       ' -Phopt,unroll_max_amount=16 -Phopt,aggressive_outer_unrolling=TRUE'
                                       ' -Phopt,pseudovec_is_performed=TRUE'
                                       ' -Phopt,number_of_reserved_register_for_unroll=0',
}

VOLATILES = ['va', 'vs', 'vc', 'v2', 'vst', 'tm', 'vpa', 'vr']
DECLS = """volatile int va[64];
volatile short vs[64];
volatile char vc[64];
volatile int v2[32][32];
struct S { int m[64]; int x; };
volatile struct S vst;
struct T { volatile int vm[64]; int y; };
struct T tm;
volatile int vpa[64];
volatile int *vp = vpa;
volatile int vr;
int a[16][64];
int b[16][64];
int x[24][24], y[24][24];
int k1[64];
double d1[64], d2[64];
int sum;
"""


def element(rng):
    """A volatile access, its index written with J for the inner control
    variable."""
    index = rng.choice(['J', 'i', '2', 'i + J'])
    form = rng.choice(['va', 'vs', 'vc', 'v2', 'vst', 'tm', 'vp', 'vr'])
    if form == 'v2':
        return rng.choice(['v2[i][J]', 'v2[J][i]', 'v2[i][%s]' % index])
    if form == 'vst':
        return 'vst.m[%s]' % index
    if form == 'tm':
        return 'tm.vm[%s]' % index
    if form == 'vr':
        return 'vr'
    return '%s[%s]' % (form, index)


def single(rng, name, v, access):
    """One loop of two statements, the first converting to double: the
    shape the distribution takes apart."""
    v = v.replace('J', 'i')
    second = {'read': 'd2[i] = d1[i] + %s;' % v, 'write': '%s = k1[i] + 1;' % v, 'update': '%s += i;' % v}[access]
    return '\n'.join(['void %s(void)' % name, '{', '    int i;', '    for (i = 0; i < 24; i++) {',
                       '        d1[i] = (double)k1[i] * 2.0;', '        ' + second, '    }', '}'])


def skewed(rng, name, v, access):
    """An inner loop whose bounds subtract the outer control variable and
    whose body reads their sum: the shape the skewing takes."""
    v = v.replace('J', '(i + j)')
    touch = {'read': 'a[i][i + j] = a[i][i + j] + j + %s;' % v, 'write': '%s = a[i][i + j] + j;' % v,
             'update': '%s += j;' % v}[access]
    return '\n'.join(['void %s(int n, int m)' % name, '{', '    int i, j;', '    for (i = 0; i < 16; i++)',
                       '        for (j = n - i; j <= m - i; j++)', '            ' + touch, '}'])


def tiled(rng, name, v, access):
    """A walk of a transposed array past the cache, of a trip known at run
    time: the shape the tiling takes."""
    v = v.replace('J', 'j')
    touch = {'read': 'x[i][j] = x[i][j] + y[j][i] + %s;' % v, 'write': '%s = x[i][j] + y[j][i];' % v,
             'update': 'x[i][j] = x[i][j] + y[j][i]; %s += i;' % v}[access]
    return '\n'.join(['void %s(int n)' % name, '{', '    int i, j;', '    for (i = 0; i < 24; i++)',
                       '        for (j = 0; j < n; j++)', '            ' + touch, '}'])


def nest(rng, name):
    shape = rng.choice(['nonlinear', 'linear', 'transposed', 'two', 'adjacent', 'single', 'skewed', 'tiled'])
    if shape in ('single', 'skewed', 'tiled'):
        return {'single': single, 'skewed': skewed, 'tiled': tiled}[shape](
            rng, name, element(rng), rng.choice(['read', 'write', 'update']))
    n1 = rng.choice([4, 8, 16])
    n2 = rng.choice([4, 8] if shape == 'nonlinear' else [4, 8, 16])
    v = element(rng)
    access = rng.choice(['read', 'write', 'update'])
    inner = rng.choice([True, True, False])
    target = {'nonlinear': 'a[i][J * J]', 'linear': 'a[i][J]', 'transposed': 'a[J][i]',
              'two': 'a[i][J]', 'adjacent': 'a[i][J]'}[shape]
    if access == 'read':
        touch = '%s = %s + i;' % (target, v)
    elif access == 'write':
        touch = '%s = %s + J;' % (v, target)
    else:
        touch = '%s += i;' % v
    plain = '%s = i * 3 + J;' % target
    body = touch if inner else plain
    if shape == 'two':
        body += ' b[i][J] = a[i][J] + %s;' % ('1' if inner else 'i')
    lines = ['void %s(void)' % name, '{', '    int i, j;']
    lines.append('    for (i = 0; i < %d; i++) {' % n1)
    if not inner:
        lines.append('        ' + touch.replace('J', '0'))
    lines.append('        for (j = 0; j < %d; j++)' % n2)
    lines.append('            ' + body.replace('J', 'j'))
    lines.append('    }')
    if shape == 'adjacent':
        lines.append('    for (i = 0; i < %d; i++)' % n1)
        lines.append('        for (j = 0; j < %d; j++)' % n2)
        second = v.replace('J', 'j') if access == 'read' and inner else '1'
        lines.append('            b[i][j] = a[i][j] + %s;' % second)
    lines.append('}')
    return '\n'.join(lines)


def program(rng, count):
    parts = [DECLS]
    parts.append('void fill(void)\n{\n    int k;\n    for (k = 0; k < 64; k++) {\n'
                 '        va[k] = k; vs[k] = k + 1; vc[k] = k + 2; vst.m[k] = k + 3; tm.vm[k] = k + 4; vpa[k] = k + 5;\n'
                 '    }\n    for (k = 0; k < 32; k++)\n        v2[k][k] = k;\n    for (k = 0; k < 64; k++)\n'
                 '        k1[k] = k * 7 - 100;\n    vr = 9;\n}')
    calls = ''
    for k in range(count):
        text = nest(rng, 'n%d' % k)
        parts.append(text)
        calls += '    n%d(%s);\n' % (k, '2, 10' if '(int n, int m)' in text else '24' if '(int n)' in text else '')
    parts.append('int main(void)\n{\n    int i, j;\n    fill();\n%s'
                 '    for (i = 0; i < 16; i++)\n        for (j = 0; j < 64; j++)\n'
                 '            sum += a[i][j] * (j + 1) + b[i][j];\n'
                 '    for (i = 0; i < 24; i++) {\n        sum += (int)d2[i] + x[i][i];\n'
                 '        for (j = 0; j < 24; j++)\n            sum += x[i][j] * j;\n    }\n'
                 '    return sum & 0x7f;\n}\n' % calls)
    return '\n\n'.join(parts)


def run(argv, cwd, env=None, stdout=None):
    return subprocess.run(argv, cwd=cwd, env=env, stdout=stdout or subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=300)


class Builder:
    def __init__(self, args):
        self.kxbin = os.path.abspath(args.kxbin)
        self.kxsim = os.path.abspath(args.kxsim)
        self.runtime = os.path.abspath(args.runtime)
        self.work = os.path.abspath(args.work)
        self.cpu = args.cpu
        self.endian = args.endian
        os.makedirs(self.work, exist_ok=True)
        self.start = os.path.join(self.work, 'st.obj')
        r = run([os.path.join(self.kxbin, 'asmkx'), os.path.join(self.runtime, 'start', 'simstart.src'), '-nologo',
                 '-assigna=FPU=1', '-cpu=' + self.cpu, '-endian=' + self.endian, '-object=' + self.start], self.work)
        if r.returncode:
            sys.exit('volatile_nests.py: the start-up does not assemble:\n' + r.stdout.decode(errors='replace'))
        # the parallel regions' run time, for the sets that parallelize: one
        # processor, so the regions run in their order
        self.psim = os.path.join(self.work, 'psim.obj')
        r = run([os.path.join(self.kxbin, 'asmkx'), os.path.join(HERE, '..', 'psim', 'psim.src'), '-nologo',
                 '-cpu=' + self.cpu, '-endian=' + self.endian, '-define=PROCS=1', '-object=' + self.psim], self.work)
        if r.returncode:
            sys.exit('volatile_nests.py: the parallel run time does not assemble:\n' + r.stdout.decode(errors='replace'))

    def accesses(self, d, source, level, options):
        """The access lists and the exit status of one build, or the phase
        that failed and its output."""
        os.makedirs(os.path.join(d, 'tmp'), exist_ok=True)
        env = dict(os.environ, KXC_LIB=self.kxbin, KXC_TMP=os.path.join(d, 'tmp'))
        env.pop('ORVEL_OPTS', None)
        if options:
            env['ORVEL_OPTS'] = options
        r = run([os.path.join(self.kxbin, 'kxc'), '-nologo', '-cpu=' + self.cpu, '-endian=' + self.endian,
                 '-round=nearest', '-strict_ansi', '-optimize=%d' % level, '-objectfile=p.obj', source], d, env)
        if r.returncode or not os.path.exists(os.path.join(d, 'p.obj')):
            return 'compile', r.stdout.decode(errors='replace')
        psim = [self.psim] if '-Ppsim,exec=TRUE' in options else []
        r = run([os.path.join(self.kxbin, 'ravbind'), '-nologo', self.start, 'p.obj'] + psim + ['-form=absolute',
                 '-start=P,D,R,B/1000,S/100000', '-entry=_start', '-output=p.abs'], d)
        if r.returncode:
            return 'link', r.stdout.decode(errors='replace')
        sim = [self.kxsim, '-cpu=' + self.cpu]
        with open(os.path.join(d, 'p.decode'), 'wb') as f:
            run(sim + ['-decode', 'p.abs'], d, stdout=f)
        with open(os.path.join(d, 'p.symbols'), 'wb') as f:
            run(['readelf', '-s', 'p.abs'], d, stdout=f)
        # the trace goes straight to the counting: it runs to tens of megabytes
        traced = subprocess.Popen(sim + ['-trace', 'p.abs'], cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        r = subprocess.run([sys.executable, os.path.join(HERE, 'count_accesses.py'), '--objects', 'p.decode', '-',
                            'p.symbols'] + ['_' + v for v in VOLATILES], cwd=d, stdin=traced.stderr,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        traced.stderr.close()
        traced.wait()
        if r.returncode:
            return 'count', r.stdout.decode(errors='replace')
        return None, 'status %d\n%s' % (traced.returncode, r.stdout.decode(errors='replace'))


def first_difference(got, expected):
    for g, e in zip(got.splitlines(), expected.splitlines()):
        if g != e:
            gw, ew = g.split(), e.split()
            at = next((k for k, (x, y) in enumerate(zip(gw, ew)) if x != y), min(len(gw), len(ew)))
            return '%s ... got %s, expected %s' % (' '.join(gw[:4]), ' '.join(gw[at:at + 6]), ' '.join(ew[at:at + 6]))
    return 'got %d lines, expected %d' % (len(got.splitlines()), len(expected.splitlines()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxsim', required=True)
    ap.add_argument('--runtime', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--programs', type=int, default=4)
    ap.add_argument('--nests', type=int, default=5)
    ap.add_argument('--sets', default=','.join(SETS))
    # a model with a floating-point unit, which the conversions the
    # distribution splits off need (the programs link no runtime library)
    ap.add_argument('--cpu', default='kxg', choices=['kxg', 'kxmfpu'])
    ap.add_argument('--endian', default='big')
    ap.add_argument('--jobs', type=int, default=2)
    args = ap.parse_args()
    sets = [s for s in args.sets.split(',') if s]
    for s in sets:
        if s not in SETS:
            sys.exit('volatile_nests.py: no option set ' + s)
    b = Builder(args)

    def one(k):
        seed = args.seed + k
        d = os.path.join(b.work, 'p%d' % seed)
        os.makedirs(d, exist_ok=True)
        source = os.path.join(d, 'p.c')
        with open(source, 'w') as f:
            f.write(program(random.Random(seed), args.nests))
        lines, bad = [], 0
        phase, expected = b.accesses(os.path.join(d, 'O0'), source, 0, '')
        if phase:
            return ["FAIL seed %d O0 %s: %s" % (seed, phase, expected.strip()[:300])], len(sets)
        for s in sets:
            phase, got = b.accesses(os.path.join(d, s), source, 1, SETS[s])
            if phase:
                lines.append('FAIL seed %d %s %s: %s' % (seed, s, phase, got.strip()[:300]))
                bad += 1
            elif got != expected:
                lines.append('FAIL seed %d %s: %s' % (seed, s, first_difference(got, expected)))
                bad += 1
            else:
                lines.append('PASS seed %d %s' % (seed, s))
        return lines, bad

    bad = total = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for lines, n in pool.map(one, range(args.programs)):
            for line in lines:
                print(line)
            bad += n
            total += len(sets)
    print('%d passed, %d failed' % (total - bad, bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
