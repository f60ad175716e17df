/* Logical operations on bytes through GBR (GBR holds the start of $G0, where
 * flags lies first): the AND, OR, XOR and TST built-ins with constant and
 * computed displacements, beside statics read and written around them, and
 * byte variables of #pragma gbr_base changed and tested by plain C, statics
 * without the pragma changed and tested in place (under -logic_gbr through
 * GBR too), and TAS on a byte that a pointer addresses and on a static.  main returns 42 when every value
 * is right. */
#pragma gbr_base(flags, gb, gc)
unsigned char flags[4] = {0x0F, 0xF0, 0x55, 0xAA};
unsigned char gb = 0x81;
signed char gc = -2;
int k = 2;
int n3 = 3;
unsigned char lock[2] = {0, 5};
unsigned char lock1;
static unsigned char sx = 0x81;
unsigned char sy = 0x0F;
int tests(int n)
{
    int r = 0;
    _builtin_gbr_or_byte(0, 0x30);
    _builtin_gbr_and_byte(1, 0x3C);
    _builtin_gbr_xor_byte(k, 0xFF);
    r = _builtin_gbr_tst_byte(3, 0x01) * 2 + _builtin_gbr_tst_byte(n, 0x0F);
    return r + k;
}
void plain(void)
{
    gb |= 0x10;
    gb &= 0xF3;
    gc ^= 0x41;
}
/* statics without the pragma: GBR-relative logic under -logic_gbr where
 * the byte is named in place, the ordinary operations elsewhere */
void plain_static(void)
{
    sx |= 0x10;
    sx = sx ^ 0x01;
    sy = sy & 0xF3;
}
int tests_static(void)
{
    unsigned char t = sy;
    int r = 0;
    if ((sx & 4) == 0) r |= 1;
    if ((sx & 0x10) != 0) r |= 2;
    if ((t & 8) == 0) r |= 4;
    if (_builtin_gbr_tst_byte(1, 0x30) && k == 2) r |= 8;
    return r;
}
int main(void)
{
    int bad = 0;
    if (tests(n3) != 3) bad |= 1;
    if (flags[0] != 0x3F || flags[1] != 0x30 || flags[2] != 0xAA || flags[3] != 0xAA) bad |= 2;
    plain();
    if (gb != 0x91 || gc != -65) bad |= 4;
    if (!(gb & 0x10) || (gb & 0x04)) bad |= 8;
    if (_builtin_tas(&lock[0]) != 1 || _builtin_tas(&lock[1]) != 0 || _builtin_tas(&lock[0]) != 0 ||
        lock[0] != 0x80 || lock[1] != 0x85)
        bad |= 16;
    plain_static();
    if (sx != 0x90 || sy != 0x03 || tests_static() != 15) bad |= 32;
    if (_builtin_tas(&lock1) != 1 || lock1 != 0x80 || _builtin_tas(&lock1) != 0) bad |= 64;
    return bad ? bad : 42;
}
