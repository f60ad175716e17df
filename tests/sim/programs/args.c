/* Arguments in registers and on the stack, results used as arguments. */
#include "out.h"

int first(int a) { return a; }
int second(int a, int b) { return b - a; }
int third(int a, int b, int c) { return a * b + c; }
int fourth(int a, int b, int c, int d) { return a - b + c - d * 2; }
int fifth(int a, int b, int c, int d, int e) { return a + b * 2 + c * 3 + d * 4 + e * 5; }
int seventh(int a, int b, int c, int d, int e, int f, int g)
{
    return a ^ b ^ c ^ (d << 1) ^ (e << 2) ^ (f << 3) ^ (g << 4);
}
unsigned char narrow(unsigned char c, signed char s, unsigned short u, short v)
{
    return (unsigned char)(c + s + u + v);
}

int main(void)
{
    put_hex(first(11));
    put_hex(second(3, 10));
    put_hex(third(4, 5, 6));
    put_hex(fourth(100, 20, 3, 4));
    put_hex(fifth(1, 2, 3, 4, 5));
    /* The shifts give the seven arguments separate bits, 1, 2, 4, 16, 64, 256 and 1024, so the
       result is 0x557 and a lost argument clears its own bit. */
    put_hex(seventh(1, 2, 4, 8, 16, 32, 64));
    /* The inner calls give 1, 4, 10 and -4, so the outer one returns 15. */
    put_hex(fourth(first(1), second(1, 5), third(2, 3, 4), fourth(9, 8, 7, 6)));
    /* The int sum is 60190; the cast keeps its low byte, 30. */
    put_hex(narrow(200, -3, 60000, -7));
    return fourth(10, 1, 2, 3);
}
