#pragma section abc
int a1;
#pragma section abc
int a2;
#pragma section
int a3;
#pragma section x$y
int a4;
#pragma section 12ab
int a5;
#pragma section a b
int a6;
void f(void) {
#pragma section inner
}
#pragma pack 1
struct P { char c; int i; } p;
#pragma unpack
#pragma bit_order right
struct Q { int b : 3; } q;
#pragma bit_order
struct R { int b : 3; } r;
#pragma pack 2
#pragma pack 4 5
#pragma bit_order rightmost
#pragma stacksize 1023
#pragma stacksize 8
#pragma once
#pragma define
#pragma
#pragma _kx_asm
#pragma gbr_base g
#pragma abs20 g
#pragma tbr f
#pragma offset10 g
#pragma isr f
