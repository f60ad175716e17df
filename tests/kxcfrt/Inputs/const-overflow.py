#!/usr/bin/env python3
"""Integer constant expressions whose value leaves the range of their type:
each signed operation (+, -, *, unary -, /, % of the most negative value by
-1, a left shift whose bits pass the sign bit or whose count reaches the
width) draws warning 1201 at its line, in every place a constant expression
stands (a static initializer, an enumerator value, a case label, an array
bound, an expression in a function); unsigned operations wrap without one,
and so do the operations whose values fit.  The expected message comes from
Python's exact arithmetic, not from the compiler's.  The generator draws
operators, types, operands at the edges of the ranges and places from a
seed; the test keeps a slice.
Usage: const-overflow.py WORK_DIR [--seed=N] [--cases=N]"""
import os
import random
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

# (C type, bits, signed, constant suffix)
TYPES = [('int', 32, True, ''), ('long', 32, True, 'L'), ('long long', 64, True, 'LL'),
         ('unsigned', 32, False, 'U'), ('unsigned long', 32, False, 'UL'), ('unsigned long long', 64, False, 'ULL')]
OPS = ['+', '-', '*', '/', '%', '<<', 'neg']


def spell(value, bits, signed, suffix):
    """A constant of the type with the value (the most negative one as a
    difference, which itself fits)."""
    if signed and value == -(1 << (bits - 1)):
        return '(-%d%s - 1)' % ((1 << (bits - 1)) - 1, suffix)
    if value < 0:
        return '(-%d%s)' % (-value, suffix)
    if not signed:
        return '%d%s' % (value, suffix)
    # a decimal constant above int's range would take a longer type
    return '((%s)%d%s)' % (TYPE_NAME[(bits, signed)], value, suffix) if bits == 32 and suffix == '' else \
        '%d%s' % (value, suffix)


TYPE_NAME = {(b, s): n for n, b, s, _ in TYPES}


def edges(bits, signed):
    if signed:
        hi = (1 << (bits - 1)) - 1
        return [hi, hi - 1, -hi - 1, -hi, -1, 0, 1, 2, 3, 65536, -65536, 46341, -46341]
    top = (1 << bits) - 1
    return [top, top - 1, 0, 1, 2, 65536, 1 << (bits - 1)]


def overflows(op, x, y, bits, signed):
    if not signed:
        return False
    lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    if op == 'neg':
        return not lo <= -x <= hi
    if op == '<<':
        if y < 0 or x == 0:
            return False
        if y >= bits:
            return True
        return x * (1 << y) >= (1 << bits) if x > 0 else x * (1 << y) < lo
    if op in ('/', '%'):
        return y == -1 and x == lo
    exact = {'+': x + y, '-': x - y, '*': x * y}[op]
    return not lo <= exact <= hi


PLACES = [
    ('initializer', 'long long v = ({e}) != 0; //!'),
    ('enumerator', 'enum {{ E0 = ({e}) != 0 }}; //!'),
    ('array bound', 'char a[({e}) != 0 ? 1 : 2]; //!'),
    ('case label', 'int f(int x) {{\n  switch (x) {{ case ({e}) != 0: return 1; }} //!\n  return 0;\n}}'),
    ('function', 'int f(void) {{\n  return ({e}) != 0; //!\n}}'),
    ('static local', 'int f(void) {{\n  static long long s = ({e}) != 0; //!\n  return (int)s;\n}}'),
]


# The shapes the draw may miss: the enumerator after INT_MAX, one message for
# an expression whatever operates on the value afterwards, the promotions.
FIXED = [
    ('product', 'int a = 2147483647 * 2; //!', 1201),
    ('square', 'int b = 65536 * 65536; //!', 1201),
    ('enumerator after INT_MAX', 'enum e { A = 2147483647, B }; //!\nint x = B;', 1201),
    ('third enumerator', 'enum e { A = 2147483646, B,\n C }; //!', 1201),
    ('last enumerator INT_MAX', 'enum e { A = 2147483646, B };', 0),
    ('enumerator given after INT_MAX', 'enum e { A = 2147483647, B = 0, C };', 0),
    ('remainder', 'int r = (-2147483647 - 1) % -1; //!', 1201),
    ('long long quotient', 'long long q = (-9223372036854775807LL - 1) / -1; //!', 1201),
    ('shift into the sign bit', 'int s = 1 << 31;', 0),
    ('shift past the sign bit', 'int t = 2 << 31; //!', 1201),
    ('once per expression', 'int w = (2147483647 + 1) * 2 - 1; //!', 1201),
    ('negated overflow', 'int n = -(2147483647 + 1); //!', 1201),
    ('long is 32 bits', 'long l = 2147483647L + 1L; //!', 1201),
    ('long long operand', 'long long m = 2147483647 * 2LL;', 0),
    ('promoted char', 'int c = (char)127 * (char)127 + (short)-32768 * (short)-32768;', 0),
    ('unsigned operand', 'unsigned u = 4294967295U + 1 + 65536U * 65536U;', 0),
    ('the most negative int', 'int m = -2147483647 - 1; long long k = -2147483648;', 0),
]


def cases(seed, count):
    rnd = random.Random(seed)
    out = list(FIXED)
    for i in range(count):
        name, bits, signed, suffix = rnd.choice(TYPES)
        op = OPS[i % len(OPS)]
        x = rnd.choice(edges(bits, signed))
        if op == '<<':
            y = rnd.choice([0, 1, 2, bits - 2, bits - 1, bits, 16])
            expr = '%s << %d' % (spell(x, bits, signed, suffix), y)
        elif op == 'neg':
            y = 0
            expr = '-%s' % spell(x, bits, signed, suffix)
        elif op in ('/', '%') and signed:
            # the one quotient that overflows is the most negative value's by -1
            lo = -(1 << (bits - 1))
            x = rnd.choice([lo, lo, lo + 1, -1, 7])
            y = rnd.choice([-1, -1, 2, -3, 1])
            expr = '%s %s %s' % (spell(x, bits, signed, suffix), op, spell(y, bits, signed, suffix))
        else:
            y = rnd.choice([v for v in edges(bits, signed) if v != 0])
            expr = '%s %s %s' % (spell(x, bits, signed, suffix), op, spell(y, bits, signed, suffix))
        place, text = rnd.choice(PLACES)
        source = text.format(e=expr)
        bad = overflows(op, x, y, bits, signed)
        if not bad:
            source = source.replace(' //!', '')
        out.append(('%s in %s: %s' % (op, place, expr), source, 1201 if bad else 0))
    return out


if __name__ == '__main__':
    opts = dict(a[2:].split('=', 1) for a in sys.argv[2:] if a.startswith('--'))
    sys.argv = sys.argv[:2]
    sys.exit(diagnose.main(cases(int(opts.get('seed', 1)), int(opts.get('cases', 150)))))
