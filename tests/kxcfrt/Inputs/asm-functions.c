#pragma inline_asm(h(size=8), k, e)
int h(int a) {  mov r4,r0
      rts
  }
void k(void)
{
    nop
    /* keep */
}
void e(void) { }
int m(int x) { return h(x); }
