#include <stdio.h>
#include <stdlib.h>
extern int gc, gf;
static int *kept;
static int count;
void through(int *p) { *p = 5; }
void keep(int *p) { kept = p; }
void poke(int v) { *kept = v; }
void keep_own(void) { kept = &gc; }
int own_reader(void) { return gc + 100; }
static void report(void)
{
    printf("forever %d\n", gf);
    if (++count == 2)
        exit(0);
}
void forever(void)
{
    for (;;) {
        gf = gf + 2;
        report();
    }
}
