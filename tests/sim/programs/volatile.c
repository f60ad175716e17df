/* Volatile objects assigned one to another: each kind of integer, pointers,
 * long long and floating values, through names, pointers and array
 * elements, statics and automatics; every copy reads its source once and
 * writes its target once.  A volatile structure of bytes read for its effect
 * alone, an element of an array named or subscripted, is read and dropped. */
#include "out.h"

volatile signed char vc = -5, vc2;
volatile unsigned char vuc = 250, vuc2;
volatile short vs = -1234, vs2;
volatile unsigned short vus = 60000, vus2;
volatile int vi = -123456, vi2;
volatile unsigned int vui = 0xDEADBEEFu, vui2;
volatile long long vll = -0x123456789ALL, vll2;
volatile double vd = 2.5, vd2;
volatile float vf = -0.75f, vf2;
volatile int varr[4] = {1, 2, 3, 4};
int target;
int *volatile vp = &target, *volatile vp2;
struct three {
    char a, b, c;
};
volatile struct three vt[2] = {{1, 2, 3}, {4, 5, 6}};

static void copy_through(volatile int *to, volatile int *from, int n)
{
    int i;
    for (i = 0; i < n; i++)
        to[i] = from[i];
}

int main(void)
{
    volatile int local = 77, local2;
    volatile int larr[4];
    int i;
    vc2 = vc;
    vuc2 = vuc;
    vs2 = vs;
    vus2 = vus;
    vi2 = vi;
    vui2 = vui;
    vll2 = vll;
    vd2 = vd;
    vf2 = vf;
    vp2 = vp;
    local2 = local;
    local = vi;
    copy_through(larr, varr, 4);
    varr[0] = varr[3];
    larr[1] = varr[2];
    vt[0];
    vt[vi & 1];
    (void)vt[1];
    put_hex((unsigned int)(vt[0].a + vt[1].c * 16));
    put_hex((unsigned int)vc2);
    put_hex(vuc2);
    put_hex((unsigned int)vs2);
    put_hex(vus2);
    put_hex((unsigned int)vi2);
    put_hex(vui2);
    put_hex((unsigned int)(vll2 >> 32));
    put_hex((unsigned int)vll2);
    put_hex((unsigned int)(vd2 * 4));
    put_hex((unsigned int)(int)(vf2 * 4));
    put_hex(vp2 == &target);
    put_hex((unsigned int)local2);
    put_hex((unsigned int)local);
    for (i = 0; i < 4; i++)
        put_hex((unsigned int)(larr[i] * 16 + varr[i]));
    return 0;
}
