/* p may point to either local: f(0) leaves a at 3 and f(1) leaves b at 3. */
int x, y;
int f(int c)
{
    int a, b, *p;
    p = &a;
    if (c)
        p = &b;
    a = 1;
    b = 2;
    *p = 3;
    return a + b + x + y;
}
