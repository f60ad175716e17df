/* Counted loops with different steps, bounds and exit tests, some fixed and some set by n. */
int a[100];

int le(void)
{
    int i;
    /* i takes 0, 3, 6 and 9, then leaves as 12. */
    for (i = 0; i <= 10; i += 3)
        a[i] = i;
    return i;
}

int unequal(void)
{
    int i, t = 0;
    for (i = 0; i != 100; i++) {
        t ^= i * 4 + (t >> 3);
        if (i < 50)
            t += 1;
    }
    return t;
}

unsigned unsigned_index(unsigned n)
{
    unsigned u, t = 0;
    /* Counting up from 0 meets n exactly, and n = 0 runs no pass. */
    for (u = 0; u != n; u++)
        t ^= u * 4 + (t >> 3);
    return t;
}

int runtime(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t += a[i];
    return t;
}

int final_value(void)
{
    int i, t = 0;
    /* i takes 10, 7, 4 and 1 and ends at -2, which the return value includes. */
    for (i = 10; i > 0; i -= 3)
        t += a[i];
    return t + i;
}

struct pair {
    int key;
    short weight;
} pairs[40];

int fields(int n, int mask)
{
    int i, t = 0;
    /* i & mask has to stay below 40; a mask of 31 repeats the elements every 32 passes. */
    for (i = 0; i < n; i++)
        t += pairs[i & mask].weight + pairs[i & mask].key;
    return t;
}

int negative(void)
{
    int i, t = 0;
    for (i = 0; i != 10; i++) {
        t ^= i * -2 + (t >> 2);
        if (i < 5)
            t += 3;
    }
    return t;
}
