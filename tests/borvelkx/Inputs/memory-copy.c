int a, b;
static unsigned short s;
unsigned char c;
void word(void) { a = b; }
void narrow(void) { s = b; c = s; }
