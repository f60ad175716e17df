/* Bit-fields of structures of #pragma gbr_base: one-bit, narrow, signed and
 * word-wide fields (a field that crosses bytes is reached through the word of
 * its container), set to constants and values, changed in place and read
 * back.  Each change is made as well to a copy of the structure outside the
 * GBR area; main returns 42 when both agree in every byte and the values read
 * are right. */
#pragma gbr_base(gs, gt)
struct S { int a; unsigned b1 : 1; unsigned b3 : 3; int s5 : 5; unsigned w : 20; unsigned h : 12; } gs = {0x5A}, ps = {0x5A};
struct T { char c; unsigned b : 1; short n : 9; } gt = {0x5A}, pt = {0x5A};
int same(const void *x, const void *y, int n)
{
    const unsigned char *p = x, *q = y;
    while (n-- > 0)
        if (*p++ != *q++)
            return 0;
    return 1;
}
void set_gbr(int v)
{
    gs.b1 = 1; gs.b3 = v; gs.s5 = -v; gs.w = v * 40503; gs.h = v - 1;
    gt.b = 1; gt.n = -v;
}
void set_plain(int v)
{
    ps.b1 = 1; ps.b3 = v; ps.s5 = -v; ps.w = v * 40503; ps.h = v - 1;
    pt.b = 1; pt.n = -v;
}
void change_gbr(int v)
{
    gs.b1 = 0; gs.b3 |= 2; gs.s5 += v; gs.w ^= 0xFFFFF; gs.h = 0xABC;
    gt.b ^= 1; gt.n = -20 * v;
}
void change_plain(int v)
{
    ps.b1 = 0; ps.b3 |= 2; ps.s5 += v; ps.w ^= 0xFFFFF; ps.h = 0xABC;
    pt.b ^= 1; pt.n = -20 * v;
}
int main(void)
{
    int bad = 0;
    set_gbr(5);
    set_plain(5);
    if (!same(&gs, &ps, sizeof gs) || !same(&gt, &pt, sizeof gt)) bad |= 1;
    if (gs.b1 != 1 || gs.b3 != 5 || gs.s5 != -5 || gs.w != 5 * 40503 || gs.h != 4 || gt.b != 1 || gt.n != -5)
        bad |= 2;
    change_gbr(9);
    change_plain(9);
    if (!same(&gs, &ps, sizeof gs) || !same(&gt, &pt, sizeof gt)) bad |= 4;
    if (gs.b1 != 0 || gs.b3 != 7 || gs.s5 != 4 || gs.w != (5 * 40503 ^ 0xFFFFF) || gs.h != 0xABC ||
        gt.b != 0 || gt.n != -180 || gs.a != 0x5A || gt.c != 0x5A)
        bad |= 8;
    return bad ? bad : 42;
}
