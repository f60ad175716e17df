#define TRAPNO 10
char stk[64];
struct S { int a[4]; } sv;
char *sp0;
int q;
void h1(void);
void done(void) { }
#pragma interrupt f1, f2, f3(tn=TRAPNO)
#pragma interrupt (g1(sp=stk), g2(sp=&sv), g3(sp=sp0 + 8, bank))
#pragma interrupt h1(tn=255, sp=0x1000)
#pragma interrupt h2(tn=256)
#pragma interrupt h3(resbank)
#pragma interrupt h4(sp=0x100, rts)
#pragma interrupt h5(sp=q)
#pragma interrupt h6(sp=zz)
#pragma interrupt done
#pragma interrupt f1(tn=3)
#pragma interrupt h7(tn=1, tn=2)
#pragma interrupt h8(sr_rts, rts)
#pragma interrupt T, k
typedef int T;
int k(int);
void f1(void) { }
void f2(void) { }
void f3(void) { }
void g1(void) { }
void g2(void) { }
void g3(void) { }
void h1(void) { }
