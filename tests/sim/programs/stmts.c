/* The statements: if and else, the three loops, break, continue, goto,
 * switch and return in the middle of a loop; a comparison as a value. */
#include "out.h"

int find(const int *a, int n, int x)
{
    int i;
    for (i = 0; i < n; i++)
        if (a[i] == x)
            return i;
    return -1;
}

int classify(int x)
{
    if (x < 0)
        return -1;
    else if (x == 0)
        return 0;
    else if (x < 10)
        return 1;
    else
        return 2;
}

/* the comparisons' truth values themselves, 0 or 1, not a branch on them */
int order(int a, int b) { return (a < b) + (a == b) * 2 + (a > b) * 4 + (a != b) * 8; }

int main(void)
{
    static const int a[] = {5, 3, 9, 1, 7};
    int i, s = 0, n;
    i = 0;
    while (i < 10) {
        i++;
        if (i == 3)
            continue;
        if (i == 8)
            break;
        s += i;
    }
    put_hex(s);
    n = 0;
    do {
        n += 2;
    } while (n < 15);
    put_hex(n);
    for (i = 0, s = 0; i < 100; i += 7) {
        if (i % 3 == 0)
            continue;
        s += i;
    }
    put_hex(s);
    i = 0;
again:
    i += 5;
    if (i < 40)
        goto again;
    put_hex(i);
    put_hex(find(a, 5, 9) * 16 + find(a, 5, 4) + 100);
    put_hex(classify(-5) + classify(0) * 3 + classify(5) * 9 + classify(50) * 27);
    for (;;) {
        s--;
        if (s < 500)
            break;
    }
    put_hex(s);
    put_hex(order(-1, 2) + order(3, 3) * 16 + order(7, -7) * 256);
    return 0;
}
