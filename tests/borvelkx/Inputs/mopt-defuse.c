int g;
int bump(void) { g++; return 1; }

/* a[i] is read back twice after its store: both reads share the stored
 * value's temporary. */
int twice(int *a, int i, int x, int y)
{
    int z;
    a[i] = x + y;
    z = a[i] * 2;
    return z + a[i];
}

/* the pointer changes between the store and the read */
int moved(int *a, int *p, int x)
{
    *p = x + 1;
    p = a;
    return *p;
}

/* a call between the store and the read may change the element */
int called(int *a, int x)
{
    a[1] = x;
    bump();
    return a[1];
}

/* no call can change the local array, but the value would live across the
 * call: the element is read again */
int across(int x)
{
    int a[2];
    a[1] = x + 3;
    bump();
    return a[1] * 5;
}

/* a double stored and read back: without double registers the read is two
 * loads and the value stays in memory; with them it is forwarded */
double dbl(double *a, double x)
{
    a[2] = x * 3.0;
    return a[2] + 1.0;
}

/* the call in the reading statement runs before the read: the value would
 * live across it */
int argcall(int *a, int x)
{
    a[0] = x * 7;
    return bump() + a[0];
}

/* an operation on a float of a model without floating registers is a call of
 * the runtime between the store and the read */
int softop(int *a, int x, float y)
{
    int z;
    a[0] = x * 9;
    y = y * 2.0f;
    z = a[0];
    return z + (int)y;
}
