/* A procedure whose address goes to code outside the run: that code calls
 * it back, changing a static no call of the unit names. */
#include <stdio.h>

static int hits;
static void hit(int k) { hits += k; }
void tick(void) {}

void outside_each(void (*f)(int), int n);

int main(void)
{
    hits = 1;
    outside_each(hit, 3);
    printf("hits %d\n", hits);
    return 0;
}
