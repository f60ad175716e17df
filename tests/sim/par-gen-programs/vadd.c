/* a[i] = b[i] + c[i] over a trip count known only at run time, and a
 * loop of constant trip that fills the operands */
#include "out.h"

int a[100], b[100], c[100];
int n = 37;

int main(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        b[i] = i * 3;
        c[i] = 100 - i;
    }
    for (i = 0; i < n; i++)
        a[i] = b[i] + c[i];
    for (i = 0; i < 100; i++)
        put_hex((unsigned)a[i]);
    return 0;
}
