/* Narrow integers in registers: unsigned and signed chars and shorts wrap
 * the way their types say, also across loops and calls. */
unsigned char uc = 250;
signed char sc = -100;
unsigned short us = 65530;
short ss = -32000;
unsigned char bump(unsigned char x) { return (unsigned char)(x + 7); }
int main(void)
{
    unsigned char a = uc;
    signed char b = sc;
    unsigned short c = us;
    short d = ss;
    int i, s = 0;
    for (i = 0; i < 5; i++) {
        a = (unsigned char)(a + 3);
        b = (signed char)(b - 11);
        c = (unsigned short)(c + 3);
        d = (short)(d - 700);
        s += a + b + (c >> 4) + (d >> 4);
        a = bump(a);
    }
    uc = a;
    return (s + uc + (b & 0x7f) + (c & 0xff)) & 0xff;
}
