/* Divisions stand under conditions, so passes that fail the test must leave a[i] alone. */
double a[200], b[200], c[200], d[200], e[200], g[200];

void hoisted(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        d[i] = b[i] + e[i];
        if (b[i] > 20.0)
            a[i] = b[i] / e[i];
    }
}

void guarded(int m)
{
    int i;
    for (i = 0; i < 100; i++) {
        d[i] = b[i] + e[i];
        /* The test depends on i, so only the first m passes divide by g[i]. */
        if (i < m)
            a[i] = b[i] / g[i];
    }
}

void overwritten(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        d[i] = b[i] + e[i];
        if (b[i] > 20.0) {
            /* The divisor is replaced just before use, so the old e[i] must not be used. */
            e[i] = b[i] + 1.0;
            a[i] = b[i] / e[i];
        }
    }
}

void nested(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        d[i] = b[i] + e[i];
        if (b[i] > 20.0) {
            /* Both tests must hold before the division takes place. */
            if (e[i] > 4.5)
                a[i] = b[i] / e[i];
        }
    }
}

void refused(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        c[i] = b[i] / g[i];
        d[i] = b[i] + e[i];
        if (b[i] > 20.0)
            a[i] = b[i] / e[i];
        /* Sets the divisor that the next pass may use, so that division cannot run before this
           store. */
        e[i + 1] = d[i] * 0.5;
    }
}
