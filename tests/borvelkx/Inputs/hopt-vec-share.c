/* Pairs of statements write similar quotients, equal only if no operand changes between them. */
double a[200], b[200], c[200], d[200], e[200];

void shared(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] / c[i] + d[i];
        e[i] = b[i] / c[i] - d[i];
    }
}

void killed(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] / c[i] + d[i];
        /* Changes the divisor, so the next line needs a new division. */
        c[i] = a[i] * 2.0;
        e[i] = b[i] / c[i] - d[i];
    }
}

void shifted(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] / c[i] + d[i];
        /* The numerator is one element further on, so this quotient differs. */
        e[i] = b[i + 1] / c[i] - d[i];
    }
}

void whole(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        /* The bare quotient is stored, so a[i] already holds what the next line divides. */
        a[i] = b[i] / c[i];
        e[i] = b[i] / c[i] - d[i];
    }
}

void own(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        /* b[i] becomes the quotient and is divided again: 12 and 2 give 6, then 3. */
        b[i] = b[i] / c[i];
        e[i] = b[i] / c[i] - d[i];
    }
}
