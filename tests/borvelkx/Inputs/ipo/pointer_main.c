/* Globals a callee changes through a pointer: the address handed to it,
 * kept by an earlier call in a pointer of the other unit, or taken only in
 * the other unit.  The values stored before each call do not hold after
 * it, nor in the procedures called afterwards (the readers here, which
 * never see the address themselves).  Last, a procedure that never returns
 * changes a global before each call it makes. */
#include <stdio.h>
void through(int *p);
void keep(int *p);
void poke(int v);
void keep_own(void);
int own_reader(void);
void forever(void);
int ga, gb, gc, gf;
static int read_a(void) { return ga * 10; }
static int read_b(void) { return gb * 10; }
static int read_c(void) { return gc * 10; }
int main(void)
{
    ga = 1;
    through(&ga);
    keep(&gb);
    gb = 2;
    poke(6);
    keep_own();
    gc = 3;
    poke(7);
    printf("pointer %d %d %d %d\n", read_a(), read_b(), read_c(), own_reader());
    gf = 1;
    forever();
    return 0;
}
