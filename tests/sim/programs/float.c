/* Single precision: the four operations, comparisons, conversions from and
 * to the integer types, float arguments and results. */
#include "out.h"

/* The constants are exact in binary; the values that are not are computed at
 * run time, so that they round as the unit does (a model that rounds toward
 * zero is compared with a host run in that mode). */
volatile float vals[] = {0.0f, 1.0f, -1.5f, 3.25f, 1e10f, 0, 0, 0};
volatile int numerators[] = {-1, 123456789, 1}, denominators[] = {400, 1000, 10};
#define N (int)(sizeof vals / sizeof vals[0])

/* One hash per group of operations, printed as "<group> <hash>" lines: a
 * difference from the host names the group. */
enum { ADD, SUB, MUL, DIV, CMP, NEG, TOINT, TOUNSIGNED, FROMINT, FROMUNSIGNED, CALL, GROUPS };
const char *const group_name[GROUPS] = {"add", "sub",     "mul",           "div",  "cmp", "neg", "to-int",
                                        "to-unsigned", "from-int", "from-unsigned", "call"};
unsigned int h[GROUPS];
void mixi(int g, int v) { h[g] = (h[g] ^ (unsigned int)v) * 16777619u; }
void mixf(int g, float f)
{
    union {
        float f;
        unsigned int u;
    } c;
    c.f = f;
    h[g] = (h[g] ^ c.u) * 16777619u;
}

float poly(float x, float a, float b, float c) { return (a * x + b) * x + c; }

int main(void)
{
    int i, j;
    for (i = 0; i < GROUPS; i++)
        h[i] = 7;
    for (i = 0; i < 3; i++)
        vals[5 + i] = (float)numerators[i] / (float)denominators[i];
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            float a = vals[i], b = vals[j];
            mixf(ADD, a + b);
            mixf(SUB, a - b);
            mixf(MUL, a * b);
            if (b != 0.0f)
                mixf(DIV, a / b);
            mixi(CMP, (a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32);
        }
        mixf(NEG, -vals[i]);
        if (vals[i] > -2e9f && vals[i] < 2e9f)
            mixi(TOINT, (int)vals[i]);
        if (vals[i] >= 0.0f && vals[i] < 4e9f)
            mixi(TOUNSIGNED, (int)(unsigned int)vals[i]);
        mixf(FROMINT, (float)(i * 1000 - 3));
        mixf(FROMUNSIGNED, (float)(unsigned int)(i * 0x30000001u));
        mixf(CALL, poly(vals[i], 0.5f, -2.0f, 8.0f));
    }
    for (i = 0; i < GROUPS; i++) {
        put_str(group_name[i]);
        put_str(" ");
        put_hex(h[i]);
    }
    return (int)poly(3.0f, 1.0f, 2.0f, 3.0f);
}
