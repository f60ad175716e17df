/* Calls pass integers, pointers, a long long, floating values and whole structures, and r gathers
   most of the results. */
struct P { int x, y; };
struct B { int a, b, c; };
int gi(int, int, int, int, int);
int gp(char *, int *, void *);
long long gl(long long, int);
double gd(float, double, float);
int gs(struct B, struct P, int);
int m(char *s, long long ll, struct B b, struct P p)
{
    int r = gi(1, 2, 3, 4, 5);
    r += gp(s, &r, 0);
    ll = gl(ll, 7);
    /* r is converted to double for this addition, and the total is truncated back to int. */
    r += gd(1.0f, 2.0, 3.0f);
    return r + gs(b, p, 9);
}
