/* Elements read through an address sum written with the integer first
 * (`*(i + table)`, `i[table]`): tables of every width, a short table, a
 * pointer parameter, and a store and a read-modify-write of the same shape. */
#include "out.h"

int table[16];
short halves[4] = {-3, 300, -30000, 7};
unsigned char bytes[8] = {1, 2, 3, 250, 5, 6, 7, 8};
long long wide[3] = {0x100000002LL, -5LL, 0x7FFFFFFF00000001LL};
double reals[3] = {0.5, -1.25, 1024.0};

int scaled(int j) { return *((j * 4 + 4) + table); }
int plain(int j) { return *(j + table); }
int swapped(int j) { return (j + 1)[table]; }
int half(int j) { return *((j & 3) + halves); }
unsigned int byte(int j) { return *((j * 2 + 1) + bytes); }
long long word64(int j) { return *((j - 1) + wide); }
double real(int j) { return *(j + reals); }
int through(const int *p, int j) { return *((j + 2) + p); }
void put(int j, int v) { *((j * 2) + table) = v; }
void bump(int j) { *((j + 1) + table) += 5; }

volatile int one = 1;

int main(void)
{
    int i;
    int sum = 0;
    for (i = 0; i < 16; i++)
        table[i] = i * i - 7;
    put_hex(scaled(one));
    put_hex(scaled(one + 1));
    put_hex(plain(one + 10));
    put_hex(swapped(one + 13));
    put_hex(half(one + 1));
    put_hex(half(one + 6));
    put_hex(byte(one));
    put_hex(byte(one + 2));
    put_hex((unsigned int)(word64(one) >> 32));
    put_hex((unsigned int)word64(one + 2));
    put_hex((unsigned int)(int)(real(one) * 8.0));
    put_hex((unsigned int)(int)real(one + 1));
    put_hex(through(table + 3, one));
    put(one + 2, 0x1234);
    bump(one + 5);
    for (i = 0; i < 16; i++)
        sum = sum * 3 + table[i];
    put_hex(sum);
    return sum & 0x3F;
}
