/* The caller of a hot pair, the last function of its unit: walk calls step,
 * which lies between two functions of another unit, thousands of times. */
unsigned int step(unsigned int x);
unsigned int first(unsigned int x);
unsigned int last(unsigned int x);

unsigned int both(unsigned int x)
{
    return first(x) + last(x);
}

unsigned int mark(unsigned int x)
{
    return (x << 2) + (x >> 1) + 3u;
}

unsigned int walk(unsigned int n)
{
    unsigned int x = 1u, i;
    for (i = 0; i < n; i++)
        x = step(x) + i;
    return x;
}
