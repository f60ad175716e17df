#define N 1024
extern int g[N];
extern int count;
/* keeps a running count in a global scalar: each call reads what the one
 * before it wrote */
void tally(int k)
{
    if (g[k] % 3 == 0)
        count = count * 7 + k;
}
