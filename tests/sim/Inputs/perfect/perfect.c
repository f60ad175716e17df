/* Nests with statements in front of and behind their inner loop, made
 * perfect by distribution: both sides, one side, variable trips (none
 * among them), and nests that stay: a scalar carried into the inner loop,
 * a value flowing from behind the inner loop into the next iteration's
 * front, the inner loop's control variable read behind it, and a front
 * that stores through a pointer what a later inner loop reads. */
#include "out.h"

int a[20][30], b[21], c[20], d[20];
int last;

static unsigned check(const int *v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static void fill(int s)
{
    int i, j;
    for (i = 0; i < 20; i++) {
        for (j = 0; j < 30; j++)
            a[i][j] = i * 30 + j + s;
        b[i] = i - s;
        c[i] = 3 * i + s;
        d[i] = s;
    }
    b[20] = s;
}

static void both(int n, int m)
{
    int i, j;
    for (i = 0; i < n; i++) {
        b[i] = c[i] * 2;
        for (j = 0; j < m; j++)
            a[i][j] = a[i][j] + b[i];
        d[i] = a[i][0] + c[i];
    }
}

static void behind(void)
{
    int i, j;
    for (i = 0; i < 20; i++) {
        for (j = 0; j < 30; j++)
            a[i][j] = a[i][j] * 3 - j;
        d[i] = a[i][29] - d[i];
    }
}

static void scalar(void)
{
    int i, j, t;
    for (i = 0; i < 20; i++) {
        t = c[i] + 1;
        for (j = 0; j < 30; j++)
            a[i][j] = a[i][j] + t;
    }
}

static void flowing(void)
{
    int i, j;
    for (i = 0; i < 20; i++) {
        c[i] = b[i] + 1;
        for (j = 0; j < 30; j++)
            a[i][j] = a[i][j] + j;
        b[i + 1] = c[i] * 2;
    }
}

static void control(void)
{
    int i, j;
    for (i = 0; i < 20; i++) {
        for (j = 0; j < i; j++)
            a[i][j] = a[i][j] - 1;
        d[i] = j;
    }
}

/* the front stores through a pointer into b, whose next element the inner
 * loop reads before the next iteration's front changes it */
static void through_pointer(int *p)
{
    int i, j;
    for (i = 0; i < 19; i++) {
        p[i] = c[i] * 5;
        for (j = 0; j < 30; j++)
            a[i][j] = a[i][j] + b[i + 1];
    }
}

int main(void)
{
    static const int trips[][2] = {{20, 30}, {0, 30}, {1, 0}, {7, 3}};
    int k;
    for (k = 0; k < 4; k++) {
        fill(k);
        both(trips[k][0], trips[k][1]);
        put_hex(check(&a[0][0], 600));
        put_hex(check(b, 21));
        put_hex(check(d, 20));
    }
    fill(5);
    behind();
    put_hex(check(&a[0][0], 600));
    put_hex(check(d, 20));
    scalar();
    put_hex(check(&a[0][0], 600));
    flowing();
    put_hex(check(&a[0][0], 600));
    put_hex(check(b, 21));
    put_hex(check(c, 20));
    control();
    put_hex(check(&a[0][0], 600));
    put_hex(check(d, 20));
    fill(6);
    through_pointer(b);
    put_hex(check(&a[0][0], 600));
    put_hex(check(b, 21));
    return 0;
}
