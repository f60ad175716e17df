/* Doubles of #pragma gbr_base stored from constants: each word goes to its
 * own offset from GBR.  main returns 42 when every stored double has the
 * bytes of the same constant in a plain variable. */
#pragma gbr_base(gd, gs, ga)
double gd;
struct sd { int i; double d; } gs;
double ga[3];
double rd = 5.0, rs = 0.75, ra = 1e300, rz = 0.0;
void store(void) { gd = 5.0; gs.d = 0.75; ga[1] = 1e300; ga[2] = 0.0; }
int same(const double *a, const double *b)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    int i;
    for (i = 0; i < 8; ++i)
        if (p[i] != q[i]) return 0;
    return 1;
}
int main(void)
{
    int bad = 0;
    gs.i = 7;
    ga[2] = 3.0;
    store();
    if (!same(&gd, &rd)) bad |= 1;
    if (!same(&gs.d, &rs) || gs.i != 7) bad |= 2;
    if (!same(&ga[1], &ra)) bad |= 4;
    if (!same(&ga[2], &rz)) bad |= 8;
    return bad ? bad : 42;
}
