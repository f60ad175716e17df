/* Variables of #pragma gbr_base1 in $G1, which lies past a $G0 of more
 * than 127 bytes: loads and stores through their GBR displacement, their
 * addresses and a float taken whole; beside them $G0 variables whose
 * addresses are taken after other address constants.  main returns 42
 * when every value is right. */
#pragma gbr_base(pad, g0a, g0b)
#pragma gbr_base1(h1, hs, hc, hf, ht)
int pad[32];
int g0a = 3;
int g0b = 4;
int h1 = 100;
short hs = -7;
unsigned char hc = 250;
float hf = 1.5f;
struct rec { int x; short y; char z; } ht = {11, 12, 13};
int plain = 9;
int *addr_h1(void) { return &h1; }
short *addr_hs(void) { return &hs; }
float *addr_hf(void) { return &hf; }
int *addr_g0b(void) { return &g0b; }
int *addr_plain(void) { return &plain; }
int sum(void) { return h1 + hs + hc + ht.x + ht.y + ht.z + g0a + g0b; }
void bump(int n)
{
    h1 += n; hs = (short)(hs - n); hc = (unsigned char)(hc + n);
    ht.z = (char)(ht.z + n); hf = hf * (float)n; pad[31] = n;
}
int main(void)
{
    int bad = 0;
    if (sum() != 100 - 7 + 250 + 11 + 12 + 13 + 3 + 4) bad |= 1;
    bump(10);
    if (h1 != 110 || hs != -17 || hc != 4 || ht.z != 23 || hf != 15.0f || pad[31] != 10) bad |= 2;
    *addr_h1() = 7; *addr_hs() = 8; *addr_hf() = 2.0f; *addr_g0b() = 5;
    if (h1 != 7 || hs != 8 || hf != 2.0f || g0b != 5 || *addr_plain() != 9) bad |= 4;
    if ((char*)addr_hs() - (char*)addr_h1() != 4) bad |= 8;
    return bad ? bad : 42;
}
