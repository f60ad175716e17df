/* Stores the results of small integer identities in globals, signed and unsigned apart. */
int g;
unsigned ug;
void neg(int x) { g = x * -1; }
void cancel(int a) { g = (a * 3) / 3; }
/* Both masks together keep 0x30. */
void mask(int x) { g = (x & 0xF0) & 0x3C; }
void modz(int s) { g = (s % 8) == 0; }
void udiv(unsigned u) { ug = u / 8; }
/* Division truncates toward zero: -9 / 8 is -1, where an arithmetic shift gives -2. */
void sdiv(int s) { g = s / 8; }
void times1(unsigned short x) { g = x * 1; }
void shifts(int x) { g = (x << 3) << 4; }
int ret(int x) { return x * -1; }
