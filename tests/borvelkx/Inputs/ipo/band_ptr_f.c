extern int g[64];
/* halves what it is pointed at: bands 0, 0, 1, 1 */
static void halve(int *p) { *p = *p / 2; }
/* the band it writes is the one its copy of k holds after halve */
void fill(int k)
{
    int i, j = k;
    int *q = &j;
    halve(q);
    for (i = 0; i < 16; i++)
        g[16 * j + i] += 16 * k + i + 1;
}
/* its own band k */
void fill_direct(int k)
{
    int i;
    for (i = 0; i < 16; i++)
        g[16 * k + i] += i;
}
