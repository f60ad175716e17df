/* bump names the caller's total declared otherwise. */
extern unsigned total;
int bump(int v) { total += (unsigned)v; return (int)total * 2; }
