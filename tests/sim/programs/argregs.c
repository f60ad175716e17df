/* Plain variables as call arguments at -optimize=0, each computed into its
 * argument register: a value converted for an unsigned parameter in one
 * call (twice: the first and the third argument) and again for another
 * place of a later call (the second, the first, the third), in calls of
 * two, three and four arguments, with other calls between, after the if,
 * and in a loop; and variables rotated through the places of calls of
 * three and four arguments.  Every callee reports what it got, so an
 * argument whose register another argument's value overwrote shows. */
#include "out.h"

unsigned int seen;
int g;

void note(unsigned int v) { seen = seen * 33u + v; }

short m(short a) { note((unsigned int)a); return 0; }
unsigned int d(int a) { note((unsigned int)a); return 0; }
char s(char a, unsigned int b) { note((unsigned int)a); note(b); return 0; }
char s1(unsigned int b, char a) { note((unsigned int)a); note(b); return 0; }
char s3(char a, char a2, unsigned int b) { note((unsigned int)a); note((unsigned int)a2); note(b); return 0; }
int f2(unsigned int a, int b, unsigned int c) { note(a); note((unsigned int)b); note(c); return b + 1; }
int f3(int a, unsigned int b, int c) { note((unsigned int)a); note(b); note((unsigned int)c); return a - c; }
int f4(unsigned int a, int b, unsigned int c, int e) { note(a); note((unsigned int)b); note(c); note((unsigned int)e); return b + 1; }
void t2(unsigned int a, int b) { note(a); note((unsigned int)b); }

/* the third argument's value is converted again for the second place of
 * s: the reduced case */
void second(void) { unsigned int z = 0; int one = 1; if (f2(one, z, one)) { m(d(1)); s(0, one); g += 1; } }
/* the same value for the first and for the third place of the later call */
void first(void) { unsigned int z = 0; int one = 1; if (f2(one, z, one)) { m(d(1)); s1(one, 0); g += 1; } }
void third(void) { unsigned int z = 0; int one = 1; if (f2(one, z, one)) { m(d(1)); s3(0, 0, one); g += 1; } }
/* four arguments */
void four(void) { unsigned int z = 0; int one = 1; if (f4(one, z, one, z)) { m(d(1)); s(0, one); g += 1; } }
/* other values, and a call after the if */
void after(void) { unsigned int z = 5; int one = 7; if (f2(one, z, one)) { m(d(1)); s(0, one); } s(1, one); }
/* in a loop */
void looped(void)
{
    unsigned int z = 5;
    int one = 7, i;
    for (i = 0; i < 2; i++)
        if (f2(one, z, one)) {
            m(d(i));
            s(0, one);
        }
}
/* the later call before the others, and two of them */
void before(void) { unsigned int z = 0; int one = 1; if (f2(one, z, one)) { s(0, one); m(d(1)); } }
void twice(void) { unsigned int z = 0; int one = 1; if (f2(one, z, one)) { m(d(1)); m(d(2)); s(0, one); } }
/* variables through the places of three and of four arguments */
void rotate(int a, int b, int c)
{
    if (f3(a, b, c) != 0) {
        f3(c, a, b);
        t2(b, c);
    }
    f2(b, c, a);
    if (f4(c, a, b, c))
        f4(b, c, a, a);
}

void run(const char *name, void (*f)(void))
{
    seen = 0;
    g = 0;
    f();
    put_str(name);
    put_str(" ");
    put_hex(seen ^ (unsigned int)g);
}

int main(void)
{
    run("second", second);
    run("first", first);
    run("third", third);
    run("four", four);
    run("after", after);
    run("looped", looped);
    run("before", before);
    run("twice", twice);
    seen = 0;
    rotate(5, 6, 7);
    rotate(4, 9, 4);
    put_str("rotate ");
    put_hex(seen);
    return 0;
}
