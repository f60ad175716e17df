#!/usr/bin/env python3
"""A block-scope extern declaration refers to the declaration of its name
outside the block, and their types must agree: one the block sees (a
file-scope declaration, an outer block's extern, also a global a local
hides) conflicts with 2136 (a function's with 2118), one it cannot see (the
declaration of another block, which a later file-scope declaration meets
too) with 2144.  Types that agree stay silent, and the block's declaration
forms no composite type outside it.  Usage: block-externs.py WORK_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

CASES = [
    ('file-scope object', 'extern int z;\nint f(void) { extern double z; return z; } //!', 2136),
    ('file-scope function', 'int h(void);\nint f(void) { extern double h(void); return h(); } //!', 2118),
    ('object for a function', 'int h(void);\nint f(void) { extern int h; return h; } //!', 2136),
    ('qualifier', 'extern const int c;\nint f(void) { extern int c; return c; } //!', 2136),
    ('same block', 'int f(void) { extern int z; extern double z; return z; } //!', 2136),
    ('outer block', 'int f(void) {\n  extern int z;\n  { extern long long z; return z; } //!\n}', 2136),
    ('global hidden by a local', 'int x;\nint f(void) { int x = 1; { extern char *x; return x != 0; } } //!', 2136),
    ('another block', 'int f(void) { extern int z; return z; }\nint g(void) { extern double z; return z; } //!',
     2144),
    ('file scope after a block', 'int f(void) { extern int z; return z; }\ndouble z; //!', 2144),
    ('definition after a block', 'int f(void) { extern void k(void); k(); return 0; }\nint k(void) { return 1; } //!',
     2144),
    ('declaration after a block', 'int f(void) { extern void k(void); k(); return 0; }\nint k(void); //!', 2144),
    ('same types', 'extern int z;\nint f(void) { extern int z; { extern int z; } return z; }\nint z = 1;', 0),
    ('bound in a block', 'int h[];\nint f(void) { extern int h[4]; return h[1]; }\nint h[4];', 0),
    ('no parameter list', 'int f(void) { extern int k(); return k(1); }\nint k(int a) { return a; }', 0),
    ('hidden by a local', 'int x;\nint f(void) { int x = 1; { extern int x; return x; } }', 0),
    ('static global', 'static int s;\nint f(void) { extern int s; return s; }', 0),
    ('typedef', 'typedef int I;\nextern I q;\nint f(void) { extern int q; return q; }', 0),
    ('later blocks', 'int f(void) { extern int z; return z; }\nint g(void) { extern int z; return z; }\nint z;', 0),
]

if __name__ == '__main__':
    sys.exit(diagnose.main(CASES))
