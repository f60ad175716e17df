/* Loops whose index is read after the loop while the loop steps a product
 * of the index by a variable, so that the index's last value may be that
 * product divided by the variable: the index left by a break and by the
 * loop's own test, strides of 1, 3, 7 and -2, a stride read from a
 * structure, loops that run 0 times and once, a search that finds nothing,
 * and a negative product. */
#include "out.h"

int a[200];

int find(int n, int k, int key)
{
    int i;
    for (i = 0; i < n; i++)
        if (a[i * k] == key)
            break;
    return i;
}

int sum_stride(int n, int k, int *last)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += i * k;
    *last = i;
    return s;
}

int from(int lo, int n, int k)
{
    int i;
    for (i = lo; i < n; i += 2) {
        a[i * k + 1] = i;
        if (i * k > 120)
            break;
    }
    return i;
}

int both(int n, int k)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        a[i] = s;
        s += i * k;
    }
    return i + s;
}

int both_down(int n, int k)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        a[i + 1] += s;
        s -= i * k;
    }
    return i * 1000 + s;
}

struct stride {
    int k;
} st = {5};

int scaled(int n)
{
    int i, t = 0;
    for (i = 1; i <= n; i++) {
        t += i * st.k;
        if (t > 300)
            break;
    }
    return i * 100 + t;
}

int main(void)
{
    int i, last = -1;
    for (i = 0; i < 200; i++)
        a[i] = i % 17;
    put_hex((unsigned)find(50, 3, 16));
    put_hex((unsigned)find(50, 1, 99));
    put_hex((unsigned)find(0, 3, 0));
    put_hex((unsigned)find(60, -2 + 4, 7));
    put_hex((unsigned)sum_stride(10, 3, &last));
    put_hex((unsigned)last);
    put_hex((unsigned)sum_stride(0, 3, &last));
    put_hex((unsigned)last);
    put_hex((unsigned)from(3, 80, 3));
    put_hex((unsigned)from(90, 80, 3));
    put_hex((unsigned)scaled(30));
    put_hex((unsigned)scaled(2));
    put_hex((unsigned)both(10, 3));
    put_hex((unsigned)both(1, 7));
    put_hex((unsigned)both(0, 7));
    put_hex((unsigned)both(25, -2));
    put_hex((unsigned)both_down(12, 1));
    put_hex((unsigned)both_down(30, 7));
    return 0;
}
