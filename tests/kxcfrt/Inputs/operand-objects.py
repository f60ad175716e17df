#!/usr/bin/env python3
"""Operands that must be objects: ++ and -- take an arithmetic value or a
pointer to an object (2232 prefix, 2221 postfix; 2206 for what is no
modifiable lvalue), pointer arithmetic and subscripts a pointer to an
object (2215, 2217, 2233), which void, a function and a structure still
incomplete are not; a structure with a const member, also in a member, is
assigned as a whole by no assignment (2220).  Usage: operand-objects.py WORK_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

PROLOGUE = '''struct U; struct U *up; void *v; void (*fp)(void); int *ip;
struct C { const int a; int b; } c1, c2;
struct O { struct C in[2]; int d; } o1, o2;
struct P { int a; } p1;
const int k = 1;
'''

CASES = [
    ('void pointer incremented', 'void g(void) { v++; } //!', 2221),
    ('function pointer incremented', 'void g(void) { ++fp; } //!', 2232),
    ('incomplete structure pointer decremented', 'void g(void) { up--; } //!', 2221),
    ('structure incremented', 'void g(void) { ++p1; } //!', 2232),
    ('const object incremented', 'void g(void) { ++k; } //!', 2206),
    ('incomplete structure pointer plus one', 'void g(void) { up = up + 1; } //!', 2215),
    ('difference of incomplete structure pointers', 'int g(void) { return up - up; } //!', 2217),
    ('incomplete structure pointer subscripted', 'void g(void) { up[1]; } //!', 2233),
    ('structure with a const member assigned', 'void g(void) { c1 = c2; } //!', 2220),
    ('const member inside a member array', 'void g(void) { o1 = o2; } //!', 2220),
    ('objects that count', 'struct U { int x; };\nvoid g(void) { up++; --up; up = up + 1; ip++; ip[1] = 0; '
     'p1.a++; c1.b = 2; c1.b++; }\nint h(void) { return up - up; }', 0),
]

if __name__ == '__main__':
    sys.exit(diagnose.main(CASES, PROLOGUE))
