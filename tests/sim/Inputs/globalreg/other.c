/* The other unit of main.c: it names the same registers. */
#include "globalreg.h"

extern int g;
extern unsigned char c;

int bump(int k)
{
    g += k;
    c += (unsigned char)k;
    return g;
}

int readg(void) { return g; }

/* the byte is read as a whole word: only its own bits count */
int wide(void) { return c * 1000 + c; }

void setg(int v) { g = v; }

/* the byte takes the low bits of the word */
void setc(int v) { c = (unsigned char)v; }
