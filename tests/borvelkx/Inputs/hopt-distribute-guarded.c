/* Two assignments share one condition in a loop; the functions differ in whether that condition
   can change between them. */
double a[100], b[100], c[100], d[100], e[100], f[100];
int m[100];
volatile int gate;
void guarded(int n)
{
    int i;
    /* The read of b[i + 2] limits n to 98. */
    for (i = 0; i < n; i++) {
        if (m[i] > 0) {
            c[i] = a[i] * b[i] + a[i + 1];
            d[i] = e[i] * f[i] + e[i + 1] - b[i + 2];
        }
    }
}
void writes_guard(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (m[i] > 0) {
            c[i] = a[i] * b[i] + a[i + 1];
            /* Overwrites the m[i] that was just tested, so testing it again afterwards could give
               another answer. */
            m[i] = (int)(e[i] * f[i] + e[i + 1] - b[i + 2]);
        }
    }
}
void volatile_guard(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        /* gate is volatile and read once per iteration; a second test would add a read. */
        if (gate > i) {
            c[i] = a[i] * b[i] + a[i + 1];
            d[i] = e[i] * f[i] + e[i + 1] - b[i + 2];
        }
    }
}
