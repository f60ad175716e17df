/* Volatile objects read and written twice in each iteration of a loop: every
   access must stay, whatever the loop phases learn of the loop. */
volatile unsigned int w[4];
unsigned int u0, u1, h;
void element_twice(void)
{
    int i;
    for (i = 0; i < 4; i++) {
        u0 = w[i];
        u1 = w[i];
        h = h * 31u + u0 + u1;
    }
}
volatile int v;
int scalar_twice(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += v;
        s += v;
    }
    return s;
}
int a[8];
void pointer_twice(volatile int *p, int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = p[i] + p[i];
}
void store_twice(void)
{
    int i;
    for (i = 0; i < 4; i++) {
        w[i] = 1u;
        w[i] = 2u;
    }
}
struct dev { volatile unsigned int status; unsigned int pad; } dv[4];
unsigned int member_twice(void)
{
    int i;
    unsigned int t = 0;
    for (i = 0; i < 4; i++)
        t += dv[i].status + dv[i].status;
    return t;
}
