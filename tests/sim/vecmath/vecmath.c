/* Loops of the C library's square roots, powers and math functions, which
 * the vector-library transformation cuts into loops of their own: a root
 * inside an expression, a whole statement of one, a power of an invariant
 * exponent, two functions of one statement, a chain through a scalar, a
 * function of two operands, float functions, a variable trip, and a
 * function of the program's own beside them (never a library routine). */
#include <math.h>
#include <stdio.h>

#define N 100

double a[N], b[N], c[N], d[N];
float fa[N], fb[N];

static double own(double x) { return x * 0.5 + 1.0; }

static void fill(void)
{
    int i;
    for (i = 0; i < N; i++) {
        b[i] = 0.25 + i * 0.75;
        c[i] = 1.5 - i * 0.01;
        d[i] = 0.0;
        fb[i] = 0.5f + (float)i;
    }
}

static void show(const char* name, const double* x, int n)
{
    int i;
    double s = 0.0;
    for (i = 0; i < n; i++)
        s += x[i] * (1 + i % 7);
    printf("%s %.6e %.6e %.6e\n", name, x[0], x[n / 2], s);
}

static void showf(const char* name, const float* x, int n)
{
    int i;
    double s = 0.0;
    for (i = 0; i < n; i++)
        s += x[i] * (1 + i % 5);
    printf("%s %.5e %.5e\n", name, (double)x[n - 1], s);
}

static void root(void)
{
    int i;
    for (i = 0; i < N; i++)
        a[i] = sqrt(b[i]) + c[i];
    show("root", a, N);
}

static void whole(void)
{
    int i;
    for (i = 0; i < N; i++) {
        d[i] = b[i] * 2.0;
        a[i] = sqrt(d[i]);
    }
    show("whole", a, N);
}

static void power(double e)
{
    int i;
    for (i = 0; i < N; i++)
        a[i] = pow(b[i], e) - c[i];
    show("power", a, N);
}

static void two(void)
{
    int i;
    for (i = 0; i < N; i++)
        a[i] = sin(b[i]) * cos(c[i]) + 1.0;
    show("two", a, N);
}

static void chain(void)
{
    int i;
    double t;
    for (i = 0; i < N; i++) {
        t = exp(c[i]);
        a[i] = log(t + b[i]) * 0.5;
    }
    show("chain", a, N);
}

static void angle(void)
{
    int i;
    for (i = 0; i < N; i++)
        a[i] = atan2(b[i], c[i]) + atan(c[i]);
    show("angle", a, N);
}

static void single(void)
{
    int i;
    for (i = 0; i < N; i++)
        fa[i] = sqrtf(fb[i]) + expf(-fb[i] * 0.01f);
    showf("single", fa, N);
}

static void trip(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = tanh(b[i] * 0.1) + sinh(c[i]) * cosh(c[i]);
    show("trip", a, n);
}

static void mine(void)
{
    int i;
    for (i = 0; i < N; i++)
        a[i] = own(b[i]) + sqrt(c[i] + 2.0);
    show("mine", a, N);
}

int main(void)
{
    fill();
    root();
    whole();
    power(1.5);
    two();
    chain();
    angle();
    single();
    trip(77);
    trip(1);
    mine();
    return 0;
}
