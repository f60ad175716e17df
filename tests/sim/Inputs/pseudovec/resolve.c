/* Short loops of constant trip, the only loop of their function or inside
 * a loop of unknown trip: stores of four and of thirty elements, a sum
 * into a scalar, doubles, a volatile read every round, a trip of one, and
 * elements read as soon as the short loop ends. */
#include "out.h"

int x[64], y[64], m[16][4], t[4];
double d[8], e[8];
volatile int port = 5;

static unsigned check(const int* v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static void four(void) { int i; for (i = 0; i < 4; i++) y[i] = x[i] * 2 + 1; }
static void thirty(void) { int i; for (i = 0; i < 30; i++) y[i + 4] = x[i] - x[i + 1]; }
static int summed(void) { int i, s = 7; for (i = 0; i < 8; i++) s = s + x[i] * 3; return s; }
static void doubles(void) { int i; for (i = 0; i < 8; i++) e[i] = d[i] * 0.5 + 1e15; }
static int polled(void) { int i, s = 0; for (i = 0; i < 3; i++) s = s * 7 + port; return s; }
static void once(void) { int i; for (i = 2; i < 3; i++) y[i] = -x[i]; }
static int rows(int n)
{
    int i, j, s = 0;
    for (j = 0; j < n; j++) {
        for (i = 0; i < 4; i++)
            t[i] = m[j][i] * 3 + j;
        s += t[0] - t[3];
    }
    return s;
}
static void counted(int n)
{
    int i, j;
    for (j = 0; j < n; j++)
        for (i = 0; i < 4; i++)
            m[j][i] = x[i] + j * 2;
}

int main(void)
{
    int i;
    for (i = 0; i < 64; i++)
        x[i] = (i * 37) % 19 - 9;
    for (i = 0; i < 8; i++)
        d[i] = (double)(i * 5 % 7) / 4.0;
    four();
    thirty();
    once();
    put_hex(check(y, 64));
    put_hex((unsigned)summed());
    doubles();
    for (i = 0; i < 8; i++)
        put_hex((unsigned)(long long)(e[i] * 4.0));
    put_hex((unsigned)polled());
    counted(16);
    put_hex(check(&m[0][0], 64));
    put_hex((unsigned)rows(16));
    return 0;
}
