/* Double precision: the four operations, comparisons, conversions from and
 * to float and the integer types, double arguments and results; results of
 * both precisions stored straight back to memory, with the constant or the
 * other value on either side (every such value is exact in single
 * precision, so that it does not hang on the unit's rounding). */
#include "out.h"

volatile double vals[] = {0.0, 1.0, -1.5, 3.25, 1e100, -2.5e-3, 123456.789, 0.1, 1e-300};
#define N (int)(sizeof vals / sizeof vals[0])

unsigned int h = 11;
void mixi(int v) { h = (h ^ (unsigned int)v) * 16777619u; }
void mixd(double d)
{
    union {
        double d;
        unsigned int u[2];
    } c;
    c.d = d;
    h = (h ^ c.u[0] ^ c.u[1]) * 16777619u;
}

double poly(double x, double a, double b, double c) { return (a * x + b) * x + c; }
double area(int n, double r) { return r * r * (double)n / 2.0; }

double gd = 1.5, dq[2] = {5.0, 0.0};
float gf = 1.5f, fq[2] = {5.0f, 0.0f};
void dmul1(void) { gd = gd * 2.0; }
void dmul2(void) { gd = 2.0 * gd; }
void dadd1(void) { gd = gd + 3.0; }
void dadd2(void) { gd = 3.0 + gd; }
void dsub1(void) { gd = gd - 3.0; }
void dsub2(void) { gd = 3.0 - gd; }
void ddiv1(void) { gd = gd / 4.0; }
void ddiv2(void) { gd = 6.0 / gd; }
void fmul1(void) { gf = gf * 2.0f; }
void fmul2(void) { gf = 2.0f * gf; }
void fadd1(void) { gf = gf + 3.0f; }
void fadd2(void) { gf = 3.0f + gf; }
void fsub1(void) { gf = gf - 3.0f; }
void fsub2(void) { gf = 3.0f - gf; }
void fdiv1(void) { gf = gf / 4.0f; }
void fdiv2(void) { gf = 6.0f / gf; }
void dsubp(double *q, double x) { *q = x - *q; }
void ddivp(double *q, double x) { q[1] = *q / x; q[0] = x / q[1]; }
void fsubp(float *q, float x) { *q = x - *q; }
void fdivp(float *q, float x) { q[1] = *q / x; q[0] = x / q[1]; }

void stored(void)
{
    dmul1(), dmul2(), dadd1(), dadd2(), mixd(gd);
    dsub1(), dsub2(), ddiv1(), ddiv2(), mixd(gd);
    fmul1(), fmul2(), fadd1(), fadd2(), mixd(gf);
    fsub1(), fsub2(), fdiv1(), fdiv2(), mixd(gf);
    dsubp(dq, 1.0);
    ddivp(dq, 2.0);
    mixd(dq[0]), mixd(dq[1]);
    fsubp(fq, 1.0f);
    fdivp(fq, 2.0f);
    mixd(fq[0]), mixd(fq[1]);
}

/* Double constants stored straight to memory: a global and array elements,
 * at an index register, at a fixed displacement and through a pointer
 * parameter; their words are printed as one 64-bit value, whose halves are
 * in the same order in every byte order. */
double dg, da[4], dp[2];
void dconst(void) { dg = 5.0; }
void daconst(int i) { da[i] = -2.5; da[i + 1] = 0.375; da[3] = 0.0; }
void dpconst(double *q) { *q = 6.0; q[1] = 0.5; }
void put_words(double d)
{
    union {
        double d;
        unsigned long long u;
    } c;
    c.d = d;
    put_hex((unsigned int)(c.u >> 32)), put_hex((unsigned int)c.u);
}

int main(void)
{
    int i, j;
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            double a = vals[i], b = vals[j];
            mixd(a + b);
            mixd(a - b);
            mixd(a * b);
            if (b != 0.0)
                mixd(a / b);
            mixi((a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32);
        }
        mixd(-vals[i]);
        if (vals[i] > -2e9 && vals[i] < 2e9)
            mixi((int)vals[i]);
        if (vals[i] > -1e30 && vals[i] < 1e30)
            mixd((float)vals[i]);
        mixd((double)(i * 1000 - 3));
        mixd(poly(vals[i], 0.5, -2.0, 8.0));
        mixd(area(i, vals[i] / 8.0));
    }
    stored();
    da[3] = 1.0;
    dconst(), daconst(1), dpconst(dp);
    put_words(dg), put_words(da[1]), put_words(da[2]), put_words(da[3]);
    put_words(dp[0]), put_words(dp[1]);
    put_hex(h);
    put_hex((unsigned int)(int)gd), put_hex((unsigned int)(int)gf);
    return (int)poly(3.0, 1.0, 2.0, 3.0);
}
