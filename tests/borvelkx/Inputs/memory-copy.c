/* Copies globals across widths: b = 0x12345 leaves s as 0x2345 and c as 0x45. */
int a, b;
static unsigned short s;
unsigned char c;
void word(void) { a = b; }
void narrow(void) { s = b; c = s; }
struct one { int f0; };
static volatile struct one v = {7};
int effect(void) { a = (v, 5); return v.f0; }
