/* Sums elements of a with a countdown; with_call also calls tick on every pass. */
extern void tick(void);
int a[5000];
int with_call(void) { int s = 0; int n = 10; int *p = a; do { s += *p++; tick(); } while (--n); return s; }
int too_long(void) { int s = 0; int n = 5000; int *p = a; do { s += *p++; } while (--n); return s; }
