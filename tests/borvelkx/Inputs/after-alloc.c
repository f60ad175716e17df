/* Sums products of a char and a short member, and packs four comparison results into one integer. */
struct s { char a, b, c, d; short h; int w; };
int dot(struct s *p, int n)
{
    int t = 0;
    int i;
    for (i = 0; i < n; i++)
        t += p[i].c * p[i].h;
    return t;
}
int order(int a, int b)
{
    /* order(1, 2) gives 1 + 8 = 9, equal arguments give 2, and a > b gives 4 + 8 = 12. */
    return (a < b) + ((a == b) << 1) + ((a > b) << 2) + ((a != b) << 3);
}
extern int g(int);
int across(int x)
{
    int a = g(x);
    int b = g(a + 1);
    return a + b;
}
