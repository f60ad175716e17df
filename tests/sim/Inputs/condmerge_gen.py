# Writes a C program of loops whose bodies hold branches that the constants
# decide (a literal, a local given a constant before the loop, a comparison
# of unsigned or narrow constants, a chain of && and || of such), constant
# switches and branches with an empty arm.  The conditional eliminations cut
# the way not taken and then merge the blocks left joined by one edge inside
# the loops, so the shapes vary what lies around the cut: the branch at the
# head, the middle or the end of the body, in a for, while or do loop or in
# the inner or outer loop of a nest, under a branch on the data, arms with a
# break, a continue, an inner loop, a call or a volatile access, arms that
# are empty, and accumulators of every integer width.
#
# usage: condmerge_gen.py SEED COUNT > program.c
import random
import sys

from genmain import write_main

# (no long: the host's is wider than the target's; no signed char: a sum
# leaves its range)
TYPES = ['int', 'unsigned int', 'short', 'unsigned short', 'unsigned char', 'long long', 'unsigned long long']


def constant_condition(rnd, want):
    """A condition of the truth value `want` that the constants decide, and
    the declarations of the locals it reads (given their constants before
    the loop, so that propagation reaches them)."""
    kind = rnd.choice(['literal', 'local', 'unsigned', 'narrow', 'chain'])
    if kind == 'literal':
        return ('1' if want else '0'), []
    if kind == 'local':
        k = rnd.randint(-5, 9)
        limit = k - 1 if want else k + 1
        return 'k > %d' % limit, ['int k = %d;' % k]
    if kind == 'unsigned':
        k = rnd.randint(0, 9)
        return ('u != %uu' if want else 'u == %uu') % (k + 1), ['unsigned int u = %uu;' % k]
    if kind == 'narrow':
        k = rnd.randint(200, 255)
        return ('w >= %d' if want else 'w < %d') % k, ['unsigned char w = %d;' % k]
    # a chain: the short-circuit expansion makes one branch of each operand
    k = rnd.randint(1, 6)
    if want:
        return '(k > 0 && k < %d) || k == 99' % (k + 3), ['int k = %d;' % k]
    return '(k < 0 || k > %d) && k != 99' % (k + 3), ['int k = %d;' % k]


def statement(rnd, loop, depth):
    """One statement of an arm or of the body around the branch; `loop`
    tells which variable counts the innermost loop."""
    forms = ['s += %s;' % loop, 's ^= a + %d;' % rnd.randint(1, 9), 's -= %d;' % rnd.randint(1, 5),
             'g[%s & 3] += (int)s;' % loop, 's += h(%s);' % loop, 'vg = (int)s;', 's += vg & 7;',
             'if ((a ^ %s) & 1) s += 3; else s -= 1;' % loop]
    if depth < 1:
        forms += ['for (j = 0; j < 3; j++) s += j + a;']
    if loop == 'i':
        forms += ['if (a == %d) break;' % rnd.randint(0, 3)]
    return rnd.choice(forms)


def arm(rnd, loop, depth, empty_ok):
    n = rnd.choice([0, 1, 1, 2] if empty_ok else [1, 1, 2])
    return [statement(rnd, loop, depth) for _ in range(n)]


def branch(rnd, loop, depth, decls):
    """The branch the constants decide, or a constant switch, or a branch on
    the data with an empty arm; its lines."""
    kind = rnd.choice(['if', 'if', 'ifelse', 'ifelse', 'switch', 'blank'])
    if kind == 'switch':
        k = rnd.randint(0, 4)
        decls.append('int q = %d;' % k)
        lines = ['switch (q) {']
        for case in rnd.sample(range(5), rnd.randint(1, 3)):
            lines.append('case %d: %s break;' % (case, ' '.join(arm(rnd, loop, depth, True))))
        if rnd.random() < 0.6:
            lines.append('default: %s break;' % ' '.join(arm(rnd, loop, depth, True)))
        return lines + ['}']
    if kind == 'blank':
        cond = rnd.choice(['a > %s' % loop, 'vg > 2', '(a & 1) == 0', 'h(%s) > 4' % loop])
        if rnd.random() < 0.5:
            return ['if (%s) { }' % cond]
        return ['if (%s) { } else { }' % cond]
    cond, more = constant_condition(rnd, rnd.random() < 0.5)
    decls.extend(d for d in more if d not in decls)
    lines = ['if (%s) {' % cond] + arm(rnd, loop, depth, True)
    if kind == 'ifelse':
        lines += ['} else {'] + arm(rnd, loop, depth, True)
    return lines + ['}']


def body(rnd, loop, depth, decls):
    """A loop body: statements around the decided branch, which may sit
    under a branch on the data."""
    before = [statement(rnd, loop, depth) for _ in range(rnd.choice([0, 0, 1, 2]))]
    after = [statement(rnd, loop, depth) for _ in range(rnd.choice([0, 0, 1, 2]))]
    inner = branch(rnd, loop, depth, decls)
    if rnd.random() < 0.25:
        inner = ['if (a & %d) {' % rnd.choice([1, 2, 4])] + inner + ['}']
    return before + inner + after


def loop_lines(rnd, decls):
    shape = rnd.choice(['for', 'for', 'while', 'do', 'nest_inner', 'nest_outer'])
    if shape == 'for':
        return ['for (i = 0; i < n; i++) {'] + body(rnd, 'i', 0, decls) + ['}']
    if shape == 'while':
        # the count steps first, so that a continue cannot stop it
        return ['i = 0;', 'while (i < n) {', 'i++;'] + body(rnd, 'i', 0, decls) + ['}']
    if shape == 'do':
        return ['i = 0;', 'if (n > 0) do {'] + body(rnd, 'i', 0, decls) + ['} while (++i < n);']
    if shape == 'nest_inner':
        return (['for (i = 0; i < n; i++) {', 's += i;', 'for (m = 0; m < 3; m++) {'] + body(rnd, 'm', 1, decls) +
                ['}', '}'])
    return (['for (i = 0; i < n; i++) {'] + body(rnd, 'i', 1, decls) + ['for (m = 0; m < 2; m++) s += m ^ a;', '}'])


def indent(lines, depth):
    """The lines indented by their braces."""
    out = []
    for line in lines:
        closing = line.startswith('}')
        out.append('    ' * (depth - closing) + line)
        depth += line.count('{') - line.count('}')
    return out


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rnd = random.Random(seed)
    out = ['/* condmerge_gen.py %d %d */' % (seed, count), '#include "out.h"', 'static int g[4];',
           'static volatile int vg;', 'static int h(int x) { return (x * 5 + 3) & 15; }']
    calls = []
    for n in range(count):
        t = rnd.choice(TYPES)
        decls = []
        loop = loop_lines(rnd, decls)
        out.append('static unsigned int f%d(int n, int a)' % n)
        out.append('{')
        out.append('    int i = 0, j = 0, m = 0;')
        out.append('    %s s = (%s)a;' % (t, t))
        out += ['    ' + d for d in decls]
        out += indent(loop, 1)
        out.append('    s += (%s)(j + m);' % t)
        if t.endswith('long long'):
            out.append('    return (unsigned int)(s ^ (s >> 32)) + (unsigned int)g[n & 3];')
        else:
            out.append('    return (unsigned int)s + (unsigned int)g[n & 3];')
        out.append('}')
        a = rnd.randint(0, 9)
        for trips in (0, 1, rnd.randint(2, 7)):
            calls.append('f%d(%d, %d)' % (n, trips, a))
    write_main(out, calls)
    print('\n'.join(out))


main()
