/* The functions of ilc-round-trip.test, each written as the C form of its IL
 * and compiled back: floating constants that ten decimals do not carry,
 * 64-bit constants beyond 32 bits, strings with quotes, backslashes and
 * control characters, blocks nested in blocks, results returned through
 * memory (long longs, structures), long runs of statements (one scope and
 * several when compiled from the source).  No branch: the form keeps no
 * block boundary.  A function the test reads back is left out of this
 * file's own compilation (WRITTEN_<name>). */
#ifndef WRITTEN_f4
float f4(float x) { return x * -0.1f - 1e-20f * x + 3.0f; }
#endif
#ifndef WRITTEN_d8
double d8(double x) { return x * 0.1 + 1e-200 * x - 2.5; }
#endif
#ifndef WRITTEN_tiny
double tiny(double x) { return x * 2.2250738585072014e-308 * 1e308 + 0.30000000000000004; }
#endif
#ifndef WRITTEN_l64
long long l64(long long a) { return a * 81985529216486895LL + 0x100000000LL; }
#endif
#ifndef WRITTEN_u64
unsigned long long u64(unsigned long long a) { return (a ^ 0xF0000000000000F0ULL) >> 3; }
#endif
#ifndef WRITTEN_text
int text(int i) { return "a\"b\\c\n\tq\001z"[i & 7]; }
#endif
#ifndef WRITTEN_name
const char *name(void) { return "say \"hi\"\n"; }
#endif
#ifndef WRITTEN_nest
int nest(int a)
{
    int s = a * 3;
    {
        int t = s + 7;
        {
            int u = t * a;
            s = u - t;
        }
        s += t;
    }
    return s;
}
#endif
struct pair { int a; int b; };
#ifndef WRITTEN_sq
struct pair sq(struct pair *q) { return *q; }
#endif
#ifndef WRITTEN_sp
struct pair sp(struct pair *q, int k)
{
    struct pair r;
    r = q[k & 1];
    return r;
}
#endif
unsigned t0, t1, t2, t3;
#define STEP(i, x, y) s = s * ((i) % 7 + 2) + x - (b ^ (i)); y = s + a;
#define STEP4(i) STEP(i, t0, t1) STEP(i + 1, t1, t2) STEP(i + 2, t2, t3) STEP(i + 3, t3, t0)
#define STEP20(i) STEP4(i) STEP4(i + 4) STEP4(i + 8) STEP4(i + 12) STEP4(i + 16)
#ifndef WRITTEN_wide
unsigned wide(unsigned a, unsigned b)
{
    unsigned s = a;
    STEP20(0)
    STEP20(20)
    return s;
}
#endif
#ifndef WRITTEN_huge
unsigned huge(unsigned a, unsigned b)
{
    unsigned s = a;
    STEP20(0)
    STEP20(20)
    STEP20(40)
    STEP20(60)
    STEP20(80)
    STEP20(100)
    STEP20(120)
    STEP20(140)
    return s;
}
#endif
