/* Each function repeats an expression whose first result may be reusable, skipped or out of date. */
int sq(int a, int b) { return (a + b) * (a + b); }

int arm(int a, int b, int c)
{
    int x;
    if (c)
        x = a * b;
    else
        x = 3;
    return x + a * b;
}

int killed(int a, int b, int c)
{
    int x = a - b;
    if (c)
        a = c;
    /* For nonzero c, a has changed since x was computed. */
    return x + (a - b);
}

int loop(int a, int b, int n)
{
    int s = 0;
    int i;
    for (i = 0; i < n; ++i)
        s += (a ^ b) + i;
    /* With n at or below 0, the loop has not computed a ^ b. */
    return s + (a ^ b);
}

int swapped(int a, int b)
{
    int x = a * b;
    return x + (b * a);
}
