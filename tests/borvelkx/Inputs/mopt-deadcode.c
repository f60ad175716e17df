/* Assignments, copies and loop steps whose results are used, dropped or volatile. */
int g, g2;
volatile int v;
int unused(int a) { int x; x = 3; return a; }
void forward(int a, int b) { int t, y; t = a + b; y = t; g = y; }
/* t saves the old a: for a = 2, g becomes 7 and g2 becomes 5. */
void killed(int a) { int t, y; t = a; a = 5; y = t; g = y + a; g2 = a; }
/* v is volatile, so the read happens although its value is dropped. */
void vread(void) { v; }
void f(int);
void endless(int a) { int i = a; for (;;) { f(i); i += 3; } }
void ends(int a) { int i = a; for (;;) { f(i); if (i++ == 9) break; } }
int gs;
int selfg(void) { gs = 5; gs = gs; return gs; }
