/* Register arguments of calls at -optimize=0, each read where the value of
 * another argument of the call could overwrite it: the fourth argument
 * loaded on its way through the register of the second (f1), a char global
 * as the fourth argument (c3), a global as the fifth with a long long on
 * the stack between (c0), a repeated variable whose fourth place goes by the
 * register of the first (c5), and a long long variable passed to an int
 * parameter, whose high word is loaded beside the low one (ll).  The code
 * around each call (the calls after it, the dead blocks) is part of the
 * case: it decides the registers that the values go through.  Every callee
 * reports what it got. */
#include "out.h"

unsigned int seen;

/* each step a bijection of the sum so far and the value: two runs that part
 * at one value never meet again, a difference of the sign bit alone included */
void note(unsigned int v)
{
    seen = (seen ^ v) * 16777619u;
    seen ^= seen >> 13;
}

/* the fourth argument over the second */
short m(short a) { note((unsigned int)a); return 0; }
unsigned int d(int a) { note((unsigned int)a); return 0; }
char s(char a, unsigned int b) { note((unsigned int)a); note(b); return 0; }
int g;
int f2(unsigned int a, int b, short c, unsigned int e)
{
    note(a);
    note((unsigned int)b);
    note((unsigned int)c);
    note(e);
    return b;
}
void f1(void)
{
    unsigned int z = 0;
    char one = 1;
    if (f2(one, z, 0, one)) {
        m(d(1));
        s(0, one);
        g = 1;
    }
}

/* a char global as the fourth argument */
long f0(int a, unsigned int b) { note((unsigned int)a); note(b); return 1; }
char f3(short x) { note((unsigned int)x); return 4; }
short f5(int a0, unsigned int a1, unsigned int a2, unsigned int a3)
{
    note((unsigned int)a0);
    note(a1);
    note(a2);
    note(a3);
    return (short)a1;
}
char g1;
long g3;
short g5;
void c3(int a1)
{
    short r;
    long t = 0;
    int v2 = 0;
    f0(1, f3(f5(g5, v2, a1, g5)));
    if (0) {
        unsigned int a4 = g3;
        unsigned int v = t;
    }
    r = f5(g3, a1, 4294967294U, g1);
    note((unsigned int)r);
}

/* the fifth over the first, a long long passed on the stack between */
int f2b(unsigned long a0) { unsigned long h = 8; note((unsigned int)a0); return (unsigned int)h; }
int f8(unsigned int a0, signed char a1, unsigned short a2, long long a3, unsigned long a4, unsigned int a5)
{
    unsigned long h = 9;
    note(a0);
    note((unsigned int)a1);
    note(a2);
    note((unsigned int)a3);
    note((unsigned int)(a3 >> 16));
    note((unsigned int)a4);
    note(a5);
    h = h * 31u + (unsigned long)a0;
    return (int)h;
}
char f13(int a0) { unsigned long h = 14; note((unsigned int)a0); return (char)h; }
void ph(unsigned long v) { note((unsigned int)v); }
long g2 = 2147483647L;
unsigned long g4 = 77U;
void c0(int a0, signed char a1)
{
    ph((unsigned long)f8(a1, 99, (unsigned short)g4, (long long)g4, (unsigned long)g2, (unsigned int)g4));
    if (f2b(a0)) {
        ph(f13(g2));
    }
}

/* a repeated variable whose fourth place goes by the register of the first */
unsigned long f7(unsigned long a0, unsigned long a1, unsigned short a2, unsigned int a4)
{
    note((unsigned int)a0);
    note((unsigned int)a1);
    note(a2);
    note(a4);
    return a0 * 100 + a1;
}
void c5(void)
{
    int t4, t3;
    char t2;
    unsigned long t1;
    char v1 = 0;
    short v2 = 3000;
    t1 = f7(v1, v2, v1, v2);
    note((unsigned int)t1);
    t2 = 13;
    note((unsigned int)t2);
    t3 = 12;
    {
        unsigned long v = t3;
    }
    t4 = 1;
    note((unsigned int)t4);
}

/* a long long variable passed to an int parameter */
int f11(short a, unsigned int b) { note((unsigned int)a); note(b); return 12; }
long f12(int a) { note((unsigned int)a); return a; }
unsigned int g6;
void ll(void)
{
    int k;
    long long t;
    long v1 = 0;
    note((unsigned int)f11(g6, v1));
    t = 5;
    note((unsigned int)f12(t));
    {
        short s = g6 = k = 1;
    }
}

void run(const char *name, unsigned int got)
{
    put_str(name);
    put_str(" ");
    put_hex(got);
}

int main(void)
{
    f1();
    run("f1", seen ^ (unsigned int)g);
    seen = 0;
    c3(99);
    run("c3", seen);
    seen = 0;
    c0(-1, -1);
    run("c0", seen);
    seen = 0;
    c5();
    run("c5", seen);
    seen = 0;
    ll();
    run("ll", seen);
    return 0;
}
