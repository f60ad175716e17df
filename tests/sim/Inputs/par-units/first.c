/* two units whose loops sum into arrays: each unit keeps the per-processor
 * copies of its own loops */
#include "out.h"
int v[200];
int n = 197;
int ha[8];
void f(void);
int show(void);
static void sums(void)
{
    int i;
    for (i = 0; i < n; i++)
        ha[v[i] & 7] += v[i];
}
int main(void)
{
    int i;
    unsigned h = 0;
    for (i = 0; i < 200; i++)
        v[i] = (i * 13) % 41 - 9;
    sums();
    f();
    for (i = 0; i < 8; i++)
        h = h * 31u + (unsigned)ha[i];
    put_hex(h);
    return show();
}
