#!/usr/bin/env python3
"""Writes C programs of calls, to be run on the simulator against the host
(run_programs.py --programs=<the folder> --support=tests/sim/programs).

Each program has callees of 1 to 8 parameters of the integer types (char,
short, int, long, long long, signed and unsigned), float, double, pointers and
a small structure, and callers that pass them arguments of other types, each
converted to its parameter's: locals, globals and the caller's own
parameters, the same variable in two places of one call, constants, casts,
and at most one call per call (C leaves the order of the arguments open).
Between the calls stand the statements that change which registers the
values go through: dead blocks with locals of their own, stores, copies, a
loop.  Every callee reports each parameter it got, so a value that arrives in
the wrong register, or as the wrong word of a long long, shows in the
output.

The values stay where the host and the target agree: a long or unsigned long
holds what 32 bits hold (the host's are 64 bits wide), so no cast makes a
long of a wider value; a floating value is a small half-integer, not
negative, so every conversion between an integer and a floating type is
exact and defined.

    callgen.py --seed=N [--start=J] [--count=K] --out=DIR [--prefix=cg]

writes DIR/<prefix><N>_<k>.c for k = J .. J+K-1; program k of a seed is the
same whatever the others are, so a slice of a long run can be kept.
"""
import argparse
import os
import random

# name, size on the target, signed
INTEGERS = [('char', 1, True), ('signed char', 1, True), ('unsigned char', 1, False), ('short', 2, True),
            ('unsigned short', 2, False), ('int', 4, True), ('unsigned int', 4, False), ('long', 4, True),
            ('unsigned long', 4, False), ('long long', 8, True), ('unsigned long long', 8, False)]
SIZE = {n: s for n, s, _ in INTEGERS}
SIGNED = {n: g for n, _, g in INTEGERS}
FLOATS = ['float', 'double']
POINTERS = {'int *': 'gi', 'char *': 'gc'}
STRUCT = 'struct pair'
TYPES = [n for n, _, _ in INTEGERS] + FLOATS + list(POINTERS) + [STRUCT]
# the integer types a call's value may have: no long wider than 32 bits on
# the host, no float
RESULTS = [n for n, _, _ in INTEGERS]
NARROW = [n for n, size, signed in INTEGERS if size < 4 and signed]


def family(t):
    if t in SIZE:
        return 'int'
    if t in FLOATS:
        return 'float'
    if t in POINTERS:
        return 'ptr'
    return 'struct'


def accepts(param, arg):
    """Whether an argument of type arg may be passed to a parameter of type
    param: integers and floating types convert into each other, a pointer or
    the structure takes its own type only."""
    fp, fa = family(param), family(arg)
    if fp in ('int', 'float'):
        return fa in ('int', 'float')
    return param == arg


def bounds(t):
    size, signed = SIZE[t], SIGNED[t]
    bits = 8 * size
    return (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)


