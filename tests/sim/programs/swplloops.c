/* Single-block loops of the shapes a software pipeliner rebuilds: known
 * trip counts that leave a remainder after the kernel's passes and ones
 * that leave none, unknown trip counts from 1 up (the short trips that the
 * pipeline cannot take, and every remainder of the kernel's expansion), an
 * accumulator carried round the loop, values written in one iteration and
 * read later in it, pointers stepped by constants whose last values are
 * read after the loop, a value of the last iteration read after it, and a
 * count that the loop counts down to zero itself. */
#include "out.h"

int src[64];
int dst[64];
short half[64];

/* a known count of 37: a remainder for most expansions */
int sum37(void)
{
    int i, s = 0;
    for (i = 0; i < 37; i++) s += src[i] * 3 - 1;
    return s;
}

/* a known count of 40 */
void scale40(void)
{
    int i;
    for (i = 0; i < 40; i++) dst[i] = src[i] * 5 + 7;
}

/* an unknown count */
int dot(const int *a, const int *b, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) s += a[i] * 3 - b[i];
    return s;
}

/* the pointers' last values and the last loaded value are read after the loop */
int walk(int *p, const short *q, int n)
{
    int i, last = 0, *start = p;
    for (i = 0; i < n; i++) {
        last = *q++;
        *p++ = last * 2 + 1;
    }
    return (int)(p - start) * 1000 + last + (int)(q - half);
}

/* several values per iteration, each written before it is read */
int mix(int n)
{
    int i, s = 0, t = 0;
    for (i = 0; i < n; i++) {
        int x = src[i] + 1;
        int y = x * 9 + (x >> 1);
        int z = y - src[i + 1];
        dst[i] = z;
        s += z;
        t ^= y;
    }
    return s + t;
}

/* n + 1 iterations, counted down to zero by the loop */
int down(const int *a, int n)
{
    int s = 0, i = 0, k = n + 1;
    do {
        s += a[i] * a[i + 2] - i;
        i++;
    } while (--k);
    return s;
}

/* a recurrence through memory: each element reads the one before */
void prefix(int n)
{
    int i;
    for (i = 1; i < n; i++) dst[i] = dst[i - 1] + src[i];
}

int main(void)
{
    int i, n;
    for (i = 0; i < 64; i++) {
        src[i] = (i * 37 + 11) % 101 - 50;
        half[i] = (short)(i * i - 300);
    }
    put_hex((unsigned)sum37());
    scale40();
    put_hex((unsigned)(dst[0] + dst[39] * 3 + dst[17]));
    for (n = 1; n <= 13; n++) {
        put_hex((unsigned)dot(src, src + 3, n));
        for (i = 0; i < 64; i++) dst[i] = -1;
        put_hex((unsigned)walk(dst + 2, half + 1, n));
        put_hex((unsigned)(dst[1] + dst[2] + dst[n] + dst[n + 1] + dst[n + 2]));
        put_hex((unsigned)mix(n));
        put_hex((unsigned)down(src + 1, n - 1));
        dst[0] = 5;
        prefix(n + 1);
        put_hex((unsigned)(dst[n] + dst[n / 2]));
    }
    return 0;
}
