/*
 * Binds seven variables to registers, then initializes them directly, after earlier declarations,
 * or as an array.
 */
#pragma global_register(ri1=R8, ri2=R9, ri3=R10, ri4=R11, ri5=R12, ri6=R13, ri7=R14)
int ri1 = 3;
extern int ri2;
int ri2 = 3;
int ri3;
int ri3 = 3;
void f(void) { extern int ri4; ri4 = 1; }
int ri4 = 3;
int ri5[2] = {1, 2};
extern int ri6 = 3;
int ri7, other = 4;
int g(void) { static int ri7 = 3; return ri7 + ri1; }