def integer_value(rng, t, small=False):
    lo, hi = bounds(t)
    if small:
        return rng.randint(max(lo, -1000), min(hi, 1000))
    edges = [0, 1, lo, hi, hi - 1, lo + 1, hi // 2, 2, 100, 255 % (hi + 1)]
    edges = [v for v in edges if lo <= v <= hi]
    if rng.random() < 0.5:
        return rng.choice(edges)
    return rng.randint(lo, hi)


def integer_literal(t, v):
    """A constant of type t and value v, as C89 and long long write it."""
    suffix = {'int': '', 'unsigned int': 'U', 'long': 'L', 'unsigned long': 'UL', 'long long': 'LL',
              'unsigned long long': 'ULL'}
    if t not in suffix:
        return '(%s)%d' % (t, v)
    lo, _ = bounds(t)
    if v == lo and SIGNED[t]:
        return '(%s)(%d%s - 1)' % (t, v + 1, suffix[t])
    if v < 0:
        return '(%s)%d%s' % (t, v, suffix[t])
    return '%d%s' % (v, suffix[t])


class Var:
    def __init__(self, name, type_, value, small):
        self.name, self.type, self.value, self.small = name, type_, value, small


def new_value(rng, t, small=False):
    """A value of type t and its initializer; small: exact in a float."""
    f = family(t)
    if f == 'int':
        v = integer_value(rng, t, small)
        return v, integer_literal(t, v), abs(v) <= 1000
    if f == 'float':
        v = rng.randint(0, 200) / 2
        return v, ('%.1ff' if t == 'float' else '%.1f') % v, True
    if f == 'ptr':
        k = rng.randrange(8)
        return k, '&%s[%d]' % (POINTERS[t], k), True
    a, b, c = rng.randint(-32768, 32767), rng.randint(-128, 127), rng.randint(-(1 << 31), (1 << 31) - 1)
    return (a, b, c), '{%d, %d, %s}' % (a, b, integer_literal('int', c)), True


def cast_allowed(to, from_):
    """A cast the host evaluates as the target does: no long or unsigned long
    of a value 32 bits do not hold, nothing between floating and integer
    types (the conversion at the call does that), no pointer or structure."""
    if family(to) != 'int' or family(from_) != 'int':
        return False
    if to == 'long':
        return SIZE[from_] < 4 or from_ in ('int', 'long')
    if to == 'unsigned long':
        return not SIGNED[from_] and SIZE[from_] <= 4
    return True


class Program:
    def __init__(self, rng, name):
        self.rng, self.name = rng, name
        self.lines = []
        self.globals = []
        self.callees = []  # (name, result type or None, parameter types)
        self.counter = 0
        # the few types most parameters and locals of the program take, so
        # that conversions to one type recur from call to call
        self.palette = rng.sample(RESULTS, rng.randint(2, 5)) + rng.sample(TYPES, rng.randint(0, 2))

    def fresh(self, stem):
        self.counter += 1
        return '%s%d' % (stem, self.counter)

    def write_globals(self):
        rng = self.rng
        self.lines += ['#include "out.h"', '', 'unsigned int seen;', '',
                       '/* a bijection of the sum so far and the value: two runs that part at',
                       ' * one value never meet again */',
                       'void note(unsigned int v)', '{', '    seen = (seen ^ v) * 16777619u;',
                       '    seen ^= seen >> 13;', '}', '',
                       'struct pair { short a; char b; int c; };',
                       'int gi[8] = {%s};' % ', '.join(str(rng.randint(-1000, 1000)) for _ in range(8)),
                       'char gc[8] = {%s};' % ', '.join(str(rng.randint(-128, 127)) for _ in range(8))]
        for t in TYPES:
            for _ in range(2):
                v, init, small = new_value(rng, t)
                name = self.fresh('g')
                self.lines.append('%s = %s;' % (self.declarator(t, name), init))
                self.globals.append(Var(name, t, v, small))
        self.lines.append('')

    @staticmethod
    def declarator(t, name):
        return '%s%s' % (t, name) if t.endswith('*') else '%s %s' % (t, name)

    def report(self, t, name):
        f = family(t)
        if f == 'int':
            out = ['note((unsigned int)%s);' % name]
            if SIZE[t] == 8:
                out.append('note((unsigned int)((unsigned long long)%s >> 16 >> 16));' % name)
            return out
        if f == 'float':
            return ['note((unsigned int)(int)(%s * 4));' % name]
        if f == 'ptr':
            return ['note((unsigned int)*%s);' % name]
        return ['note((unsigned int)%s.a);' % name, 'note((unsigned int)%s.b);' % name,
                'note((unsigned int)%s.c);' % name]

    def write_callee(self):
        rng = self.rng
        n = rng.randint(1, 8)
        params = [rng.choice(self.palette) if rng.random() < 0.8 else rng.choice(TYPES) for _ in range(n)]
        result = rng.choice(RESULTS + [None])
        name = self.fresh('f')
        self.callees.append((name, result, params))
        decl = ', '.join(self.declarator(t, 'p%d' % i) for i, t in enumerate(params))
        self.lines.append('%s %s(%s)' % (result or 'void', name, decl))
        self.lines.append('{')
        self.lines.append('    note(%d);' % self.counter)
        for i, t in enumerate(params):
            self.lines += ['    ' + s for s in self.report(t, 'p%d' % i)]
        if result:
            self.lines.append('    return (%s)(seen >> 3);' % result)
        self.lines += ['}', '']

    def argument(self, param, scope, used, nested_ok, depth):
        """An argument expression for a parameter of type param: mostly a
        local or a parameter of the caller (whose conversions LIL generation
        makes in temporaries of the conversion's type, shared from call to
        call), or a variable the call already passes."""
        rng = self.rng
        small = family(param) == 'float'

        def fits(v):
            return accepts(param, v.type) and (v.small or not small)
        near = [v for v in scope if fits(v) and v not in self.globals]
        far = [v for v in self.globals if fits(v)]
        reused = [v for v in used if fits(v)]
        r = rng.random()
        for pool, bound in ((reused, 0.2), (near, 0.6), (far, 0.72)):
            if pool and r < bound:
                v = rng.choice(pool)
                used.append(v)
                return v.name, v
        if r < 0.8 and family(param) == 'int':
            casts = [v for v in scope if family(v.type) == 'int']
            v = rng.choice(casts)
            to = rng.choice(self.palette)
            if family(to) == 'int' and cast_allowed(to, v.type):
                used.append(v)
                return '(%s)%s' % (to, v.name), None
        if r < 0.86 and nested_ok[0] and depth == 0 and family(param) == 'int':
            valued = [c for c in self.callees if c[1]]
            if valued:
                nested_ok[0] = False
                return self.call_expression(rng.choice(valued), scope, depth + 1), None
        if family(param) == 'struct':
            # a structure constant is a global of its own
            v = rng.choice(far)
            return v.name, v
        t = param if family(param) != 'int' or rng.random() < 0.6 else rng.choice(RESULTS)
        _, literal, _ = new_value(rng, t, small)
        return literal, None

    def call_expression(self, callee, scope, depth=0):
        name, _, params = callee
        used = []
        nested_ok = [True]
        args = [self.argument(p, scope, used, nested_ok, depth)[0] for p in params]
        return '%s(%s)' % (name, ', '.join(args))

    def filler(self, scope, locals_, indent):
        rng = self.rng
        r = rng.random()
        ints = [v for v in scope if family(v.type) == 'int']
        if r < 0.3:
            t = rng.choice(RESULTS)
            src = [v for v in ints if cast_allowed(t, v.type) or v.type == t]
            if src:
                return [indent + '{', indent + '    %s = %s;' % (self.declarator(t, self.fresh('u')),
                                                              rng.choice(src).name), indent + '}']
        if r < 0.45:
            t = rng.choice(RESULTS)
            src = [g for g in self.globals if g.type == t]
            return [indent + 'if (0) {', indent + '    %s = %s;' % (self.declarator(t, self.fresh('u')),
                                                                  src[0].name), indent + '}']
        if r < 0.6 and ints:
            v = rng.choice([l for l in locals_ if family(l.type) == 'int'] or ints)
            g = [x for x in self.globals if x.type == v.type]
            if g:
                g[0].small = g[0].small and v.small
                return [indent + '%s = %s;' % (g[0].name, v.name)]
        if r < 0.8:
            mine = [l for l in locals_ if family(l.type) in ('int', 'float')]
            if mine:
                v = rng.choice(mine)
                # the statement may stand in a branch: the old value may stay
                value, literal, small = new_value(rng, v.type, v.small and family(v.type) == 'int')
                v.value, v.small = value, v.small and small
                return [indent + '%s = %s;' % (v.name, literal)]
        return [indent + 'note(%d);' % rng.randint(0, 99)]

    def call_statement(self, scope, locals_, indent):
        rng = self.rng
        callee = rng.choice(self.callees)
        call = self.call_expression(callee, scope)
        r = rng.random()
        result = callee[1]
        if result and r < 0.25:
            same = [l for l in locals_ if l.type == result]
            if same:
                v = rng.choice(same)
                v.small = False
                return [indent + '%s = %s;' % (v.name, call)]
        if result and r < 0.45:
            return [indent + 'if (%s) {' % call] + self.filler(scope, locals_, indent + '    ') + \
                   [indent + '    note(%d);' % rng.randint(0, 99), indent + '}']
        if result and r < 0.6:
            return [indent + 'note((unsigned int)%s);' % call]
        return [indent + call + ';']

    def write_caller(self):
        rng = self.rng
        name = self.fresh('c')
        params = [Var('q%d' % i, rng.choice(RESULTS), None, False) for i in range(rng.randint(0, 3))]
        decl = ', '.join(self.declarator(p.type, p.name) for p in params) or 'void'
        self.lines += ['void %s(%s)' % (name, decl), '{']
        locals_ = []
        for _ in range(rng.randint(2, 7)):
            r = rng.random()
            # narrow locals most: a char or short passed to a wider or unsigned
            # parameter is converted in a temporary of the parameter's type
            t = rng.choice(NARROW) if r < 0.4 else rng.choice(TYPES) if r < 0.6 else rng.choice(self.palette)
            v, init, small = new_value(rng, t)
            var = Var(self.fresh('v'), t, v, small)
            locals_.append(var)
            self.lines.append('    %s = %s;' % (self.declarator(t, var.name), init))
        self.lines.append('    int i;')
        scope = locals_ + params + self.globals
        for _ in range(rng.randint(3, 8)):
            r = rng.random()
            if r < 0.55:
                self.lines += self.call_statement(scope, locals_, '    ')
            elif r < 0.65:
                self.lines.append('    for (i = 0; i < 2; i++)')
                self.lines += self.call_statement(scope, locals_, '        ')
            else:
                self.lines += self.filler(scope, locals_, '    ')
        self.lines += ['}', '']
        return name, params

    def write(self):
        rng = self.rng
        self.write_globals()
        for _ in range(rng.randint(4, 7)):
            self.write_callee()
        callers = [self.write_caller() for _ in range(rng.randint(3, 5))]
        self.lines += ['int main(void)', '{']
        for name, params in callers:
            args = ', '.join(integer_literal(p.type, integer_value(rng, p.type)) for p in params)
            self.lines += ['    seen = 0;', '    %s(%s);' % (name, args), '    put_str("%s ");' % name,
                           '    put_hex(seen);']
        self.lines += ['    return 0;', '}']
        return '\n'.join(self.lines) + '\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--seed', type=int, required=True)
    ap.add_argument('--start', type=int, default=0)
    ap.add_argument('--count', type=int, default=1)
    ap.add_argument('--out', required=True)
    ap.add_argument('--prefix', default='cg')
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for k in range(a.start, a.start + a.count):
        rng = random.Random('%d/%d' % (a.seed, k))
        text = Program(rng, '%s%d_%d' % (a.prefix, a.seed, k)).write()
        with open(os.path.join(a.out, '%s%d_%d.c' % (a.prefix, a.seed, k)), 'w') as f:
            f.write('/* callgen.py --seed=%d, program %d */\n' % (a.seed, k) + text)


if __name__ == '__main__':
    main()
