int printf(const char*, ...);
void g(void);
void f(void);
struct three { char a, b, c; };
/* the parameters passed in memory are not where the declaration has them */
static int bytes(struct three t, int k, int l, int m, int n, struct three u)
{
    return t.a + (t.b << 2) + t.c + k + l + m + n + u.a + u.c;
}
int main(void)
{
    struct three x, y;
    x.a = 1; x.b = 2; x.c = 3;
    y.a = 10; y.b = 20; y.c = 30;
    g(); g(); f();
    printf("%d\n", bytes(x, 1, 2, 3, 4, y));
    return 0;
}
