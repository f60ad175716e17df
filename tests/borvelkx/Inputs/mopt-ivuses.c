/* Fixed-count loops that use the counter in polynomials, products, shifts and sums with a second
   counter, not just as an index. */
int square(int *a)
{
    int i, t = 0;
    for (i = 0; i < 20; i++)
        t += a[i] * (3 * i * i + 2 * i + 1);
    return t;
}

long long widened(long long *a)
{
    int i;
    long long t = 0;
    /* i takes 10, 8, 6, 4 and 2, so a[0] is not read. */
    for (i = 10; i > 0; i -= 2)
        t += (long long)i * a[i];
    return t;
}

int sum(int *a)
{
    int i, j, t = 0;
    /* j is 3 * i + 5, which makes i + j equal to 4 * i + 5. */
    for (i = 0, j = 5; i < 40; i++, j += 3)
        t ^= i + j;
    return t;
}

int twice(void)
{
    int i = 0, t = 0;
    while (i < 40) {
        /* i is squared at two points in a pass: 0 and 2 first, then 3 and 5. */
        t += i * i;
        i += 2;
        t ^= i * i;
        i += 1;
    }
    return t + i;
}

int b[100];

int sum_index(void)
{
    int i, j, t = 0;
    /* j stays i + 3, so the index is 2 * i + 3, from 3 to 41. */
    for (i = 0, j = 3; i < 20; i++, j++)
        t += b[i + j];
    return t;
}

int shl(int *p)
{
    int i, t = 0;
    for (i = 0; i < 10; i++)
        t ^= i << 2;
    return t;
}

int shl_index(void)
{
    int i, t = 0;
    for (i = 0; i < 10; i++)
        t += b[i << 1];
    return t;
}

int shl_count(int k)
{
    int i, t = 0;
    /* k has to be at least 0 and less than the width of int. */
    for (i = 0; i < 10; i++)
        t ^= i << k;
    return t;
}

int shl_varying(void)
{
    int i, t = 1;
    /* The shift count follows t, held to 0 to 7: t goes 1, 1, 3, 19. */
    for (i = 0; i < 10; i++)
        t += i << (t & 7);
    return t;
}
