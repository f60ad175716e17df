/* Variables of #pragma address below and beyond the 20-bit range, reached
 * by address and by value, and interrupt functions that run on stacks among
 * them. */
#pragma address a=0x00001000
int a[4];
#pragma address b=0x00123450
int b[4];
#pragma address c=0x076543C0
int c[4];
#pragma address d=0xFFFF8000
int d[4];
int *pa(void) { return &a[1]; }
int *pb(void) { return &b[2]; }
int *pc(void) { return &c[3]; }
int *pd(void) { return &d[1]; }
int sum(void) { return a[0] + b[1] + c[2] + d[3]; }
volatile int t;
#pragma interrupt(ona(sp=a+16))
void ona(void) { t += 1; }
#pragma interrupt(onb(sp=b+16))
void onb(void) { t += 2; }
#pragma interrupt(onc(sp=c+16))
void onc(void) { t += 3; }
