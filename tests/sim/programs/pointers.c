/* Pointers and arrays: arithmetic, subscripts, two dimensions, strings,
 * pointers to pointers and writes through pointers. */
#include "out.h"

int grid[5][7];
char text[] = "the quick brown fox";

int length(const char *s)
{
    const char *p = s;
    while (*p)
        p++;
    return (int)(p - s);
}

void reverse(char *s)
{
    char *e = s + length(s) - 1;
    /* The ends move toward each other and stop when they meet or cross; the 19 characters of text
       leave the middle one, index 9, in place. */
    while (s < e) {
        char t = *s;
        *s++ = *e;
        *e-- = t;
    }
}

void swap(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

void sort(int *a, int n)
{
    int i, j;
    /* Pass i carries the smallest of a[i..n-1] down to a[i] by neighbour swaps; the strict test
       leaves equal values such as the two 3s unswapped. */
    for (i = 0; i < n; i++)
        for (j = n - 1; j > i; j--)
            if (a[j - 1] > a[j])
                swap(&a[j - 1], &a[j]);
}

int sum(int (*g)[7], int rows)
{
    int i, j, s = 0;
    /* Column weights 1 to 7 make a misplaced column change the total; main's grid gives 1400. */
    for (i = 0; i < rows; i++)
        for (j = 0; j < 7; j++)
            s += g[i][j] * (j + 1);
    return s;
}

void set(int **pp, int v) { **pp = v; }

int main(void)
{
    static int data[] = {9, -2, 14, 0, 3, 3, -8, 21, 5, 1};
    int i, j, *p, x = 0;
    for (i = 0; i < 5; i++)
        for (j = 0; j < 7; j++)
            grid[i][j] = i * 7 - j;
    put_hex(sum(grid, 5));
    put_hex(length(text));
    reverse(text);
    put_str(text);
    put_str("\n");
    sort(data, 10);
    for (i = 0; i < 10; i++)
        put_hex(data[i]);
    p = &x;
    set(&p, 42);
    put_hex(x);
    p = data + 3;
    /* The sorted data starts -8, -2, 0, 1, 3, 3, so this is 3 + 0 + 6 = 9. */
    put_hex(p[2] + *(p - 1) + (int)(&data[9] - p));
    return data[9];
}
