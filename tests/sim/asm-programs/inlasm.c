/* Assembly text in C: functions whose bodies are assembly (#pragma
 * inline_asm), expanded where they are called with their arguments and
 * result in the registers of a call; blocks inside functions; blocks between
 * functions, one of them a routine that an expanded body calls. */
#include "out.h"

#ifdef __GNUC__
static int add3(int a, int b, int c) { return a + b + c; }
static int swap_halves(int x) { return (int)(((unsigned)x << 16) | ((unsigned)x >> 16)); }
static int via_block(int a) { return a * 2 + 1; }
int twice(int x) { return x + x; }
#else
#pragma _kx_asm
          .SECTION    P,CODE,ALIGN=4
_asm_dbl_inc:
          MOV         R4,R0
          ADD         R0,R0
          RTS
          ADD         #1,R0
#pragma _kx_endasm

#pragma inline_asm(add3, swap_halves, via_block(size=8))
static int add3(int a, int b, int c)
{
          ADD         R5,R4
          ADD         R6,R4
          MOV         R4,R0
}

static int swap_halves(int x)
{   SWAP.W      R4,R0
}

static int via_block(int a)
{
          STS.L       PR,@-R15
          BSR         _asm_dbl_inc
          NOP
          LDS.L       @R15+,PR
}

/* not static: expanded here and a function of its own as well */
#pragma inline_asm(twice)
int twice(int x)
{
          MOV         R4,R0
          ADD         R4,R0
}
#endif

int (*volatile through)(int) = twice;

int main(void)
{
    int i, sum = 0, keep = 7;
    for (i = 0; i < 6; ++i) {
        int k = i * 3 - 4;
        /* values live across the expansion stay where a call keeps them */
        sum += keep + add3(i, k, sum) * 2 + k;
#ifndef __GNUC__
#pragma _kx_asm
          NOP
#pragma _kx_endasm
#endif
        keep ^= sum;
    }
    put_hex((unsigned)sum);
    put_hex((unsigned)keep);
    put_hex((unsigned)swap_halves(0x12345678));
    put_hex((unsigned)swap_halves(-2));
    put_hex((unsigned)via_block(20));
    put_hex((unsigned)(via_block(-5) + via_block(keep)));
    put_hex((unsigned)twice(21));
    put_hex((unsigned)through(-9));
    return add3(1, 2, 3) == 6 ? 0 : 1;
}

#ifndef __GNUC__
#pragma _kx_asm
          .SECTION    C,DATA,ALIGN=4
_asm_tail_word:
          .DATA.L     H'0000ABCD
          .SECTION    P,CODE,ALIGN=4
#pragma _kx_endasm
#endif
