/* The quadrant of a two-argument arc tangent, decided on floats whose
 * comparisons are calls on a model without floating-point unit: a call's
 * result, in R0, waits in a frame slot beyond the displacement forms' reach,
 * whose offset is built in R0 as well, at the end of a block that overwrites
 * no register after it (only the blocks that follow do). */
#include "out.h"

typedef union { float f; unsigned long u; } bits;

static float inf_f;
static int calls;

static double ratio(double a, double b) { calls++; return a / b; }

float quadrant(float y, float x)
{
    bits by, bx;
    int ys, xs;
    double r, ay, ax;
    if (x != x) return x;
    if (y != y) return y;
    by.f = y;
    bx.f = x;
    ys = (by.u & 0x80000000UL) != 0;
    xs = (bx.u & 0x80000000UL) != 0;
    ay = ys ? -(double)y : (double)y;
    ax = xs ? -(double)x : (double)x;
    if (ay == 0.0) r = xs ? 3.0 : 0.0;
    else if (ax == 0.0) r = 1.5;
    else if (y == inf_f || y == -inf_f) r = (x == inf_f || x == -inf_f) ? (xs ? 2.25 : 0.75) : 1.5;
    else if (x == inf_f || x == -inf_f) r = xs ? 3.0 : 0.0;
    else {
        r = ratio(ay, ax);
        if (xs) r = 3.0 - r;
    }
    if (r == 0.0) return ys ? -0.0f : 0.0f;
    return (float)(ys ? -r : r);
}

int main(void)
{
    static const float v[] = {0.0f, -0.0f, 1.0f, -2.0f, 0.5f, -8.0f, 0.0f, 0.0f};
    bits b;
    int i, j;
    b.u = 0x7F800000UL;
    inf_f = b.f;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++) {
            float y = i == 6 ? inf_f : i == 7 ? -inf_f : v[i];
            float x = j == 6 ? inf_f : j == 7 ? -inf_f : v[j];
            b.f = quadrant(y, x);
            put_hex((unsigned int)(i * 8 + j) << 24 | (unsigned int)(b.u >> 8));
        }
    b.u = 0x7FC00000UL;
    put_hex((unsigned int)(quadrant(b.f, 1.0f) != quadrant(b.f, 1.0f)));
    put_hex((unsigned int)calls);
    return 0;
}
