/* Variables whose definitions may not be eliminated, beside calls that
 * touch them in blocks where the function itself does not. */
#include <stdio.h>

int g;
int h[4];

static void bump(void) { g += 3; }
static void fill(int k) { h[k & 3] += k; }

static int branchy(int n)
{
    int keep = 7;
    g = n;
    if (n > 2)
        bump();
    else
        n++;
    keep = n;
    g = g + n;
    if (n & 1)
        fill(n);
    keep += 2;
    return n * 2 + keep;
}

static int twice(int n)
{
    int keep = n;
    g = 1;
    if (n > 1) {
        fill(n);
        bump();
    }
    keep += g;
    g = g + keep;
    return g + h[n & 3];
}

int main(void)
{
    int a = branchy(5), b = branchy(2), c = twice(6);
    printf("%d %d %d %d %d %d %d %d\n", a, b, c, g, h[0], h[1], h[2], h[3]);
    return 0;
}
