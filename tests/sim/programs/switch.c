/* switch: dense cases (a jump table), sparse cases, fall through, default
 * in the middle, a switch on a char, and a jump table right after code whose
 * literals wait for a pool (the pool lands in front of the table). */
#include "out.h"

int dense(int x)
{
    switch (x) {
    case 0: return 10;
    case 1: return 21;
    case 2: return 32;
    case 3: return 43;
    case 4: return 54;
    case 5: return 65;
    case 6: return 76;
    case 7: return 87;
    case 8: return 98;
    case 9: return 109;
    }
    return -1;
}

int sparse(int x)
{
    int r = 0;
    switch (x) {
    case -1000: r = 1; break;
    case 3: r = 2;
    case 4: r += 3; break;
    default: r = 100;
    case 77777: r += 4; break;
    case 100000: r = 5; break;
    }
    return r;
}

int kind(char c)
{
    switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u':
        return 1;
    case ' ':
        return 2;
    default:
        if (c >= '0' && c <= '9')
            return 3;
        return 0;
    }
}

int seen;

int pooled(int x)
{
    int r = 1;
    seen = 0x12345678;
    switch (x) {
    case 9: r += 4;
    case 8: r *= 3;
    case 7: r -= 2; break;
    case 6: case 5: r = x * x; break;
    case 4: return 40;
    case 3: r = seen >> 20; break;
    case 2: case 1: r = -x; break;
    case 0: r = 77; break;
    }
    return r;
}

int main(void)
{
    int i;
    unsigned int s = 0;
    const char *t = "a quick 42 test of vowels";
    for (i = -2; i < 12; i++)
        s = s * 3 + (unsigned int)dense(i);
    put_hex(s);
    put_hex(sparse(-1000) + sparse(3) * 10 + sparse(4) * 100 + sparse(5) * 1000 + sparse(77777) * 10000 +
            sparse(100000) * 100000);
    for (s = 0; *t; t++)
        s = s * 4 + (unsigned int)kind(*t);
    put_hex(s);
    for (i = -1, s = 0; i < 12; i++)
        s = s * 7 + (unsigned int)pooled(i);
    put_hex(s);
    put_hex(seen);
    return dense(3);
}
