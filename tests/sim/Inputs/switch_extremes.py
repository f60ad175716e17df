#!/usr/bin/env python3
"""Writes C programs of switches whose cases lie at the extremes of their
selector's type: each function switches on one integer type (char to long
long, signed and unsigned) over one shape of cases (dense at the type's
smallest or largest value, dense across zero or across the sign boundary of
an unsigned type, sparse with both extremes, the two extremes alone, a dense
run and an extreme, cases that are dense only when the values wrap), and
main calls it with every case value, its neighbours and the extremes and
prints what each call returned.  The values are those of the target (long
is 32 bits), written so that the host's build means the same.

    switch_extremes.py SEED FUNCTIONS OUT.c
"""
import random
import sys

# name, bits, signed
TYPES = [('char', 8, True), ('signed char', 8, True), ('unsigned char', 8, False), ('short', 16, True),
         ('unsigned short', 16, False), ('int', 32, True), ('unsigned int', 32, False), ('long', 32, True),
         ('unsigned long', 32, False), ('long long', 64, True), ('unsigned long long', 64, False)]
SHAPES = ['low', 'high', 'middle', 'sparse', 'extremes', 'run_and_extreme', 'wrap']


def bounds(bits, signed):
    return (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)


def literal(v, bits, signed):
    """v as a constant of the type's width that both compilers read alike."""
    if bits == 64:
        if signed:
            return '(-9223372036854775807LL-1)' if v == -(1 << 63) else '%dLL' % v
        return '%dULL' % v
    if bits == 32:
        if signed:
            return '(-2147483647-1)' if v == -(1 << 31) else '%d' % v
        return '%dU' % v
    return '%d' % v


def cases_of(shape, lo, hi, signed, bits, rng):
    k = rng.randint(3, 12)
    if shape == 'low':
        return list(range(lo, lo + k))
    if shape == 'high':
        return list(range(hi - k + 1, hi + 1))
    if shape == 'middle':
        mid = 0 if signed else 1 << (bits - 1)
        return list(range(mid - k // 2, mid - k // 2 + k))
    if shape == 'sparse':
        inner = {rng.randint(lo + 1, hi - 1) for _ in range(min(k, 6))}
        return [lo] + list(inner) + [hi]
    if shape == 'extremes':
        return [lo, hi] + ([0] if signed else [1])
    if shape == 'run_and_extreme':
        start = 0 if rng.random() < 0.5 else (lo if rng.random() < 0.5 else hi - k)
        run = list(range(start, start + k))
        return sorted(set(run + [hi if start < 0 or start == 0 else lo]))
    # wrap: the largest values and the smallest ones, adjacent only around
    # the type's end
    j = rng.randint(1, 4)
    return list(range(hi - j + 1, hi + 1)) + list(range(lo, lo + j))


def main():
    seed, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    text = ['#include "out.h"', '']
    calls = []
    for n in range(count):
        tname, bits, signed = TYPES[rng.randrange(len(TYPES))]
        shape = SHAPES[rng.randrange(len(SHAPES))]
        lo, hi = bounds(bits, signed)
        values = sorted(set(v for v in cases_of(shape, lo, hi, signed, bits, rng) if lo <= v <= hi))
        rng.shuffle(values)
        body = ['/* %s, %s */' % (tname, shape), 'int f%d(%s x)' % (n, tname), '{', '    switch (x) {']
        for i, v in enumerate(values):
            body.append('    case %s: return %d;' % (literal(v, bits, signed), i * 7 + 3))
        if rng.random() < 0.5:
            body.append('    default: return -1;')
        body += ['    }', '    return -2;', '}', '']
        text += body
        probes = {lo, hi, lo + 1, hi - 1, 0 if signed else 1}
        for v in values:
            probes.update(p for p in (v - 1, v, v + 1) if lo <= p <= hi)
        for p in sorted(probes):
            calls.append((n, '(%s)%s' % (tname, literal(p, bits, signed))))
    text += ['int main(void)', '{']
    last = None
    for n, arg in calls:
        if n != last:
            if last is not None:
                text.append('    put_hex(h);')
            text += ['    put_str("f%d ");' % n, '    h = 0;']
            last = n
        text.append('    h = h * 31u + (unsigned int)f%d(%s);' % (n, arg))
    text.append('    put_hex(h);')
    text += ['    return 0;', '}']
    text.insert(2, 'unsigned int h;')
    open(out, 'w').write('\n'.join(text) + '\n')


if __name__ == '__main__':
    main()
