/* Regions of several parallel loops with serial code between them, run as
 * one parallel function: a loop that fills an array, a sum over it whose
 * start the serial code sets, serial code that reads the sum and the
 * array's last element, and a loop that reads what that code computed
 * and sums (the region's last loop, whose sum may be combined after the
 * fork);
 * a sum into a scalar of the frame followed, behind serial code that reads
 * it, by a loop with a private scalar over a trip count of no iteration,
 * of fewer iterations than processors and of many; a maximum followed
 * by such a loop; a sum into an array of the frame in a region's first
 * loop; and two loops in the rounds of a serial loop. */
#include "out.h"

int a[300], b[300], c[300];
int sum, t, big, tail;

static void three(int n)
{
    int i;
    i = 0;
    do {
        b[i] = a[i] * 3 + n;
        i++;
    } while (i < 300);
    sum = 5;
    i = 0;
    do {
        sum += b[i];
        i++;
    } while (i < 300);
    t = sum / 7 + b[299];
    i = 0;
    do {
        c[i] = b[i] + t;
        tail += b[i] ^ t;
        i++;
    } while (i < 300);
}

static int frame(int n)
{
    int i, s, k, w;
    s = n;
    i = 0;
    do {
        s += a[i] ^ (i + n);
        i++;
    } while (i < 300);
    k = s * 2 - n;
    for (i = 0; i < n; i++) {
        w = a[i] + k;
        c[i] = w * w;
    }
    return s + k;
}

static void maxfix(int n)
{
    int i;
    big = -100000;
    i = 0;
    do {
        if (c[i] > big)
            big = c[i];
        i++;
    } while (i < 250);
    big = big / 3;
    for (i = 0; i < n; i++)
        b[i] = c[i] - big;
}

/* two parallel loops in each round of a serial loop, with serial code
 * between and after them */
static void rounds(int reps)
{
    int i, j;
    j = 0;
    do {
        i = 0;
        do {
            a[i] = a[i] + (b[i] & 15) * j;
            i++;
        } while (i < 300);
        t = a[j] + j;
        i = 0;
        do {
            sum += a[i] ^ t;
            i++;
        } while (i < 300);
        big = sum / 5;
        j++;
    } while (j < reps);
}

/* a sum into an array of the frame, which the serial function combines
 * after the fork, in the region's first loop */
static int hist(int n)
{
    int i, h[8], r;
    for (i = 0; i < 8; i++)
        h[i] = i;
    i = 0;
    do {
        h[b[i] & 7] += a[i] + n;
        i++;
    } while (i < 300);
    t = b[5] * 3;
    i = 0;
    do {
        c[i] = b[i] - t;
        i++;
    } while (i < 300);
    r = 0;
    for (i = 0; i < 8; i++)
        r = r * 7 + h[i];
    return r;
}

static unsigned check(const int* x)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < 300; i++)
        h = h * 31u + (unsigned)x[i];
    return h;
}

int main(void)
{
    static const int counts[] = {250, 0, 3, 1};
    int i, k;
    for (i = 0; i < 300; i++)
        a[i] = (i * 29) % 97 - 40;
    for (k = 0; k < 4; k++) {
        three(counts[k]);
        put_hex((unsigned)sum);
        put_hex((unsigned)t);
        put_hex((unsigned)tail);
        put_hex(check(c));
        put_hex((unsigned)frame(counts[k]));
        put_hex(check(c));
        maxfix(counts[k] + 20);
        put_hex((unsigned)big);
        put_hex(check(b));
        put_hex((unsigned)hist(counts[k]));
        put_hex(check(c));
        rounds(k + 2);
        put_hex((unsigned)sum);
        put_hex((unsigned)t);
        put_hex((unsigned)big);
        put_hex(check(a));
    }
    return 0;
}
