/* Loops that read a variable they never change while they store elsewhere
 * or call: the read may leave the loop only where nothing in it can write
 * the variable (a store to another array, a call that leaves it alone); a
 * store through a pointer that may reach it, a store to it and a call that
 * changes it keep the read in the loop. */
#include "out.h"

int scale = 3;
int bias = 7;
int table[16];
int other[16];
int hits;

void count(void) { hits++; }
void bump(void) { scale++; }

int store_elsewhere(int n)
{
    int i;
    for (i = 0; i < n; i++)
        other[i & 15] = i * scale + bias;
    return other[n & 15];
}

int calls_harmless(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += scale;
        count();
    }
    return s;
}

int calls_changing(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += scale;
        bump();
    }
    return s;
}

int through_pointer(int *p, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += bias;
        *p = s;
    }
    return s;
}

int stores_itself(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += table[3];
        table[i & 7] = s;
    }
    return s;
}

int main(void)
{
    int n;
    for (n = 0; n < 6; n++) {
        put_hex((unsigned)store_elsewhere(n + 3));
        put_hex((unsigned)calls_harmless(n));
        put_hex((unsigned)calls_changing(n));
        put_hex((unsigned)through_pointer(n & 1 ? &bias : &other[2], n + 1));
        put_hex((unsigned)stores_itself(n + 2));
        put_hex((unsigned)(hits + scale + bias));
    }
    return 0;
}
