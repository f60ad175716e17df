/* The caller's unit of the strings case of inline-units.test: label, whose
 * table of strings is an aggregate literal of addresses, is called by lab of
 * xstr_callee.c alone. */
#include <stdio.h>
int lab(int i);
const char *label(int i)
{
    const char *names[2] = {"off", "on"};
    return names[i & 1];
}
int main(void) { printf("%d %d\n", lab(0), lab(1)); return 0; }
