/* Structure, long long and double results go to locals, globals and a volatile object, or are
   dropped; n then picks which structure is returned. */
struct B { int a, b, c; };
struct B gb(int);
long long gl(int);
double gd(double);
struct B bx;
volatile struct B vb;
extern long long ext;
struct B k(struct B q, int n)
{
    struct B b;
    long long ll;
    double d;
    b = gb(1);
    bx = gb(2);
    vb = gb(3);
    gb(4);
    n += gb(5).a;
    ll = gl(6);
    ext = gl(7);
    d = gd(1.5);
    if (n)
        return q;
    return b;
}
long long lr(long long a) { return a + 1; }
