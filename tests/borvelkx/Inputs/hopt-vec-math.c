/* Loops call math functions per element and combine the results with other terms. */
double sqrt(double);
double pow(double, double);
double sin(double);
double atan2(double, double);
double a[100], b[100], c[100];
void root(void) { int i; for (i = 0; i < 100; i++) a[i] = sqrt(b[i]) + c[i]; }
void power(void) { int i; for (i = 0; i < 100; i++) a[i] = pow(b[i], 2.5) * c[i]; }
void both(void) { int i; for (i = 0; i < 100; i++) a[i] = sin(b[i]) + atan2(c[i], b[i]); }
extern int errno;
int e[100];
/* errno is copied after each call, so every copy belongs to its own pass's sqrt. */
void noted(void) { int i; for (i = 0; i < 100; i++) { a[i] = sqrt(b[i]) + c[i]; e[i] = errno; } }
