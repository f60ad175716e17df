/* Each loop mixes a division with a condition, and the order of stores and reads decides what the
   division sees. */
double a[200], b[200], c[200], d[200], e[200];
int taken;

void after(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = b[i] + 1.0;
        if (a[i] > 50.0)
            e[i] = a[i] * 0.5;
        else
            e[i] = d[i];
        /* Divides by the e[i] that either branch has just stored, so it must follow both. */
        c[i] = d[i] / e[i];
        b[i] = a[i] * 3.0;
    }
}

void ahead(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (b[i] > 2.0) {
            a[i] = b[i] - d[i];
            /* Counts the passes that take the branch and adds to earlier calls. */
            taken++;
        }
        c[i] = d[i] / e[i];
    }
}

void carried(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = b[i] + d[i];
        c[i] = a[i] / e[i];
        if (c[i] < 10.0)
            e[i + 1] = c[i];
    }
}

void under(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        /* Reads a[i] before the branch can replace it. */
        d[i] = a[i] / c[i];
        if (b[i] > 20.0)
            a[i] = b[i] / e[i];
        e[i] = d[i] * 2.0;
    }
}

void read_after(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        c[i] = d[i] / e[i];
        /* d[i] is cleared only after its division. */
        if (c[i] > 1.0)
            d[i] = 0.0;
    }
}
