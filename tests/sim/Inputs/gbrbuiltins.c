/* The byte operations relative to GBR (AND.B, OR.B, XOR.B and TST.B with
 * the offset in R0, from a constant and from a variable) on the bytes of
 * the one variable of $G0, and TAS.B on a byte elsewhere and on a byte of
 * a member of that variable (its address from GBR); main returns 42 when
 * every value is right.  The tests of T stand in functions of their own. */
#pragma gbr_base(area)
struct bytes { unsigned char b[8]; unsigned char tail[4]; } area = {{0xF0, 0x0F, 0x55, 0x04, 0, 0x81, 0, 0}, {0, 0, 0, 0}};
int two = 2, five = 5;
unsigned char lock;
static void update(int at)
{
    _builtin_gbr_and_byte(0, 0x3C);
    _builtin_gbr_or_byte(1, 0x80);
    _builtin_gbr_xor_byte(at, 0xFF);
    _builtin_gbr_or_byte(at + 4, 1);
}
static int has4(int at) { return _builtin_gbr_tst_byte(at, 4); }
static int has80(int at) { return _builtin_gbr_tst_byte(at, 0x80); }
static void tst_only(void) { _builtin_gbr_tst_byte(3, 4); }
static int tas(unsigned char *p) { return _builtin_tas(p); }
int main(void)
{
    int bad = 0;
    update(two);
    if (area.b[0] != 0x30 || area.b[1] != 0x8F || area.b[2] != 0xAA || area.b[6] != 1) bad |= 1;
    tst_only();
    if (!has4(3) || has4(five) || !has80(five) || has80(3)) bad |= 2;
    if (tas(&lock) != 1 || lock != 0x80 || tas(&lock) != 0 || lock != 0x80) bad |= 4;
    if (tas(&area.tail[1]) != 1 || area.tail[1] != 0x80 || area.tail[0] != 0 || area.tail[2] != 0) bad |= 16;
    if (area.b[3] != 0x04 || area.b[4] != 0 || area.b[5] != 0x81 || area.b[7] != 0) bad |= 8;
    return bad ? bad : 42;
}
