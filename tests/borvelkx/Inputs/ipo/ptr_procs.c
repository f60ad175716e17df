extern int t[];
extern int total;
/* each call reads the running total the previous call left */
void step(int i)
{
    total = total * 3 + i;
    t[i] = total % 1000;
}
/* reads its neighbour's element, written by the previous call */
void keep(int i)
{
    if (i > 0)
        t[i] = t[i - 1] + t[i] % 7;
}
