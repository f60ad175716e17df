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
