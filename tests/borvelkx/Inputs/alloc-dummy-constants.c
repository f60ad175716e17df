/* Addresses of globals that the loop writes in rarely taken arms: the
 * allocator's load motion loads each before the loop, and across the calls
 * of the loop no saved register is left for them. */
unsigned char ua, ub;
signed char sa, sb;
unsigned short ha, hb;
short qa, qb;
int wide;
extern unsigned int next(void);
extern unsigned int step(void);

unsigned int f(void)
{
    unsigned int sum = 0;
    int i;
    for (i = 0; i < 200; ++i) {
        unsigned int r = next();
        ua = (unsigned char)r;
        ub = (unsigned char)(r >> 8);
        sa = (signed char)(r >> 4);
        sb = (signed char)(r >> 12);
        ha = (unsigned short)(r >> 3);
        hb = (unsigned short)(r >> 9);
        qa = (short)(i % 7 == 0 ? 0x1234 : (int)(r >> 2));
        qb = (short)(r >> 6);
        wide = (int)(r >> 5) - 1000;
        if (i % 5 == 0) { ua = 0x80; sa = -17; sb = 0x7A; }
        if (i % 11 == 0) { sa = -128; sb = -1; }
        sum = sum * 31u + step();
    }
    return sum;
}
