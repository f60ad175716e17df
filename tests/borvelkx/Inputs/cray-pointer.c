/* Reads p[0] and p[1], so p must address at least two ints; n is added twice. */
int sum(int *p, int n)
{
    int s = *p + n;
    return s + p[1] + n;
}
