/* The caller of ilc-round-trip.test's functions. */
#include <stdio.h>
float f4(float x);
double d8(double x);
double tiny(double x);
long long l64(long long a);
unsigned long long u64(unsigned long long a);
int text(int i);
const char *name(void);
int nest(int a);
struct pair { int a; int b; };
struct pair sq(struct pair *q);
struct pair sp(struct pair *q, int k);
extern unsigned t0, t1, t2, t3;
unsigned wide(unsigned a, unsigned b);
unsigned huge(unsigned a, unsigned b);
int main(void)
{
    int i;
    /* From -3 to 8, the i & 7 in text takes every index from 0 to 7 (-3 gives 5). */
    for (i = -3; i < 9; i++) {
        long long l = l64(i);
        unsigned long long u = u64((unsigned long long)i * 0x123456789ULL);
        struct pair p[2], r, t;
        unsigned w, h;
        p[0].a = i * 7;
        p[0].b = 100 - i;
        p[1].a = i ^ 0x55;
        p[1].b = -i * 1000;
        r = sq(&p[1]);
        /* i * i is odd just when i is, so sp returns p[1] for odd i and p[0] for even. */
        t = sp(p, i * i);
        printf("%d %ld %ld %ld %08x%08x %08x%08x %d %d\n", i, (long)(f4((float)i) * 1000000.0f),
               (long)(d8(i) * 100000000.0), (long)(tiny(i) * 1000.0), (unsigned)(l >> 32), (unsigned)l,
               (unsigned)(u >> 32), (unsigned)u, text(i), nest(i));
        /* wide and huge both read and rewrite t0 to t3, which carry over between iterations, so
           the calls must keep this order and precede the printf that reads them. */
        w = wide(i, 3 - i);
        h = huge(i * 11, i);
        printf("%d %d %d %d %08x %08x %08x %08x\n", r.a, r.b, t.a, t.b, w, h, t0 ^ t2, t1 - t3);
    }
    printf("%s", name());
    return 0;
}
