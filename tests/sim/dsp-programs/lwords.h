/* The two words of a long __accum value in memory, high word first in
 * either byte order, shared by the programs that set and print them.  The
 * program defines LACC before it includes this. */
static int big_endian(void)
{
    int one = 1;
    return *(char *)&one == 0;
}
static void set(LACC *p, int high, unsigned low)
{
    int *w = (int *)p;
    w[big_endian() ? 0 : 1] = high;
    w[big_endian() ? 1 : 0] = (int)low;
}
static void put(LACC *p)
{
    int *w = (int *)p;
    put_hex((unsigned)w[big_endian() ? 0 : 1]);
    put_hex((unsigned)w[big_endian() ? 1 : 0]);
}
