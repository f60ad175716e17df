#!/usr/bin/env python3
"""Arguments against the callee's prototype, each converted as if assigned
to its parameter: one that no assignment converts is 2201 (an integer to a
structure or a pointer, a structure to a scalar or another structure, a
pointer to an arithmetic type, a double to a pointer), a pointer to another
pointed-to type is warning 1016, one whose pointed-to qualifiers the
parameter lacks warning 1026, a void argument 2216; the conversions C allows
are silent.  Usage: argument-types.py WORK_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

PROLOGUE = '''struct S { int i; char c[40]; } s;
struct T { int i; } t;
int *p, **pp; char *q; double d; const char *cq; volatile int *vp; void *vv;
int a[4]; unsigned char uc[8]; float fl; long l;
void fs(struct S); void fd(double); void fi(int); void fpi(int *); void fc(char *);
void fcc(const char *); void fv(void *); void fcv(const volatile void *);
int fint(int); int fdbl(double); void fq(int (*)(double)); void fvoid(void);
int printf(const char *, ...); char *strcpy(char *, const char *);
'''

CASES = [
    ('array of int for an array of volatile int', 'int inv(volatile int m[][2]); int mat[2][2];\n'
     'int g(void) { return inv(mat); } //!', 1016),
    ('array of volatile int for an array of int', 'int inw(int m[][2]); volatile int vmat[2][2];\n'
     'int g(void) { return inw(vmat); } //!', 1016),
    ('enumeration pointer for an int pointer', 'enum E { E1 } *ep; void g(void) { fpi(ep); fpi(&a[0]); }', 0),
    ('int to structure', 'void g(void) { fs(1); } //!', 2201),
    ('structure to double', 'void g(void) { fd(s); } //!', 2201),
    ('structure to int', 'void g(void) { fi(s); } //!', 2201),
    ('other structure', 'void g(void) { fs(t); } //!', 2201),
    ('int to pointer', 'void g(void) { fpi(1); } //!', 2201),
    ('double to pointer', 'void g(void) { fpi(d); } //!', 2201),
    ('structure to pointer', 'void g(void) { fc(s); } //!', 2201),
    ('pointer to int', 'void g(void) { fi(p); } //!', 2201),
    ('pointer to double', 'void g(void) { fd(p); } //!', 2201),
    ('second argument to strcpy', 'void g(char *b) { strcpy(b, 7); } //!', 2201),
    ('format of printf', 'void g(void) { printf(d); } //!', 2201),
    ('int * to char *', 'void g(void) { fc(p); } //!', 1016),
    ('int ** to int *', 'void g(void) { fpi(pp); } //!', 1016),
    ('unsigned char array to char *', 'void g(void) { fc(uc); } //!', 1016),
    ('function of another type', 'void g(void) { fq(fint); } //!', 1016),
    ('int * to strcpy', 'void g(void) { strcpy(p, "x"); } //!', 1016),
    ('const dropped', 'void g(void) { fc(cq); } //!', 1026),
    ('volatile dropped', 'void g(void) { fpi(vp); } //!', 1026),
    ('const dropped for void *', 'void g(void) { fv(cq); } //!', 1026),
    ('void argument', 'void g(void) { fi(fvoid()); } //!', 2216),
    ('void argument without prototype', 'int h(); void g(void) { h(fvoid()); } //!', 2216),
    ('void argument after the named ones', 'void g(void) { printf("%d", fvoid()); } //!', 2216),
    ('arithmetic conversions', 'void g(void) { fi(d); fd(1); fi(fl); fd(l); fi(\'c\'); }', 0),
    ('pointers that agree', 'void g(void) { fpi(p); fpi(a); fc(q); fcc(q); fcc(cq); fc("lit"); }', 0),
    ('void pointers', 'void g(void) { fv(p); fv(q); fpi(vv); fcv(cq); fcv(vp); fv(fint); }', 0),
    ('null pointer constants', 'void g(void) { fpi(0); fc(0L); fv((void *)0); fpi((int *)0); }', 0),
    ('structure of its own type', 'void g(void) { fs(s); }', 0),
    ('function that agrees', 'void g(void) { fq(fdbl); fq(&fdbl); fq(0); }', 0),
    ('arguments after the named ones', 'void g(void) { printf("%d %s %f", 1, q, d); printf(cq, s); }', 0),
]

if __name__ == '__main__':
    sys.exit(diagnose.main(CASES, PROLOGUE))
