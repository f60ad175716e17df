/* The GBR builtins on an area that GBR points to: the reads and writes at a
 * displacement, the byte AND, OR, XOR and test with an index (a constant one
 * and a computed one, which the instruction takes in R0), and TAS.  Each
 * right result adds its bit to the exit status. */
union {
    unsigned char b[1024];
    unsigned int w[256];
} area;
unsigned char flag;
int ix = 5;
int main(void)
{
    int ok = 0;
    _builtin_set_gbr(&area);
    _builtin_gbr_write_byte(1, 0x5A);
    _builtin_gbr_write_word(2, 0x1234);
    _builtin_gbr_write_long(12, 0x89ABCDEF);
    _builtin_gbr_write_long(1020, 7);
    if (_builtin_gbr_read_byte(1) == 0x5A && _builtin_gbr_read_word(2) == 0x1234 &&
        _builtin_gbr_read_long(12) == (int)0x89ABCDEFu && _builtin_gbr_read_long(1020) == 7)
        ok += 1;
    if (area.b[1] == 0x5A && area.w[3] == 0x89ABCDEFu && area.w[255] == 7)
        ok += 2;
    _builtin_gbr_and_byte(1, 0x0F);
    _builtin_gbr_or_byte(ix - 4, 0x30);
    _builtin_gbr_xor_byte(1, 0xFF);
    if (area.b[1] == 0xC5)
        ok += 4;
    if (_builtin_gbr_tst_byte(1, 0x04) == 1 && _builtin_gbr_tst_byte(ix - 4, 0x3A) == 0)
        ok += 8;
    flag = 0;
    if (_builtin_tas(&flag) == 1 && flag == 0x80 && _builtin_tas(&flag) == 0)
        ok += 16;
    return ok;
}
