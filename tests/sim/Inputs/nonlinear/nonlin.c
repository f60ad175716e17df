/* Nests whose subscripts are not linear (squares, products, remainders),
 * their outer loops unrolled and jammed: trips the copies divide, trips
 * they do not divide (one iteration left over among them) and trips known
 * only at run time (the last iterations in a copy of the nest behind), a
 * scalar each copy needs its own of, a statement between the loops, three
 * loops deep, an inner trip of zero, a scalar the inner loop sets before it
 * reads it; and nests left alone: an element the previous outer iteration
 * wrote, a row two outer iterations share, a scalar carried from one outer
 * iteration to the next, one the inner loop sets that is read behind it,
 * where an inner loop of no trip leaves the previous outer iteration's. */
#include "out.h"

int a[64][64], b[64], c[64], sq[256];
int carry;
volatile int sink;

static unsigned check(void)
{
    unsigned h = 0;
    int i, j;
    for (i = 0; i < 64; i++)
        for (j = 0; j < 64; j++)
            h = h * 31u + (unsigned)a[i][j];
    for (i = 0; i < 256; i++)
        h = h * 17u + (unsigned)sq[i];
    return h;
}

static void fill(int k)
{
    int i, j;
    for (i = 0; i < 64; i++) {
        b[i] = (i * 7 + k) % 13 - 6;
        c[i] = i + k;
        for (j = 0; j < 64; j++)
            a[i][j] = i - j + k;
    }
    for (i = 0; i < 256; i++)
        sq[i] = i;
}

static void divided(void)
{
    int i, j;
    for (i = 0; i < 16; i++)
        for (j = 0; j < 16; j++)
            a[i][j * j % 64] = b[j] + i;
}

static void left_over(void)
{
    int i, j;
    for (i = 1; i < 16; i++)
        for (j = 0; j < 10; j++)
            sq[i * j] = sq[i * j] + c[j] * i;
}

static void run_time(int n)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < 12; j++)
            a[i * i % 64][j] = b[j] - i;
}

static void own_scalar(int n)
{
    int i, j, t;
    for (i = 0; i < n; i++) {
        t = b[i] * 3;
        for (j = 0; j < 8; j++)
            a[i][j * j] = t + c[j];
    }
}

static void between(int n)
{
    int i, j, u;
    for (i = 0; i < n; i++) {
        b[i] = b[i] + 1;
        for (j = 0; j < 8; j++)
            a[i][(j * j) % 32] = c[j] + i;
    }
    u = 0;
    for (i = 0; i < 8; i++)
        u = u + b[i];
    sink = u;
}

static void three_deep(void)
{
    int i, j, k;
    for (i = 0; i < 6; i++)
        for (j = 0; j < 4; j++)
            for (k = 0; k < 4; k++)
                a[i][j * k] = i - j;
}

static void zero_inner(int m)
{
    int i, j;
    for (i = 0; i < 10; i++)
        for (j = 0; j < m; j++)
            a[i][j * j % 64] = i + j;
}

/* constant trips that leave one outer iteration over for the copy behind */
static void odd_trips(void)
{
    int i, j;
    for (i = 0; i < 9; i++)
        for (j = 0; j < 16; j++)
            a[i + 10][j * j % 64] = b[j] + i * 3;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 8; j++)
            a[i + 30][j * j] = c[j] - i;
}

static void inner_scalar(int n)
{
    int i, j, t;
    for (i = 0; i < n; i++)
        for (j = 0; j < 8; j++) {
            t = c[j] + i;
            a[i][j * j] = t;
        }
}

static void read_behind(int n, int m)
{
    int i, j, t = 5;
    for (i = 0; i < n; i++) {
        for (j = 0; j < m; j++) {
            t = c[j] + i;
            a[i][j * j] = t;
        }
        b[i + 20] = t;
    }
}

static void carried(void)
{
    int i, j;
    for (i = 1; i < 16; i++)
        for (j = 0; j < 8; j++)
            a[i][j * j % 64] = a[i - 1][(j + 1) * (j + 1) % 64] + 1;
}

static void shared_rows(void)
{
    int i, j;
    for (i = 0; i < 16; i++)
        for (j = 0; j < 7; j++)
            a[i / 2][j * j] = a[i / 2][(j + 1) * (j + 1)] + b[j] + i;
}

static void carried_scalar(void)
{
    int i, j;
    for (i = 0; i < 16; i++)
        for (j = 0; j < 8; j++) {
            carry = carry + sq[j * j];
            sq[i * j % 16 + 100] = carry;
        }
}

int main(void)
{
    int k;
    for (k = 0; k < 3; k++) {
        fill(k);
        divided();
        put_hex(check());
        left_over();
        put_hex(check());
        run_time(13 + k);
        put_hex(check());
        run_time(0);
        run_time(1);
        put_hex(check());
        own_scalar(7 + k);
        put_hex(check());
        between(9 + k);
        put_hex(check());
        three_deep();
        put_hex(check());
        zero_inner(k);
        put_hex(check());
        odd_trips();
        put_hex(check());
        inner_scalar(9 + k);
        put_hex(check());
        read_behind(7, k);
        put_hex((unsigned)b[21] + (unsigned)b[26] * 3u);
        read_behind(6, 2 - k);
        put_hex(check());
        put_hex((unsigned)b[21] + (unsigned)b[25] * 3u);
        carried();
        put_hex(check());
        shared_rows();
        put_hex(check());
        carry = k;
        carried_scalar();
        put_hex(check());
    }
    return 0;
}
