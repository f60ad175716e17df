/* The largest and the smallest value of a loop with the positions where
 * they are first found: each processor finds its own, and the lowest
 * processor whose value wins gives the position, so that a value found
 * again by a later processor keeps the first position; a loop that counts
 * down, a loop inside a serial one, globals and locals of the function's
 * frame, and a loop that finds nothing better than the value it starts
 * from. */
#include "out.h"

int a[400];
int n = 397;
int big, at, at2;

static void largest(int from)
{
    int i;
    big = from;
    at = -1;
    at2 = -2;
    for (i = 0; i < n; i++) {
        if (a[i] > big) {
            big = a[i];
            at = i;
            at2 = i * 3 + 1;
        }
    }
}

static int smallest(void)
{
    int i, low = 1000, where = -1;
    for (i = 0; i < n; i++) {
        if (a[i] < low) {
            low = a[i];
            where = i;
        }
    }
    return low * 1000 + where;
}

/* from the end down: the first found is the last of its value */
static int from_the_end(void)
{
    int i, m = -1000, where = -5;
    for (i = n - 1; i >= 0; i--) {
        if (a[i] > m) {
            m = a[i];
            where = i;
        }
    }
    return m * 1000 + where;
}

/* a search in every iteration of a serial loop, from values it sets */
static int each_row(void)
{
    int r, i, m, w, sum = 0;
    for (r = 0; r < 6; r++) {
        m = -1000;
        w = -1;
        for (i = 0; i < n; i++) {
            if (a[i] + r * (i % 5) > m) {
                m = a[i] + r * (i % 5);
                w = i;
            }
        }
        sum = sum * 3 + w;
    }
    return sum;
}

int main(void)
{
    int i;
    /* the largest value, 46, first at 76, again at 173, 270 and 367: at
     * four processors each share holds it once */
    for (i = 0; i < 400; i++)
        a[i] = (i * 37) % 97 - 50;
    largest(-1000);
    put_hex((unsigned)big);
    put_hex((unsigned)at);
    put_hex((unsigned)at2);
    largest(1000);
    put_hex((unsigned)big);
    put_hex((unsigned)at);
    put_hex((unsigned)at2);
    put_hex((unsigned)smallest());
    put_hex((unsigned)from_the_end());
    put_hex((unsigned)each_row());
    /* one value alone at the end: the last processor's */
    a[390] = 77777;
    a[5] = -88888;
    largest(0);
    put_hex((unsigned)big);
    put_hex((unsigned)at);
    put_hex((unsigned)smallest());
    put_hex((unsigned)from_the_end());
    n = 3;
    largest(0);
    put_hex((unsigned)at);
    return 0;
}
