/* Loops whose element addresses become pointers advanced with their index:
 * the sum of a[i], strides of 3 up and down (the index's final value after
 * the loop is read), a test with <=, an unsigned index, elements a[i - 1],
 * a[i] and a[i + 1] of one array, stores and loads of two arrays, the index
 * stepped twice in one iteration and under a condition, chars and shorts,
 * a global array, an array of structures, a loop that runs zero times and
 * one whose index is changed through a pointer, and products of the index
 * by a constant or an invariant (each a variable advanced by the multiplier),
 * indexes with an invariant addend (a[3 * i + n], a[3 * i + n + 2]) and an
 * element at an invariant index read and written in the loop (a[n]), whose
 * invariant parts may be computed before the loop, and rows of a
 * two-dimensional array read at one index (which may share one base). */
#include "out.h"

int table[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
struct pair {
    int key;
    short weight;
};
struct pair pairs[6] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};

int red(int *a)
{
    int i, t = 0;
    for (i = 0; i < 10; i++)
        t += a[i];
    return t;
}

int stride_up(int *a, int *last)
{
    int i, t = 0;
    for (i = 0; i < 10; i += 3)
        t += a[i];
    *last = i;
    return t;
}

int stride_le(int *a, int *last)
{
    int i, t = 0;
    for (i = 0; i <= 10; i += 3)
        t = t * 3 + a[i];
    *last = i;
    return t;
}

int stride_down(int *a, int *last)
{
    int i, t = 0;
    for (i = 10; i > 0; i -= 3)
        t = t * 5 + a[i];
    *last = i;
    return t;
}

unsigned unsigned_index(unsigned *a, unsigned n)
{
    unsigned i, t = 0;
    for (i = n; i > 2; i--)
        t = t * 7 + a[i];
    for (i = 0; i < n; i++)
        if (a[i] < 4)
            t += i;
    return t + i;
}

int neighbours(const int *a, int n)
{
    int i, t = 0;
    for (i = 1; i < n - 1; i++)
        t += a[i - 1] * 2 + a[i] * 3 + a[i + 1];
    return t;
}

void copy_scaled(int *dst, const int *src, int n, int k)
{
    int i;
    for (i = 0; i < n; i++)
        dst[i] = src[i] * k + dst[i];
}

int twice_stepped(const int *a, int n)
{
    int i = 0, t = 0;
    while (i < n) {
        t += a[i];
        i++;
        t = t * 3 + a[i];
        i += 2;
    }
    return t + i;
}

int conditional_step(const int *a, int n)
{
    int i = 0, j, t = 0;
    for (j = 0; j < n; j++) {
        t = t * 3 + a[i];
        if (a[j] & 1)
            i++;
    }
    return t + i;
}

int narrow(const signed char *c, const short *s, int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t = t * 3 + c[i] + s[i];
    return t;
}

int global_array(int from)
{
    int i, t = 0;
    for (i = from; i < 16; i++)
        t = t * 2 + table[i];
    return t;
}

int structures(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t += pairs[i].key * pairs[i].weight;
    return t;
}

int zero_trip(const int *a, int n)
{
    int i, t = 7;
    for (i = 0; i < n; i++)
        t += a[i];
    return t + i;
}

int linear(int n, int k)
{
    int i, t = 0;
    unsigned u, h = 1;
    for (i = 0; i < n; i += 3)
        t += i * k + i * 5 - k * i;
    for (i = n; i > -4; i--)
        t = t * 3 + i * k;
    for (u = 0; u < 9; u++)
        h = h * 31 + u * 0x9e3779b9u;
    return t ^ (int)h;
}

void step_by_pointer(int *i) { *i += 2; }

int through_pointer(const int *a, int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++) {
        t = t * 3 + a[i];
        if (t & 4)
            step_by_pointer(&i);
    }
    return t + i;
}

int invariant_addend(const int *a, int n, int m)
{
    int i, t = 0;
    for (i = 0; i < m; i++)
        t = t * 7 + (a[i * 3 + n] - a[i * 3 + n + 2]);
    return t;
}

int invariant_element(int *a, const int *b, int n, int m)
{
    int i;
    for (i = 0; i < m; i++)
        a[n] = a[n] * 3 + b[i];
    return a[n];
}

int grid[4][8];

int rows(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s = s * 3 + grid[0][i] + grid[1][i] * grid[3][i] - grid[1][i + 1];
    return s;
}

int in_step(const int *a, int *b, int n, int *last)
{
    int i, j = 3, k = -2, t = 0;
    for (i = 0; i < n; i++) {
        t = t * 5 + a[i] * b[j] - a[k + 2];
        b[j - 1] = t;
        j++;
        k++;
    }
    *last = j;
    return t;
}

int main(void)
{
    int a[16], b[16], last = 0, i;
    unsigned u[12];
    signed char c[8] = {-1, 2, -3, 4, -5, 6, -7, 8};
    short s[8] = {100, -200, 300, -400, 500, -600, 700, -800};
    for (i = 0; i < 16; i++) {
        a[i] = i * i - 5;
        b[i] = 16 - i;
    }
    for (i = 0; i < 12; i++)
        u[i] = (unsigned)(i * 5 % 7);
    put_hex((unsigned)red(a));
    put_hex((unsigned)stride_up(a, &last));
    put_hex((unsigned)last);
    put_hex((unsigned)stride_le(a, &last));
    put_hex((unsigned)last);
    put_hex((unsigned)stride_down(a, &last));
    put_hex((unsigned)last);
    put_hex(unsigned_index(u, 11));
    put_hex(unsigned_index(u, 0));
    put_hex((unsigned)neighbours(a, 16));
    copy_scaled(b, a, 16, 3);
    put_hex((unsigned)red(b));
    put_hex((unsigned)b[15]);
    put_hex((unsigned)twice_stepped(a, 12));
    put_hex((unsigned)conditional_step(a, 14));
    put_hex((unsigned)narrow(c, s, 8));
    put_hex((unsigned)global_array(3));
    put_hex((unsigned)global_array(16));
    put_hex((unsigned)structures(6));
    put_hex((unsigned)zero_trip(a, 0));
    put_hex((unsigned)zero_trip(a, 5));
    put_hex((unsigned)through_pointer(a, 14));
    put_hex((unsigned)linear(20, 7));
    put_hex((unsigned)linear(0, -3));
    put_hex((unsigned)invariant_addend(a, 1, 4));
    put_hex((unsigned)invariant_addend(a, 4, 3));
    put_hex((unsigned)invariant_element(b, a, 5, 9));
    put_hex((unsigned)invariant_element(b, a, 2, 0));
    for (i = 0; i < 32; i++)
        grid[i / 8][i % 8] = i * 7 - 50;
    put_hex((unsigned)rows(7));
    put_hex((unsigned)rows(0));
    put_hex((unsigned)in_step(a, b, 9, &last));
    put_hex((unsigned)last);
    put_hex((unsigned)in_step(a, b, 0, &last));
    put_hex((unsigned)last);
    return 0;
}
