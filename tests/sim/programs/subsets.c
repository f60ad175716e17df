/* Element accesses of one array that the reduction divides into subsets of
 * one pointer each: neighbours below and above the index in one statement,
 * accesses after the index's update (which no pointer can head), a store
 * there, displacements too far apart for one access to reach from the other
 * (char elements), the far one under a condition so that it is addressed
 * from the other's pointer by a computed difference, double and short
 * elements in both arms of an if, two updates of the index with accesses
 * between them, and a load and a store of neighbours in one statement. */
#include "out.h"

int a[120], b[120];
short h[120];
double x[120];
signed char c[200];

void neighbours(int *d, const int *s, int n)
{
    int i;
    for (i = 1; i < n; i++)
        d[i] = s[i - 1] - 3 * s[i + 1];
}

int after_update(int n)
{
    int i = 0, t = 0;
    while (i < n) {
        i++;
        t = t * 5 + a[i] - a[i + 2];
        b[i] = t & 0xff;
    }
    return t + i;
}

int far_chars(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++) {
        t += c[i];
        if (c[i + 40] > 10)
            t ^= c[i + 41] * 3;
        else
            t -= c[i + 90];
    }
    return t;
}

int arms(int n)
{
    int i, t = 0;
    double s = 0.5;
    for (i = 0; i < n; i++) {
        if (a[i] & 2) {
            s += x[i + 3];
            t += h[i + 1];
        } else {
            s -= x[i] * 2.0;
            t -= h[i + 20];
        }
    }
    return t + (int)(s * 8.0);
}

int two_steps(int n)
{
    int i = 0, t = 0;
    while (i < n) {
        t += a[i];
        i++;
        if (t & 1)
            t += a[i + 4];
        t -= b[i];
        i++;
    }
    return t;
}

void shift_down(int *d, int n)
{
    int i;
    for (i = 0; i < n; i++)
        d[i] = d[i + 1] + d[i + 2] * 2;
}

int main(void)
{
    int i, t = 0;
    for (i = 0; i < 120; i++) {
        a[i] = (i * 37) % 23 - 9;
        b[i] = i * i - 50;
        h[i] = (short)(i * 301 - 7000);
        x[i] = i * 0.25 - 3.0;
    }
    for (i = 0; i < 200; i++)
        c[i] = (signed char)((i * 53) % 41 - 12);
    neighbours(b, a, 100);
    for (i = 0; i < 120; i++)
        t = t * 7 + b[i];
    put_hex((unsigned)t);
    put_hex((unsigned)after_update(100));
    put_hex((unsigned)after_update(0));
    t = 0;
    for (i = 0; i < 120; i++)
        t = t * 3 + b[i];
    put_hex((unsigned)t);
    put_hex((unsigned)far_chars(100));
    put_hex((unsigned)far_chars(1));
    put_hex((unsigned)arms(100));
    put_hex((unsigned)two_steps(100));
    put_hex((unsigned)two_steps(3));
    shift_down(a, 110);
    t = 0;
    for (i = 0; i < 120; i++)
        t = t * 11 + a[i];
    put_hex((unsigned)t);
    return 0;
}
