#!/usr/bin/env python3
"""A declaration shall declare a declarator, a tag or the constants of an
enumeration: at file scope and in a block, one that declares nothing (`int;`,
a storage class or qualifier without a declarator, a typedef name alone, a
structure or union without tag or declarator) is warning 1033; a member
declaration without a declarator is a syntax error (2500); the
declarations of tags and enumerations, and an unnamed bit-field, stay
silent.  Usage: empty-declarations.py WORK_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

CASES = [
    ('type alone', 'int; //!', 1033),
    ('qualifier alone', 'const; //!', 1033),
    ('storage class and type', 'static int; //!', 1033),
    ('typedef without a name', 'typedef int; //!', 1033),
    ('typedef name alone', 'typedef int T;\nT; //!', 1033),
    ('structure without tag', 'struct { int a; }; //!', 1033),
    ('union without tag', 'union { int a; }; //!', 1033),
    ('in a block', 'int f(void) {\n  int; //!\n  return 0;\n}', 1033),
    ('structure without tag in a block', 'int f(void) {\n  struct { int a; }; //!\n  return 0;\n}', 1033),
    ('member without declarator', 'struct S { int a; int ; } s; //!', 2500),
    ('structure member without declarator', 'struct S { int a; struct { int b; }; } s; //!', 2500),
    ('tags', 'struct s;\nstruct s { int a; };\nstruct s;\nunion u;\nunion u { int a; };\nextern struct t;', 0),
    ('enumerations', 'enum e { A };\nenum { B };\nenum e;', 0),
    ('tags in a block', 'int f(void) {\n  struct s;\n  struct s { int a; } x;\n  enum { D };\n  x.a = D;\n'
     '  return x.a;\n}', 0),
    ('unnamed bit-field', 'struct S { int : 3; int a; } s;', 0),
]

if __name__ == '__main__':
    sys.exit(diagnose.main(CASES))
