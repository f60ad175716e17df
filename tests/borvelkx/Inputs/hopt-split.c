/* Mirrored subscripts make some loops read elements they have already stored, from a turning point
   onward. */
int a[100], b[100];
/* Passes 0 to 49 read old values; from i = 50, which reads a[49], they read new ones. */
void rising(void) { int i; for (i = 0; i < 100; i++) a[i] = a[99 - i] + 1; }
void falling(void) { int i; for (i = 99; i >= 0; i--) a[i] = a[99 - i] + 1; }
void variable(int n) { int i; for (i = 0; i <= n - 1; i++) b[i] = b[n - 1 - i] + 1; }
void strict(int n) { int i; for (i = 0; i < n; i++) b[i] = b[n - 1 - i] + 1; }
/* Reads a[41] to a[60] and writes a[0] to a[19], so nothing overlaps. */
void outside(void) { int i; for (i = 0; i < 20; i++) a[i] = a[60 - i] + 1; }
/* The turning points differ: i = 30 for a, i = 50 for b. */
void disagree(void) { int i; for (i = 0; i < 60; i++) { a[i] = a[59 - i] + 1; b[i] = b[99 - i]; } }
void forward(void) { int i; for (i = 0; i < 99; i++) a[i] = a[i + 1] + 1; }
