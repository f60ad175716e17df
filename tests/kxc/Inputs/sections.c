/* Pragma sections for code and data, variables at fixed addresses (two that
 * follow each other in memory share a section whatever their order of
 * declaration, an initialized one and a lone byte get their own), a pointer
 * in data to one of them and a load of an element; a variable of
 * `#pragma aligndata8` raises its section's alignment to 8. */
#pragma aligndata8(v8)
int plain = 1;
char pad = 2;
int v8 = 3;
int plain_zero;
#pragma section abc
int a1 = 5;
int b1;
const int c1 = 7;
int f(int x) { return x + a1 + b1 + c1; }
#pragma section
int g(void) { return plain + plain_zero + f(1); }

#pragma address io1=0x1000
#pragma address io2=0x1004
#pragma address io3=0x2000
#pragma address ini=0x3000
char io3;
int io2;
int io1;
int ini = 9;
int *pio2 = &io2;
int get(void) { return io1 + io2 + io3 + ini + *(&io1 + 1); }
