/* Narrow global register variables read wider than their bytes. */
#pragma global_register(c=R12, h=R11)
unsigned char c;
short h;
void put4(int *p) { *p = c; }
void put1(unsigned char *p) { *p = c; }
int at(int *p) { return p[h]; }
