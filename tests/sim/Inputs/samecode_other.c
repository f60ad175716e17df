/* A second unit for samecode: mix_d has the mix functions' common stretch,
   so the master of the link serves two units. */
extern int hook_count;
void hook(void);

int mix_d(int a, int b, int c, int d)
{
    hook();
    a += b; b ^= c; c -= d; d += a;
    a ^= d << 3; b += a >> 2; c ^= b << 1; d -= c >> 3;
    a += c ^ d; b -= a ^ c; c += b << 2; d ^= a + b;
    a -= d >> 1; b ^= c + d; c -= a << 1; d += b ^ c;
    hook();
    return a * b + c * d;
}
