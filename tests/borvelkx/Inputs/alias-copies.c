/* Addresses of x and y pass through a structure copy, and another structure comes from a call,
   before the stores. */
struct P { int *a; int *b; int n; };
int x, y;
struct P mk(void);
int f(int k)
{
    struct P s, t;
    s.a = &x; s.b = &y; s.n = 1;
    t = s;
    *t.a = 5;
    t = mk();
    *t.b = 7;
    return x + y + t.n + k;
}
