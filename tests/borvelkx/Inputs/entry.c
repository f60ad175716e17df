/* The program's entry function named by #pragma entry, after a static and a
 * global function that are not it. */
int g;
static int s(int a) { return a + g; }
int first(void) { return s(1); }
#pragma entry main
int main(void) { return first(); }
