/* Unsigned bytes and signed shorts of static arrays widened in arithmetic, a
 * conditional call in a nested loop and an unsigned running product. */
static unsigned char buf[16];
static short sh[8];
int acc;
int step(int x) { acc += x; return acc & 7; }
int main(void)
{
    int i, j, k = 0;
    unsigned u = 1;
    for (i = 0; i < 16; i++)
        buf[i] = (unsigned char)(i * 37 + 11);
    for (i = 0; i < 8; i++)
        sh[i] = (short)(buf[i] * buf[15 - i] - 3000);
    for (j = 0; j < 3; j++) {
        for (i = 0; i < 8; i++) {
            k += sh[i] > 0 ? step(sh[i] & 63) : -step(i);
            u = u * 5u + (unsigned)k;
        }
    }
    return (int)((u ^ (unsigned)k ^ (unsigned)acc) & 0xffu);
}
