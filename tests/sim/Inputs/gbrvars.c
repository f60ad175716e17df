/* Variables of #pragma gbr_base (scalars of three sizes, a structure
 * whose members are loaded and stored from its start, one with members
 * wider than a word, one whose address is taken)
 * beside one without it; main returns 42 when every value is right. */
#pragma gbr_base(gi, gs, gc, gt, gneg, gw)
int gi = 5;
short gs = -3;
unsigned char gc = 200;
struct pt { int x; short y; char z; } gt = {7, 8, 9};
int gneg = -1;
struct wide { long long l; double d; } gw;
int plain = 11;
long long lsrc = 0x100000002LL;
double dsrc = 4.0;
int *pointer_to(void) { return &gi; }
int sum(void) { return gi + gs + gc + gt.x + gt.y + gt.z + plain; }
void bump(int n) { gi += n; gs = (short)(gs * n); gc = (unsigned char)(gc + n); gt.y = (short)(gt.y + n); gt.z = (char)(gt.z + n); plain += gneg; }
int main(void)
{
    int bad = 0;
    if (sum() != 5 - 3 + 200 + 7 + 8 + 9 + 11) bad |= 1;
    bump(2);
    if (gi != 7 || gs != -6 || gc != 202 || gt.y != 10 || gt.z != 11 || plain != 10) bad |= 2;
    /* members wider than a word are stored word by word */
    gw.l = lsrc;
    gw.d = dsrc;
    if (((int *)&gw.l)[0] != 1 || ((int *)&gw.l)[1] != 2 || ((int *)&gw.d)[0] != 0x40100000 || ((int *)&gw.d)[1] != 0)
        bad |= 16;
    *pointer_to() = 40;
    if (gi != 40) bad |= 4;
    gc = 255; gc++;
    if (gc != 0) bad |= 8;
    return bad ? bad : 42;
}
