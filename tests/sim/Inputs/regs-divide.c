/* Division and remainder by constants that take the multiply-and-shift
 * sequences (the T bit carried through rotates), over values of both signs;
 * the checksum is the host's. */
int mix(int x)
{
    return x % 70000 + x / 70000 + x % 1000 - x / 7;
}
int main(void)
{
    int i, h = 0, x = -2000000000;
    for (i = 0; i < 64; i++) {
        h = h * 31 + mix(x);
        x += 62500001;
    }
    return (h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24)) & 0x7f;
}
