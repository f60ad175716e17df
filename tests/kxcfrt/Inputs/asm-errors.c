int x;
#pragma _kx_endasm
#pragma _kx_asm size=4
int y;
#pragma _kx_asm (size=4) extra
int z;
#pragma _kx_asm
 a
#pragma _kx_asm
 b
#pragma _kx_endasm junk
int w;
#pragma _kx_asm
 never ended
