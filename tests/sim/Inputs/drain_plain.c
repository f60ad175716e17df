/* Arms that load two members through one pointer, in a function whose double
 * arithmetic names R0 through a fixed register within its own block. */
struct pt { int a; int b; int c[6]; };
double dd;
int pickd(struct pt *p, int c, double v)
{
    int x;
    dd = v * 3.0;
    if (c > 2)
        x = p->a;
    else
        x = p->b;
    return x + c;
}
