/* Assembly blocks at file level, inside a function and after an if, with and without a size, one
   of them empty. */
int g;
#pragma _kx_asm
  .data
/* a comment
   over lines */ x: .long 1
#pragma _kx_endasm
void f(int a)
{
    g = a;
#pragma _kx_asm (size=4)
    nop
#pragma _kx_endasm
    if (a)
#pragma _kx_asm
    mov r0,r1
#pragma _kx_endasm
        g = 2;
}
#pragma _kx_asm
#pragma _kx_endasm
#pragma _kx_asm
 tail
#pragma _kx_endasm
