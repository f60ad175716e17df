/* Loops with branches that read b[i + 1], which is why b has one element more than a: n = 100
   reaches b[100]. */
int a[100], b[101];

int both_arms(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++) {
        if (a[i] > 3)
            t += b[i];
        else
            t -= b[i + 1] * 3;
    }
    return t;
}

static int noise(int x) { return x * 7 + 1; }

int far_with_call(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++) {
        t += a[i];
        if (t & 4) {
            /* The next test sees the new t: 4 becomes 29, which has bit 3 set. */
            t = noise(t);
            if (t & 8)
                t += b[i + 1];
        }
    }
    return t;
}
