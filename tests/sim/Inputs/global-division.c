/* Large constants used in several blocks and a loop, the values the
 * allocator cuts into one piece per block without global variables in
 * registers. */
int table[4];
int pick(int n, int *p)
{
    int i, s = 0;
    if (n > 100)
        p[0] = 1000;
    else
        p[1] = 1000;
    for (i = 0; i < n; i++)
        s += (i & 1) ? 70000 : 1000;
    p[2] = s;
    return 1000 + n + (s & 0xfff);
}
int main(void)
{
    int r = pick(7, table) + pick(200, table + 1);
    return (r ^ table[0] ^ table[1] ^ table[2] ^ table[3]) & 0x7f;
}
