#!/usr/bin/env python3
"""Pointers converted as if by assignment (assignments, initializers of
static and automatic objects, returned values) and pointer operands: a
pointed-to type that does not agree is warning 1000 (1017 returned), one
whose qualifiers the target lacks 1026, a function of another type for a
function pointer 1000; pointers to different types subtracted or compared
are 1002, and so are pointer operands of "?:" that do not go together
(2219).  The conversions C allows are silent.
Usage: pointer-conversions.py WORK_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

PROLOGUE = '''volatile int *vp; const int *cp; int *p; char *q; const char *cq; void *vv;
const int c = 1; volatile int v; int i; int a[4]; const int ca[4];
int fd(double); int fi(int); void fv(void);
struct S { int m; const int k; } s;
enum E { E1 = -2, E2 = 1 } *ep; enum F { F1 } *fp2; long *lp; unsigned *up;
const int **cpp; int **ipp; volatile int vfi(int); void fc(char *);
'''

CASES = [
    ('function pointer initializer', 'int (*fq)(int) = fd; //!', 1000),
    ('function pointer initializer in a block', 'void g(void) { int (*fq)(int) = fd; } //!', 1000),
    ('function pointer assignment', 'int (*fp)(int); void g(void) { fp = fd; } //!', 1000),
    ('function pointer of another result', 'void (*fw)(double) = fd; //!', 1000),
    ('pointer initializer of another type', 'char *pc = &i; //!', 1000),
    ('void function for a void pointer', 'void *pf = fv; //!', 1003),
    ('const dropped in an initializer', 'int *ip = &c; //!', 1026),
    ('const dropped in a block initializer', 'void g(void) { int *ip = &c; } //!', 1026),
    ('const array dropped', 'int *ip = ca; //!', 1026),
    ('const member dropped', 'int *ip = &s.k; //!', 1026),
    ('volatile dropped in an initializer', 'int *ip = &v; //!', 1026),
    ('volatile dropped in an assignment', 'void g(void) { p = vp; } //!', 1026),
    ('const dropped in an assignment', 'void g(void) { p = cp; } //!', 1026),
    ('const dropped for a void pointer', 'void g(void) { vv = cq; } //!', 1026),
    ('const dropped in a return', 'char *g(void) { return cq; } //!', 1026),
    ('returned pointer of another type', 'char *g(void) { return p; } //!', 1017),
    ('difference of different types', 'int g(void) { return p - (char *)q; } //!', 1002),
    ('comparison of different types', 'int g(void) { return p < (int **)0; } //!', 1002),
    ('equality of different types', 'int g(void) { return p == q; } //!', 1002),
    ('conditional of different pointer types', 'void g(int k) { k ? p : q; } //!', 2219),
    ('conditional of different functions', 'int (*h)(int) = 1 ? fi : fd; //!', 2219),
    ('conditional of a pointer and an integer', 'void g(int k) { k ? p : 1; } //!', 2219),
    ('function returning volatile int for one returning int', 'volatile int (*fr)(int, int);\n'
     'int f2(int, int); void g(void) { fr = f2; } //!', 1000),
    ('function returning volatile int initializer', 'int f2(int, int); volatile int (*fr)(int, int) = f2; //!', 1000),
    ('function returning int for one returning volatile int', 'int (*fr)(int) = vfi; //!', 1000),
    ('const added below the pointed-to type', 'void g(void) { cpp = ipp; } //!', 1000),
    ('parameter qualifier of a function pointer', 'void (*pc)(const char *) = fc; //!', 1000),
    ('array of volatile for an array', 'volatile int (*va)[4] = &a; //!', 1000),
    ('enumeration and long', 'void g(void) { lp = ep; } //!', 1000),
    ('enumeration and unsigned', 'void g(void) { up = ep; } //!', 1000),
    ('two enumerations', 'void g(void) { fp2 = ep; } //!', 1000),
    ('enumeration and int', 'int g(int k) { p = ep; ep = p; cp = ep; return *(k ? ep : p) + *(k ? p : ep)'
     ' + (ep == p) + (p - ep); }\nenum E e1; int e1; int h(enum E); int h(int);\n'
     'int (*hp)(int) = h; int (*hq)(enum E) = h;', 0),
    ('qualifiers added', 'const int *a1 = &i; volatile int *a2 = a; const volatile void *a3 = &v;\n'
     'void g(void) { cp = p; vp = &i; cq = q; cp = ca; }', 0),
    ('compatible function pointers', 'int (*f1)(int) = fi; int (*f2)(int) = &fi; int (*f3)(double) = fd;\n'
     'void (*f4)(void) = fv; void *f5 = fi;\nvoid g(void) { f1 = fi; f3 = fd; f1 = 0; }', 0),
    ('void and null pointers', 'int *n1 = 0; char *n2 = (void *)0; void *n3 = &i;\n'
     'void g(void) { p = vv; vv = p; q = 0; p = (int *)0; }', 0),
    ('differences and comparisons', 'int g(void) { return (p - a) + (cp - p) + (p < cp) + (p == cp) + (p == vv)'
     ' + (q == 0) + (p != (int *)0) + (q == (char *)0); }', 0),
    ('conditionals of pointers', 'int (*h)(int) = 1 ? fi : &fi;\n'
     'void g(int k) { q = k ? 0 : q; q = k ? q : 0; p = k ? vv : p; p = k ? p : a; q = k ? "s" : q; }', 0),
    ('string literal for char pointers', 'char *l1 = "x"; const char *l2 = "y";\nvoid g(void) { q = "z"; }', 0),
]

if __name__ == '__main__':
    sys.exit(diagnose.main(CASES, PROLOGUE))
