/* Stores into char and short parameters: the parameter arrives widened to
 * an int, and every increment, compound assignment and plain assignment
 * cuts the value back to the declared type, so an unsigned char counter
 * wraps at 256 and a signed one turns negative at 128; a parameter whose
 * address is taken after a store is still the one object, read through the
 * pointer or by name; and the copy of a narrow parameter of a function that
 * returns a structure keeps off the result's place, passed on the stack. */
#include "out.h"

static unsigned int g;

/* counts up to the wrap: from 250, six steps */
static int wrap(unsigned char p)
{
    for (; p != 0; p++)
        g++;
    return p;
}

static int inc(unsigned char p) { p++; return p; }
static int pre(unsigned char p) { return ++p; }
static int dec(signed char p) { p--; return p; }
static int add(unsigned char p) { p += 200; return p; }
static int set(unsigned char p, int x) { p = x; return p; }
static int mul(short p) { p *= 3; return p; }
static int shl(unsigned short p) { p <<= 4; return p; }
static int post(unsigned char p) { int a = p++; return a + p; }
static void show(unsigned char *q) { put_hex(*q); }
static int seen(unsigned char p) { p = (unsigned char)(p + 255); show(&p); return p; }
static int both(signed char p)
{
    unsigned char *q;
    p += 100;
    q = (unsigned char *)&p;
    return *q + p;
}

struct S {
    short f;
};
static struct S gs = {5};
static struct S pick(short p)
{
    gs.f = (short)(gs.f + p);
    return gs;
}

int main(void)
{
    struct S r;
    unsigned short l = 0xEBB6;
    put_hex(wrap(250));
    put_hex(g);
    put_hex(inc(255));
    put_hex(pre(255));
    put_hex(dec(-128));
    put_hex(add(100));
    put_hex(set(1, 0x1234));
    put_hex(mul(20000));
    put_hex(shl(0x1234));
    put_hex(post(255));
    put_hex(seen(1));
    put_hex(both(100));
    pick(l);
    r = pick(2);
    put_hex(r.f);
    return 0;
}
