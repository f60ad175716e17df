/* Three-statement loops hold a division that depends on its neighbours in different ways. */
double a[100], b[100], c[100], d[100], e[100], f[100];

void top(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] + 1.0;
        c[i] = d[i] / e[i];
        /* The division must read e[i] before this replaces it. */
        e[i] = a[i] * 2.0;
    }
}

void bottom(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] + 1.0;
        c[i] = a[i] / d[i];
        /* Needs only b[i], so it does not depend on the two statements above. */
        f[i] = b[i] * 2.0;
    }
}

void stays(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] + 1.0;
        c[i] = a[i] / d[i];
        /* Uses the quotient and replaces its divisor, which fixes the order of the statements. */
        d[i] = c[i] * 2.0;
    }
}
