/* The _mcount of the call-graph counting test: each function's counter is
 * told apart by its address, in the order of the first calls; report()
 * prints how often each was entered and which counters were all zero before
 * their first call.  Compiled without -G. */
#include "out.h"

static int *counters[16];
static unsigned int calls[16];
static int used;
static int fresh = 1;

void _mcount(int *counter)
{
    int i;
    for (i = 0; i < used; i++)
        if (counters[i] == counter)
            break;
    if (i == used) {
        if (used == 16)
            return;
        if (*counter != 0)
            fresh = 0;
        counters[used++] = counter;
    }
    calls[i]++;
}

void report(void)
{
    int i;
    put_str("counters\n");
    put_hex((unsigned int)used);
    for (i = 0; i < used; i++)
        put_hex(calls[i]);
    put_str(fresh ? "zero at first\n" : "not zero\n");
}
