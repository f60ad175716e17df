/* Control variables whose values are read after their loops: the nest
 * transformations that rewrite a loop's control (collapsing, skewing, the
 * unimodular exchange, the counted inner loop of the soft control, the
 * substitution of induction variables, unrolling) must leave them as the
 * source has them.  Each kernel returns what it read after the loop. */
#include <stdio.h>

#define R 20
#define C 10
static double d[R][C];
static int t[24][24];
static int a[400];
static int u[300];

static int collapsed(void)
{
    int i, j;
    for (i = 0; i <= R - 1; i++)
        for (j = 0; j <= C - 1; j++)
            d[i][j] = i * 0.5 + j;
    return i * 100 + j;
}

static int skewed(int n, int m)
{
    int i, j;
    for (i = 0; i < 30; i++)
        for (j = n - i; j < m - i; j++)
            a[i + j] += j;
    return i * 1000 + j;
}

static int exchanged(int n)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j <= i; j++)
            t[j][i] = i * 3 + j;
    return i * 100 + j;
}

static int counted(int n)
{
    int i, s = 0;
    for (i = 3; i < n; i++)
        s += u[i] + i;
    return s * 7 + i;
}

static int stepped(int n)
{
    int i, k = 5, s = 0;
    for (i = 0; i < n; i++) {
        u[k] = i;
        s += u[k - 1];
        k = k + 2;
    }
    return s + i * 1000 + k;
}

static int unrolled(int n)
{
    int i;
    for (i = 1; i < n; i += 3)
        u[i] = u[i - 1] + 1;
    return i;
}

/* a division that the vector routines take into a loop of its own, run in
 * passes of the software loop control */
static double x[100], y[100];
static int divided(int n)
{
    int i;
    for (i = 0; i < n; i++)
        y[i] = x[i] / (x[i] + 1.0) + y[i];
    return i;
}

/* read after a nest whose outer trip is zero: the inner loop's variable
 * keeps its value from before */
static int empty_outer(int n)
{
    int i, j = 77;
    for (i = 0; i < n; i++)
        for (j = 0; j < 8; j++)
            u[i * 8 + j] += 2;
    return i * 100 + j;
}

/* a control variable that a called function reads, and one whose address
 * the body passes on */
static int g;
static int peek(void) { return g * 2; }
static void bump(int *p, int *q) { *q += *p; }

static int global_control(int n)
{
    int s = 0;
    for (g = 0; g < n; g++)
        s += peek();
    return s * 10 + g;
}

static int address_taken(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        bump(&i, &s);
    return s * 10 + i;
}

static unsigned sum(const int *p, int count)
{
    unsigned s = 0;
    int k;
    for (k = 0; k < count; k++)
        s = s * 31u + (unsigned)p[k];
    return s;
}

int main(void)
{
    int k;
    for (k = 0; k < 300; k++)
        u[k] = k % 11;
    k = collapsed();
    printf("collapsed %d %d\n", k, (int)(d[R - 1][C - 1] * 2));
    printf("skewed %d\n", skewed(60, 90));
    k = exchanged(24);
    printf("exchanged %d %u\n", k, sum(&t[0][0], 24 * 24));
    k = counted(40);
    printf("counted %d %d\n", k, counted(2));
    k = stepped(37);
    printf("stepped %d %d\n", k, stepped(0));
    k = unrolled(50);
    printf("unrolled %d %d\n", k, unrolled(1));
    k = empty_outer(0);
    printf("empty %d %d\n", k, empty_outer(5));
    for (k = 0; k < 100; k++)
        x[k] = k * 0.25;
    k = divided(45);
    printf("divided %d %d\n", k, (int)(y[44] * 1000.0));
    k = global_control(12);
    printf("global %d %d\n", k, address_taken(9));
    printf("arrays %u %u\n", sum(a, 400), sum(u, 300));
    return 0;
}
