/* Each loop builds a divisor from a scalar, and the place where that scalar is set differs. */
double a[200], b[200], c[200], d[200], e[200], f[200];
double x;

void global(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        /* x is global, so its last value remains after the loop. */
        x = e[i] * 2.0;
        a[i] = b[i] / (x + c[i]);
    }
}

void local(void)
{
    int i;
    double s;
    for (i = 0; i < 100; i++) {
        s = e[i] * 2.0 + d[i];
        a[i] = b[i] / (c[i] - s);
    }
}

void far(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        x = d[i] * 2.0;
        e[i] = d[i] + 1.0;
        a[i] = b[i] / e[i];
        c[i] = a[i] * 3.0;
        /* Still needs the x set at the top, across another division. */
        f[i] = c[i] / (x + b[i]);
    }
}

void own(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        x = e[i] * 2.0;
        /* x is both part of the divisor and the target of the quotient. */
        x = b[i] / (x + c[i]);
        a[i] = x;
    }
}

void before(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        /* Uses the x of the previous pass; the first pass uses the value x had on entry. */
        a[i] = b[i] / (x + c[i]);
        x = e[i] * 2.0;
    }
}
