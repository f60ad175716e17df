/* An unsigned byte read by a sign-extending load and stored as a halfword or
 * a word, straight or as the value of an assignment to another byte: its
 * bits above the byte are zero. */
#include "out.h"
unsigned char a = 0xC3;
unsigned short h;
unsigned int w;
unsigned char b;
unsigned int v = 0xFFFFFFFFu;
unsigned int u;
void to_half(void) { h = a; }
void to_word(void) { w = a; }
void through(void) { u = (b = v); }
int main(void)
{
    to_half();
    to_word();
    through();
    put_hex(h);
    put_hex(w);
    put_hex(u);
    return 0;
}
