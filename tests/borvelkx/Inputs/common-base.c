/* Loops over global arrays mask their subscripts to the array length, so a growing counter wraps
   round instead of leaving the array. */
static int vals[16];
int grid[8];
int total;

int sum(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        vals[i & 15] += i;
        s += vals[(i + 1) & 15];
    }
    total = s;
    return s;
}

int nest(int n)
{
    int i, j, s = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < i; j++)
            s += grid[j & 7];
    return s;
}
