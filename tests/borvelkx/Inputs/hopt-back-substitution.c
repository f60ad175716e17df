/* Loops read an element stored one or two iterations earlier, directly, through a scalar or
   through another array, and vary what else is stored or called in between. */
int x[100], b[100];
int c;
void rec(void)
{
    int i;
    for (i = 1; i < 99; i++)
        x[i] = x[i - 1] * c + b[i];
}
void two_back(void)
{
    int i;
    /* The distance is two, so even and odd elements form separate chains. */
    for (i = 2; i < 98; i++)
        x[i] = x[i - 2] + b[i];
}
void varying(void)
{
    int i;
    for (i = 1; i < 99; i++)
        x[i] = x[i - 1] * b[i] + 1;
}
int f(int);
void call(void)
{
    int i;
    for (i = 1; i < 99; i++)
        x[i] = f(x[i - 1]) + b[i];
}
double d[64], e[64];
void store_behind(void)
{
    int i;
    for (i = 2; i < 62; i++) {
        /* No later iteration reads d[i - 2], so the 2.0 never enters the recurrence. */
        d[i - 2] = 2.0;
        d[i] = d[i - 1] * 0.5 + e[i];
    }
}
void store_read(void)
{
    int i;
    for (i = 1; i < 61; i++) {
        d[i] = d[i - 1] * 0.5 + e[i];
        /* The statement above has already read d[i - 1], and the next iteration reads d[i], so the
           3.0 never enters the recurrence. */
        d[i - 1] = 3.0;
    }
}
int y[100];
void through_scalar(void)
{
    int i, t;
    for (i = 1; i < 99; i++) {
        /* Substituting t gives x[i] = b[i] * c - x[i - 1] * c. */
        t = b[i] - x[i - 1];
        x[i] = t * c;
    }
}
void through_element(void)
{
    int i;
    for (i = 1; i < 99; i++) {
        /* Through y[i], x[i] becomes -3 * x[i - 1]. */
        y[i] = -x[i - 1];
        x[i] = y[i] * 3;
    }
}
void stored_again(void)
{
    int i, t;
    for (i = 1; i < 99; i++) {
        /* The steps on t amount to x[i] = 5 * x[i - 1] - 10. */
        t = x[i - 1] - 2;
        t = t * 5;
        x[i] = t;
    }
}
void read_between(void)
{
    int i, t;
    for (i = 1; i < 99; i++) {
        t = x[i - 1] + 1;
        /* t is also kept in y[i], so the intermediate value is needed apart from x[i]. */
        y[i] = t;
        x[i] = t * c;
    }
}
void stored_over(void)
{
    int i, t;
    for (i = 1; i < 99; i++) {
        t = x[i - 1] + 1;
        /* Replaces the value built from x[i - 1], so x[i] depends on b[i] alone. */
        t = b[i];
        x[i] = t * 2;
    }
}
double g[64];
void shallow(void)
{
    int i;
    for (i = 1; i < 63; i++)
        d[i] = e[i] + (0.5 * d[i - 1] + g[i]);
}
void added_last(void)
{
    int i;
    for (i = 1; i < 63; i++)
        d[i] = e[i] + g[i] + d[i - 1];
}
void multiplied_last(void)
{
    int i;
    for (i = 1; i < 99; i++)
        x[i] = c * (c * x[i - 1]) + b[i];
}
