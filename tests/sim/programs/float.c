/* Single precision: the four operations, comparisons, conversions from and
 * to the integer types, float arguments and results. */
#include "out.h"

volatile float vals[] = {0.0f, 1.0f, -1.5f, 3.25f, 1e10f, -2.5e-3f, 123456.789f, 0.1f};
#define N (int)(sizeof vals / sizeof vals[0])

unsigned int h = 7;
void mixi(int v) { h = (h ^ (unsigned int)v) * 16777619u; }
void mixf(float f)
{
    union {
        float f;
        unsigned int u;
    } c;
    c.f = f;
    h = (h ^ c.u) * 16777619u;
}

float poly(float x, float a, float b, float c) { return (a * x + b) * x + c; }

int main(void)
{
    int i, j;
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            float a = vals[i], b = vals[j];
            mixf(a + b);
            mixf(a - b);
            mixf(a * b);
            if (b != 0.0f)
                mixf(a / b);
            mixi((a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32);
        }
        mixf(-vals[i]);
        if (vals[i] > -2e9f && vals[i] < 2e9f)
            mixi((int)vals[i]);
        if (vals[i] >= 0.0f && vals[i] < 4e9f)
            mixi((int)(unsigned int)vals[i]);
        mixf((float)(i * 1000 - 3));
        mixf((float)(unsigned int)(i * 0x30000001u));
        mixf(poly(vals[i], 0.5f, -2.0f, 8.0f));
    }
    put_hex(h);
    return (int)poly(3.0f, 1.0f, 2.0f, 3.0f);
}
