"""Programs whose values pass through the places a reference takes in the
low-level code: 64-bit additions, subtractions and negations (a carry or
borrow as a third operand), shifts and comparisons of every integer width,
signed and unsigned, on parameters, locals, globals, statics, structure
members and bit-fields, with a call that writes a global between a value's
definition and its uses.  main calls each function over a few arguments
and prints a checksum.  The programs go into the folder given, for
tests/sim/run_programs.py (with --support naming the folder of out.c).

usage: leaf_operands_gen.py FOLDER [--seed N] [--programs N] [--functions N]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seeded_programs import program_of, write_seeded_programs  # noqa: E402

TYPES = ['signed char', 'unsigned char', 'short', 'unsigned short', 'int', 'unsigned int',
         'long long', 'unsigned long long']
PLACES = ['param', 'local', 'global', 'static', 'member', 'field']


def place(r, n, k, t, decls, locals_, body):
    """A name of type t (a bit-field of its width when t allows) and its
    setting from the parameters."""
    kind = r.choice(PLACES)
    if kind == 'field' and t in ('long long', 'unsigned long long', 'signed char', 'unsigned char'):
        kind = 'member'
    name = 'v%d' % k
    if kind == 'param':
        return 'a', None
    if kind == 'local':
        locals_.append('    %s %s;' % (t, name))
        body.append('    %s = (%s)(a * %d + b);' % (name, t, r.randint(1, 9)))
        return name, None
    if kind in ('global', 'static'):
        decls.append('%s%s g%d_%d;' % ('static ' if kind == 'static' else '', t, n, k))
        body.append('    g%d_%d = (%s)(b - a * %d);' % (n, k, t, r.randint(1, 9)))
        return 'g%d_%d' % (n, k), 'g%d_%d' % (n, k)
    if kind == 'member':
        decls.append('struct m%d_%d { int pad; %s m; } s%d_%d;' % (n, k, t, n, k))
        body.append('    s%d_%d.m = (%s)(a ^ b);' % (n, k, t))
        return 's%d_%d.m' % (n, k), 's%d_%d.m' % (n, k)
    signed = not t.startswith('unsigned')
    width = r.randint(3, 15)
    decls.append('struct f%d_%d { unsigned int lo : 5; %s f : %d; } b%d_%d;' %
                 (n, k, 'int' if signed else 'unsigned int', width, n, k))
    body.append('    b%d_%d.f = a + %d;' % (n, k, r.randint(0, 40)))
    return 'b%d_%d.f' % (n, k), 'b%d_%d.f' % (n, k)


def function(r, n):
    decls = ['long long w%d;' % n]
    body = []
    locals_ = []
    pt = r.choice(TYPES)
    exprs = []
    written = []
    for k in range(r.randint(3, 6)):
        t = r.choice(TYPES)
        name, shared = place(r, n, k, t, decls, locals_, body)
        if shared:
            written.append((shared, t))
        op = r.choice(['+', '-', 'neg', '<<', '>>', '<', '>=', '==', '*'])
        other = r.choice(['b', 'w%d' % n, '(long long)((unsigned long long)a << 33)', '0x7FFFFFFFLL', '-1'])
        # the arithmetic in unsigned long long, so that no result overflows;
        # comparisons and right shifts see the signed value
        if op == 'neg':
            e = '-(unsigned long long)%s' % name
        elif op == '<<':
            e = '((unsigned long long)%s << (b & %d))' % (name, r.choice([7, 31, 63]))
        elif op == '>>':
            e = '(unsigned long long)((long long)%s >> (b & %d))' % (name, r.choice([7, 31, 63]))
        elif op in ('+', '-', '*'):
            e = '((unsigned long long)%s %s (unsigned long long)(%s))' % (name, op, other)
        else:
            e = '(unsigned long long)((long long)%s %s (%s))' % (name, op, other)
        exprs.append(e)
    body.append('    bump%d(a);' % n)
    lines = ['    s = s * 3 + %s;' % e for e in exprs]
    for shared, t in written:
        lines.append('    s += (unsigned long long)%s;' % shared)
    head = ['static void bump%d(int a) { w%d += a * 0x100000001LL; }' % (n, n),
            'static unsigned long long f%d(%s a, int b)' % (n, pt), '{',
            '    unsigned long long s = (unsigned long long)w%d;' % n]
    body = head + locals_ + body + lines + ['    return s;', '}']
    call = ('    for (k = -2; k < 3; k++) {\n'
            '        unsigned long long v = f%d(k * 37 - 5, 9 - k * 4);\n'
            '        put_hex((unsigned int)v);\n'
            '        put_hex((unsigned int)(v >> 32));\n'
            '    }' % n)
    return decls, body, call


program = program_of(function)


if __name__ == '__main__':
    write_seeded_programs(program, 'leaves', 4)
