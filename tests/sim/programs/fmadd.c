/* Floating multiply-adds: products added to a sum in a loop, a product added
 * to an addend that stays live after it, a product subtracted, and the same
 * in double precision.  The values are small binary fractions, so that a
 * fused multiply-add and a separate multiply and add round alike. */
#include "out.h"

volatile float fa[6] = {1.5f, -2.0f, 0.25f, 3.0f, -0.5f, 8.0f};
volatile float fb[6] = {2.0f, 0.75f, -4.0f, 1.25f, 6.0f, -0.125f};
volatile double da[4] = {1.5, -2.25, 0.5, 4.0}, db[4] = {-3.0, 0.5, 8.0, 0.25};

void put_float(float f)
{
    union {
        float f;
        unsigned int u;
    } c;
    c.f = f;
    put_hex(c.u);
}

void put_double(double d)
{
    union {
        double d;
        unsigned int u[2];
    } c;
    c.d = d;
    /* alike in either byte order */
    put_hex(c.u[0] ^ c.u[1]);
    put_hex(c.u[0] + c.u[1]);
}

float dot(const volatile float *a, const volatile float *b, int n)
{
    float s = 0.0f;
    int i;
    for (i = 0; i < n; i++)
        s = s + a[i] * b[i];
    return s;
}

/* the addend is read again after the multiply-add */
float keep_addend(float a, float b, float c) { float e = a * b + c; return e * c - c; }

/* the product first, the sum second; a subtraction is left apart */
float mixed(float a, float b, float c, float d) { float t = a * b; float u = c - d * a; return (c + t) * 2.0f + u; }

double ddot(const volatile double *a, const volatile double *b, int n)
{
    double s = 0.0;
    int i;
    for (i = 0; i < n; i++)
        s += a[i] * b[i];
    return s;
}

int main(void)
{
    int n, i;
    for (n = 0; n <= 6; n++)
        put_float(dot(fa, fb, n));
    for (i = 0; i < 5; i++) {
        put_float(keep_addend(fa[i], fb[i], fa[i + 1]));
        put_float(mixed(fa[i], fb[i], fb[i + 1], fa[i + 1]));
    }
    for (n = 0; n <= 4; n++)
        put_double(ddot(da, db, n));
    return 0;
}
