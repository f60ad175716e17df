/* long long values as array indices (stores, loads, two dimensions, a
 * pointer's subscript) and long long or double call results stored through
 * pointers and into elements and members narrower than the result, which the
 * callee must not fill with all of its bytes. */
#include "out.h"

static unsigned short a[6] = {1, 2, 3, 4, 5, 6};
static int m[3][4];
static volatile long long v;
static long long w = 2;
struct rec { short lo; int mid; char hi; };
static struct rec r = {1, 2, 3};
static int guard[3] = {0x11111111, 0x22222222, 0x33333333};
static float f[2];
static long long twice(long long x) { return x * 2 + 0x100000001LL; }
static double half(double x) { return x / 2; }
int main(void)
{
    int i, j;
    int *pi = &guard[1];
    short *ps = &r.lo;
    unsigned short *pa = a;
    float *pf = &f[0];
    for (v = 0; v < 3; v += 1)
        a[v] = 65527u;
    a[w + 2] = 7;
    pa[w + 3] += (unsigned short)a[w];
    for (i = 0; i < 6; i++)
        put_hex(a[i]);
    for (w = 0; w < 3; w++) {
        long long k;
        for (k = 0; k < 4; k++)
            m[w][k] = (int)(w * 10 + k);
    }
    for (i = 0; i < 3; i++)
        for (j = 0; j < 4; j++)
            put_hex(m[i][j]);
    *pi = twice(-3);
    *ps = twice(0x7FFF);
    guard[2] = twice(5);
    r.hi = twice(0x40);
    r.mid = twice(-1);
    i = (a[5] = twice(0x12345));
    put_hex(i);
    *pf = half(5.0);
    f[1] = half(-1.0);
    for (i = 0; i < 3; i++)
        put_hex(guard[i]);
    put_hex(r.lo);
    put_hex(r.mid);
    put_hex(r.hi);
    put_hex((int)(f[0] * 4));
    put_hex((int)(f[1] * 4));
    return 0;
}
