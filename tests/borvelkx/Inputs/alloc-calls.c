int g(int);
/* a call of a C function, then the division's runtime routine */
int h(int a, int b)
{
    int t = g(a);
    return t + a / b;
}
int k(int a) { return a * 3 + 1; }
