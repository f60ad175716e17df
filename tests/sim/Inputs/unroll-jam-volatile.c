/* Nests whose inner loop reads an element of a volatile array: with the
 * outer loop unrolled and jammed the copies would read va[j] for two rows
 * side by side, and share one read.  Each read is a side effect: the
 * program reads every element as often and in the order the source does. */
volatile int va[8];
int a[16][64];
void f1(void) { int i, j; for (i = 0; i < 16; i++) for (j = 0; j < 8; j++) a[i][j * j] = va[j]; }
void f2(void) { int i, j; for (i = 0; i < 8; i++) for (j = 0; j < 8; j++) a[i][j * j] = va[i]; }
void f3(void) { int i, j; for (i = 0; i < 16; i++) for (j = 0; j < 8; j++) a[i][j * j] = va[2]; }
void f4(void) { int i, j; for (i = 0; i < 16; i++) for (j = 0; j < 8; j++) a[i][j * j] += va[j]; }
int main(void) { f1(); f2(); f3(); f4(); return a[3][4] & 0x7f; }
