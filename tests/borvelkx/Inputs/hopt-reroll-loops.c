/* Four loops write several consecutive elements per pass, with constant and run-time limits. */
int a[100], b[100];
int f(int n)
{
    int i;
    for (i = 0; i < 100; i += 4) {
        a[i] = 0;
        a[i + 1] = 0;
        a[i + 2] = 0;
        a[i + 3] = 0;
    }
    /* Writes whole groups of four, so n = 5 clears a[0] to a[7]. */
    for (i = 0; i < n; i += 4) {
        a[i] = 0;
        a[i + 1] = 0;
        a[i + 2] = 0;
        a[i + 3] = 0;
    }
    for (i = 0; i < 99; i += 3) {
        b[i] = a[i] + 1;
        b[i + 1] = a[i + 1] + 1;
        b[i + 2] = a[i + 2] + 1;
        b[i + 3] = a[i + 3] + 1;
    }
    /* Each round stores from both ends, and a[99 - i] takes the b[i] just computed, so the
       statement order matters. */
    for (i = 0; i <= 60; i += 2) {
        b[i] = a[i] * i;
        a[99 - i] = b[i];
        b[i + 1] = a[i + 1] * (i + 1);
        a[98 - i] = b[i + 1];
    }
    return i;
}
