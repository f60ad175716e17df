/* setjmp.h: non-local jumps.  A jmp_buf holds the registers that a called
   function must keep (R8 to R15, PR and, on the models with a
   floating-point unit, FR12 to FR15 and FPSCR): 16 words. */
#ifndef _SETJMP
#define _SETJMP

typedef long jmp_buf[16];

extern int setjmp(jmp_buf env);
extern void longjmp(jmp_buf env, int val);

#endif
