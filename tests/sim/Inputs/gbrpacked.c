/* A packed structure of #pragma gbr_base: its members at odd offsets are
 * reached from GBR plus the structure's offset; main returns 42 when every
 * value is right. */
#pragma gbr_base(gt, gi)
#pragma pack 1
struct pt { char z; int x; short y; long long w; } gt = {9, 7, 8, 5};
#pragma unpack
int gi = 5;
int sum(void) { return gi + gt.x + gt.y + gt.z + (int)gt.w; }
void bump(int n) { gt.x += n; gt.y = (short)(gt.y + n); gt.w += n; }
int main(void)
{
    int bad = 0;
    if (sum() != 5 + 7 + 8 + 9 + 5) bad |= 1;
    bump(2);
    if (gt.x != 9 || gt.y != 10 || gt.w != 7 || gt.z != 9) bad |= 2;
    return bad ? bad : 42;
}
