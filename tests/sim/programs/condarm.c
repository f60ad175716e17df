/* A conditional expression as the right operand: the value of the left
 * operand, taken into a temporary before the arms, stays where it is while
 * the arms compute theirs (both once shared one temporary, and the
 * difference was always 0). */
#include "out.h"

int sub_cond(unsigned short *p, unsigned short *q, int c) { return p[0] - (c ? q[0] : 0); }
int add_nested(unsigned short *p, unsigned short *q, int c, int d) { return p[1] + (c ? (d ? q[0] : q[1]) : p[0]); }
int both_sides(unsigned short *p, unsigned short *q, int c) { return (c ? p[0] : q[0]) - (c ? q[1] : p[1]); }
int times_cond(unsigned char *p, unsigned char *q, int c) { return p[0] * 3 - (c ? q[0] * 2 : q[1]) + p[1]; }

void check(const char *name, unsigned int got, unsigned int want)
{
    put_str(name);
    put_str(got == want ? " ok\n" : " wrong\n");
    put_hex(got);
}

int main(void)
{
    unsigned short p[2], q[2];
    unsigned char b[2], d[2];
    p[0] = 50000; p[1] = 9; q[0] = 7; q[1] = 300;
    b[0] = 200; b[1] = 5; d[0] = 40; d[1] = 11;
    check("sub taken", sub_cond(p, q, 1), 49993);
    check("sub not taken", sub_cond(p, q, 0), 50000);
    check("nested 11", add_nested(p, q, 1, 1), 16);
    check("nested 10", add_nested(p, q, 1, 0), 309);
    check("nested 0", add_nested(p, q, 0, 1), 50009);
    check("both 1", both_sides(p, q, 1), 49700);
    check("both 0", both_sides(p, q, 0), (unsigned int)-2);
    check("times 1", times_cond(b, d, 1), 525);
    check("times 0", times_cond(b, d, 0), 594);
    return 0;
}
