/* Variables stepped beside the control variable: a subscript counted by
 * 4, one counted down, a step of 6 in a loop of step 2, one read before and
 * after its step, one whose start is only known at run time, one still
 * read after the loop, one stepped in an inner loop and carried across the
 * outer one, one started afresh in each outer round, a loop that
 * counts down, and variables read after loops of a trip known only at run
 * time, none included, one of them where the loop's exit joins a path that
 * skips the loop, loops of one block, variables stepped more than once an
 * iteration and by amounts that grow with the control variable, and ones
 * carried across the loops of a nest, also through inner loops whose bounds
 * move with the outer control variable, and ones stepped, beside an inner
 * loop, by amounts that grow with an outer control variable; starts
 * computed in front of the loop. */
#include "out.h"

int a[512], b[512];

static unsigned check(const int *v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static int kernels(int n, int start)
{
    int i, j, k, m, s = 0;
    k = 0;
    for (i = 0; i < 100; i++) {
        a[k] = i;
        k = k + 4;
    }
    k = 400;
    for (i = 0; i < 100; i++) {
        b[k] = a[i * 4] + 1;
        k = k - 3;
    }
    k = 5;
    for (i = 1; i < 90; i += 2) {
        s += k;
        k += 6;
    }
    k = 0;
    for (i = 0; i < 50; i++) {
        b[i] = k;
        k = k + 2;
        b[i + 60] = k;
    }
    k = start;
    for (i = 0; i < n; i++) {
        a[i + 200] = k;
        k = k + 7;
    }
    m = 3;
    for (i = 0; i < 40; i++) {
        a[i + 300] = m;
        m = m + 5;
    }
    s += m;
    k = 0;
    for (i = 0; i < 10; i++)
        for (j = 0; j < 10; j++) {
            b[k + 120] += i + j;
            k = k + 1;
        }
    for (i = 0; i < 10; i++) {
        k = i * 3;
        for (j = 0; j < 8; j++) {
            b[k + 250] += j;
            k = k + 2;
        }
    }
    k = 0;
    for (i = 99; i >= 0; i--) {
        a[i + 400] = k;
        k = k + 1;
    }
    return s + k;
}

static int finals(int n, int c)
{
    int i, k = c, m = 0, t = 0;
    if (n > 2) {
        for (i = 1; i < n; i++) {
            t += a[k + 450];
            k = k + 3;
        }
    }
    for (i = n; i > 0; i--)
        m = m - 2;
    return (k * 100 + t) ^ m;
}

/* Loops of one block that test at their end: a do-while loop that runs
 * once even when the count says none, and one that counts by 3. */
static int tails(int n)
{
    int i = 0, u = 5, w = 1;
    do {
        u = u + 3;
        i++;
    } while (i < n);
    for (i = 2; i < n; i += 3)
        w = w - 6;
    return u * 1000 + w;
}

/* Variables stepped twice an iteration, read between and after the steps;
 * one stepped in a loop with a test in its body, read after the loop (after
 * post-test conversion the loop leaves from its latch); sums of the control
 * variable, one falling by 2 * i + 1 in a loop counting down. */
static int steps(int n)
{
    int i, k = 3, m = 7, t = 0, q = 0, r = 5;
    for (i = 0; i < n; i++) {
        b[k] = i;
        k = k + 2;
        b[k + 1] = -i;
        k = k + 1;
        m = m - 4;
        t += m;
        m = m + 1;
    }
    for (i = 0; i < n; i++) {
        if (a[i] & 1)
            t += k;
        k = k + 5;
    }
    for (i = 0; i < n; i++) {
        a[q + 40] += i;
        q = q + i;
    }
    for (i = n; i > 0; i--) {
        t ^= r;
        r = r - (2 * i + 1);
    }
    return k + m * 7 + t + q * 3 + r * 11;
}

/* Variables counted in an inner loop and carried across the outer one, with
 * bounds known at run time (inner trips of none among them), one read after
 * the nest; an outer loop stepping by 2 over an inner one counting down. */
static int carried(int n, int m)
{
    int i, j, k = 7, r;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++) {
            b[k + 300] = i - j;
            k = k + 1;
        }
    r = k;
    k = 2;
    for (i = 1; i < n; i += 2)
        for (j = m; j > 0; j--) {
            a[k] += j;
            k = k + 3;
        }
    return r * 1000 + k;
}

