/* Double precision: the four operations, comparisons, conversions from and
 * to float and the integer types, double arguments and results; results of
 * both precisions stored straight back to memory, with the constant or the
 * other value on either side (every such value is exact in single
 * precision, so that it does not hang on the unit's rounding). */
#include "out.h"

volatile double vals[] = {0.0, 1.0, -1.5, 3.25, 1e100, -2.5e-3, 123456.789, 0.1, 1e-300};
#define N (int)(sizeof vals / sizeof vals[0])

/* One hash per group of operations, printed as "<group> <hash>" lines: a
 * difference from the host names the group. */
enum { ADD, SUB, MUL, DIV, CMP, NEG, TOINT, TOFLOAT, FROMINT, CALL, STORED, GROUPS };
const char *const group_name[GROUPS] = {"add",      "sub",      "mul",  "div",   "cmp",   "neg",
                                        "to-int", "to-float", "from-int", "call", "stored"};
unsigned int h[GROUPS];
void mixi(int g, int v) { h[g] = (h[g] ^ (unsigned int)v) * 16777619u; }
void mixd(int g, double d)
{
    union {
        double d;
        unsigned int u[2];
    } c;
    c.d = d;
    h[g] = (h[g] ^ c.u[0] ^ c.u[1]) * 16777619u;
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
    dmul1(), dmul2(), dadd1(), dadd2(), mixd(STORED, gd);
    dsub1(), dsub2(), ddiv1(), ddiv2(), mixd(STORED, gd);
    fmul1(), fmul2(), fadd1(), fadd2(), mixd(STORED, gf);
    fsub1(), fsub2(), fdiv1(), fdiv2(), mixd(STORED, gf);
    dsubp(dq, 1.0);
    ddivp(dq, 2.0);
    mixd(STORED, dq[0]), mixd(STORED, dq[1]);
    fsubp(fq, 1.0f);
    fdivp(fq, 2.0f);
    mixd(STORED, fq[0]), mixd(STORED, fq[1]);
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
    for (i = 0; i < GROUPS; i++)
        h[i] = 11;
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            double a = vals[i], b = vals[j];
            mixd(ADD, a + b);
            mixd(SUB, a - b);
            mixd(MUL, a * b);
            if (b != 0.0)
                mixd(DIV, a / b);
            mixi(CMP, (a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32);
        }
        mixd(NEG, -vals[i]);
        if (vals[i] > -2e9 && vals[i] < 2e9)
            mixi(TOINT, (int)vals[i]);
        if (vals[i] > -1e30 && vals[i] < 1e30)
            mixd(TOFLOAT, (float)vals[i]);
        mixd(FROMINT, (double)(i * 1000 - 3));
        mixd(CALL, poly(vals[i], 0.5, -2.0, 8.0));
        mixd(CALL, area(i, vals[i] / 8.0));
    }
    stored();
    da[3] = 1.0;
    dconst(), daconst(1), dpconst(dp);
    put_words(dg), put_words(da[1]), put_words(da[2]), put_words(da[3]);
    put_words(dp[0]), put_words(dp[1]);
    for (i = 0; i < GROUPS; i++) {
        put_str(group_name[i]);
        put_str(" ");
        put_hex(h[i]);
    }
    put_hex((unsigned int)(int)gd), put_hex((unsigned int)(int)gf);
    return (int)poly(3.0, 1.0, 2.0, 3.0);
}
