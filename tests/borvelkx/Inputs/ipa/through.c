/* The address of k reaches move through q, so f(1) fills g[32] to g[47] and main returns 0. */
int g[64];
void move(int *p) { *p = *p + 1; }
void f(int k)
{
    int i;
    int *q = &k;
    move(q);
    for (i = 0; i < 16; i++) g[16 * k + i] = i;
}
int main(void)
{
    f(1);
    return g[20];
}