/* Inner loops whose bounds move with the outer control variable: a trip
 * of 6 wherever they start, a trip of none, and a triangle whose trip
 * grows with the outer loop. */
static int shifted(int n)
{
    int i, j, k = 9, p = 1, q = 4;
    for (i = 0; i < n; i++)
        for (j = i + 2; j < i + 8; j++) {
            a[k + 100] = i * j;
            k = k + 1;
        }
    for (i = 0; i < n; i++)
        for (j = i; j < i; j++)
            p = p + 5;
    for (i = 0; i < n; i++)
        for (j = 0; j < i; j++) {
            b[q + 200] += j;
            q = q + 1;
        }
    return k * 10000 + p * 100 + q;
}

/* Steps by a multiple of an outer control variable, in a loop that holds
 * an inner loop in front of them: of the loop just outside, of the loop two
 * levels out, and of an outer loop counting down. */
static int outer_steps(int n)
{
    int i, j, k, l, v = 5, w = -3, u = 2;
    for (i = 1; i <= n; i++)
        for (j = 0; j < 4; j++) {
            for (k = 0; k < 3; k++)
                b[(i * 12 + j * 3 + k) & 511] += v;
            v = v + (3 * i - 7);
        }
    for (i = 0; i < n; i++)
        for (j = 0; j < 3; j++)
            for (l = 0; l < 2; l++) {
                for (k = 0; k < 2; k++)
                    a[(i * 12 + j * 4 + l * 2 + k) & 511] -= w;
                w = w + (2 * j + 1);
            }
    for (i = n; i > 0; i--)
        for (j = 0; j < 5; j++) {
            for (k = 0; k < 2; k++)
                b[(i * 10 + j * 2 + k + 100) & 511] ^= u;
            u = u - i;
        }
    return v * 7 + w * 3 + u;
}

/* Starts computed in front of the loop from values the loop leaves alone:
 * read after loops of a run-time trip (none included), one whose operand
 * changes between the start and the loop, on a path beside it too, and one
 * whose operand the loop itself changes. */
static int entries(int n, int m)
{
    int i, k, p, q, r, t = 0;
    k = m * 2 + 1;
    for (i = 0; i < n; i++) {
        a[(k + 200) & 511] += i;
        k = k + 3;
    }
    p = m - 4;
    m = m + 9;
    for (i = 0; i < 40; i++) {
        b[(p + 300) & 511] += m;
        p = p + 2;
    }
    q = m + n;
    for (i = 0; i < 30; i++) {
        a[(q + 40) & 511] ^= i;
        q = q + 5;
        m = (m * 3 + i) & 1023;
        t = t + m;
    }
    r = n * 3;
    for (i = 0; i < 50; i++) {
        b[(r + i) & 511] -= 1;
        r = r + 4;
    }
    p = n;
    if (m > 3)
        n = n + 2;
    for (i = 0; i < 20; i++) {
        a[(p + 100) & 511] += 3;
        p = p + 1;
    }
    return k * 11 + p * 7 + q * 5 + r * 3 + t + m + n;
}

int main(void)
{
    put_hex((unsigned)kernels(60, 11));
    put_hex((unsigned)finals(0, 1));
    put_hex((unsigned)finals(3, 4));
    put_hex((unsigned)finals(20, -1));
    put_hex((unsigned)tails(0));
    put_hex((unsigned)tails(1));
    put_hex((unsigned)tails(17));
    put_hex((unsigned)tails(2));
    put_hex((unsigned)steps(0));
    put_hex((unsigned)steps(1));
    put_hex((unsigned)steps(30));
    put_hex((unsigned)carried(20, 5));
    put_hex((unsigned)carried(3, 0));
    put_hex((unsigned)carried(0, 4));
    put_hex((unsigned)carried(1, 1));
    put_hex((unsigned)shifted(0));
    put_hex((unsigned)shifted(1));
    put_hex((unsigned)shifted(25));
    put_hex((unsigned)outer_steps(0));
    put_hex((unsigned)outer_steps(1));
    put_hex((unsigned)outer_steps(13));
    put_hex((unsigned)entries(0, 5));
    put_hex((unsigned)entries(1, -3));
    put_hex((unsigned)entries(37, 12));
    put_hex(check(a, 512));
    put_hex(check(b, 512));
    return 0;
}
