/* Static variables that the code names and that it does not: tables read
 * and written, an uninitialized array no one reads, a table only an
 * unreferenced table points at, a table that a kept table points at, a
 * structure reached through one member, a function's own static left
 * unused beside one in use, and an unread byte of #pragma gbr_base. */
#include "out.h"

static int unused_table[4];
static int unused_init[3] = {1, 2, 3};
static int pointed_only[2] = {7, 8};
static int *const unused_pointer = pointed_only;
static int kept_target[2] = {40, 50};
static int *kept_pointer = kept_target;
static struct {
    int a;
    short b;
} record = {5, 6};
static int counter;
static const char unused_text[] = "never read";
#ifndef __GNUC__
#pragma gbr_base(gbr_byte)
#endif
static unsigned char gbr_byte = 9;

static int next(void)
{
    static int unused_local[8];
    static int calls = 100;
    calls += 1;
    return calls;
}

int main(void)
{
    int i, s = 0;
    for (i = 0; i < 3; i++) {
        counter += next();
        s = s * 3 + counter + kept_pointer[i & 1] + record.b;
    }
    put_hex((unsigned)s);
    put_hex((unsigned)counter);
    return 0;
}
