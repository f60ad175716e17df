#!/usr/bin/env python3
"""Plain char, signed char and unsigned char are three types: wherever two
types must be compatible (a redeclaration, a prototype against its
definition, a pointer assigned, initialized, passed, returned, compared or
chosen by `?:`), each of the six ordered pairs of distinct character types
draws the message its place gives to other types that do not agree, while
a type against itself, however it is spelled (`char signed`, a typedef),
and `signed` on the other integer types (`signed int` is `int`) draw none.
The values of the three convert without a message.  Each place is a
template over two types; every pair goes through every template.
Usage: char-types.py WORK_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

PROLOGUE = 'typedef signed char SC;\ntypedef char PC;\n'

# (place, source over {a} and {b}, message when the types differ)
PLACES = [
    ('object redeclared', 'extern {a} x;\n{b} x; //!', 2136),
    ('array redeclared', 'extern {a} x[3];\n{b} x[3]; //!', 2136),
    ('block-scope extern', 'extern {a} z;\nint f(void) {{ extern {b} z; return z; }} //!', 2136),
    ('result pointer', '{a} *f(void);\n{b} *f(void) {{ return 0; }} //!', 2118),
    ('const result pointer', 'static const {a} *f(void);\nstatic const {b} *f(void) {{ return 0; }} //!', 2118),
    ('pointer parameter', 'void k({a} *p);\nvoid k({b} *p) {{ }} //!', 2118),
    ('parameter', 'void k({a} p);\nvoid k({b} p) {{ }} //!', 2118),
    ('prototypes', 'void k(int, {a} *);\nvoid k(int, {b} *); //!', 2118),
    ('initialized pointer', 'int f({a} *p) {{ {b} *q = p; return q != 0; }} //!', 1000),
    ('assigned pointer', 'void f({a} *p, {b} *q) {{ q = p; }} //!', 1000),
    ('pointer to pointer', 'void f({a} **p) {{ {b} **q = p; }} //!', 1000),
    ('function pointer', 'void f(void (*fp)({a})) {{ void (*fq)({b}) = fp; }} //!', 1000),
    ('argument', 'void h({b} *);\nvoid f({a} *p) {{ h(p); }} //!', 1016),
    ('returned pointer', '{b} *r({a} *p) {{ return p; }} //!', 1017),
    ('compared pointers', 'int f({a} *p, {b} *q) {{ return p == q; }} //!', 1002),
    ('chosen pointers', 'int f(int c, {a} *p, {b} *q) {{ return (c ? p : q) != 0; }} //!', 2219),
    ('values', 'int f({a} c) {{ {b} d = c; return d + c; }}', 0),
]

CHARS = ['char', 'signed char', 'unsigned char']
DISTINCT = [(a, b) for a in CHARS for b in CHARS if a != b] + [('PC', 'signed char'), ('SC', 'char')]
SAME = [(c, c) for c in CHARS] + [('char signed', 'signed char'), ('SC', 'signed char'), ('PC', 'char'),
                                  ('int', 'signed int'), ('short', 'signed short'), ('long', 'long signed int'),
                                  ('unsigned', 'unsigned int')]

CASES = [('%s: %s, %s' % (place, a, b), source.format(a=a, b=b), number)
         for place, source, number in PLACES for a, b in DISTINCT]
CASES += [('%s: %s, %s' % (place, a, b), source.replace(' //!', '').format(a=a, b=b), 0)
          for place, source, number in PLACES for a, b in SAME]

if __name__ == '__main__':
    sys.exit(diagnose.main(CASES, PROLOGUE))
