/* The masks keep both subscripts within the eight elements of x, and a is still needed after the
   call. */
int g(int);
int f(int a, int b)
{
    int x[8];
    x[a & 7] = b;
    return g(x[b & 7]) + a;
}
