/* Values the common-subexpression elimination may share and those it must
 * compute again: loads through pointers that may be one (called both ways),
 * a global that a call changes, a local changed through its address,
 * elements, floating products, and sums that share terms. */
#include "out.h"

int g = 3;
int *gp;

void bump(void) { g += 5; *gp += 1; }

int through(int *p, int *q)
{
    int a = *p * 3;
    *q = a + 1;
    return a + *p * 3;
}

int across_call(int *p, int k)
{
    int a = (g << k) + *p;
    bump();
    return a ^ ((g << k) + *p);
}

int local(int k)
{
    int x = k, *q = &x;
    int a = x * 7;
    *q = k + 2;
    return a - x * 7;
}

int elements(const int *a, int i) { return a[i] * a[i + 1] + a[i] - a[i + 1]; }

float product(float x, float y) { return x * y - x * y * y + (x - y) * (x - y); }

int sums(int a, int b, int c, int d)
{
    int x = a + b + c;
    int y = b + c + d;
    int z = b - a;
    return x * 3 + y * 5 + (a - b) * 7 + z * (b + c) + (c - (b - a));
}

int main(void)
{
    int v[4] = {2, -7, 11, 5};
    int w = 4, u = 9;
    put_hex((unsigned int)through(&w, &u));
    put_hex((unsigned int)through(&w, &w));
    gp = &w;
    put_hex((unsigned int)across_call(&w, 2));
    put_hex((unsigned int)across_call(&u, 3));
    put_hex((unsigned int)local(6));
    put_hex((unsigned int)elements(v, 1));
    put_hex((unsigned int)(product(1.5f, -2.25f) * 64.0f));
    put_hex((unsigned int)sums(3, -8, 21, 6));
    return 0;
}
