/* f lets move bump its own k before k picks the band, so f(1) writes g[32] to g[47] and g[20]
   stays 0. */
int g[64];
void move(int *p) { *p = *p + 1; }
void f(int k)
{
    int i;
    move(&k);
    for (i = 0; i < 16; i++) g[16 * k + i] = i;
}
int main(void)
{
    f(1);
    return g[20];
}
