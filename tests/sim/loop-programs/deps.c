/* Array references whose dependences decide what may move: a recurrence
 * through the previous element, an element read in every iteration that
 * the loop writes in one of them, interleaved even and odd elements, a
 * read beyond the elements a loop writes, loads and stores two apart, a
 * count stepping by 2 against odd elements, a read of the element the
 * next iteration writes, a triangular nest whose inner loop writes only
 * the elements above the outer index it reads, squares: a[i*i] of every
 * iteration its own element, a[i*i+1] read where i = 1 wrote, and rows of
 * a flat array at i * w + j that follow one another or overlap. */
#include "out.h"

int a[64], b[64], c[64];
unsigned flat[12 * 12 + 12];
volatile int sink;

static void init(void)
{
    int i;
    for (i = 0; i < 64; i++) {
        a[i] = i * 3 + 1;
        b[i] = 64 - i;
        c[i] = i ^ 5;
    }
}

static int sum(const int* x, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s = s * 7 + x[i];
    return s;
}

static void recurrence(int n)
{
    int i;
    for (i = 1; i < n; i++)
        a[i] = a[i - 1] + 1;
}

static void same_element(int n, int k)
{
    int i;
    /* a[k] is written when i == k: it is not invariant */
    for (i = 0; i < n; i++) {
        b[i] = a[k] + i;
        a[i] = b[i] * 2;
    }
}

static void interleaved(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        c[2 * i] = c[2 * i + 1] + 1;
        c[2 * i + 1] = c[2 * i] * 3;
    }
}

static void beyond(int n)
{
    int i;
    /* a[40] lies above every element written */
    for (i = 0; i < 32; i++)
        a[i] = a[40] + i + n;
    for (i = 0; i <= 40; i++)
        b[i] = a[40] - i;
    a[40] = 1;
}

static void two_apart(int n)
{
    int i;
    for (i = 2; i < n; i++) {
        b[i] = b[i - 2] + c[i];
        c[i - 2] = b[i] - 1;
    }
}

static void odd_step(int n)
{
    int i;
    for (i = 0; i < n; i += 2) {
        a[i] = a[i + 1] + 5;
        a[i + 3] = a[i] - 2;
    }
}

static void next_written(int n)
{
    int i;
    for (i = 0; i < n - 1; i++) {
        c[i] = c[i + 1] + b[i];
        b[i + 1] = c[i];
    }
}

static void squares(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i * i] = a[i * i] * 3 + i;
    for (i = 0; i < n; i++)
        a[i * i] = a[i * i + 1] + i;
}

/* the rows of w elements follow one another: the range test tells that
 * neither loop carries a dependence */
static void flat_rows(int n, int w)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < w; j++)
            flat[i * w + j] = flat[i * w + j] * 5u + (unsigned)j;
}

/* the rows of w elements overlap when cols is above w */
static void widen(int n, int w, int cols)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < cols; j++)
            flat[i * w + j] = flat[i * w + j] * 3u + (unsigned)i;
}

static void copy_back(int n)
{
    int i, j;
    for (j = 0; j < 3; j++)
        for (i = n - 1; i > 0; i--)
            a[i] = a[i - 1] + b[j];
}

static void triangular(int n)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = i + 1; j < n; j++)
            b[j] = b[j] * 3 + b[i];
    for (i = 0; i < n; i++)
        for (j = i; j < n; j++)
            c[j] = c[j] + c[i] + 1;
}

int main(void)
{
    init();
    recurrence(64);
    put_str("recurrence\n");
    put_hex((unsigned)sum(a, 64));
    same_element(20, 7);
    put_str("same element\n");
    put_hex((unsigned)sum(a, 64));
    put_hex((unsigned)sum(b, 64));
    interleaved(32);
    put_str("interleaved\n");
    put_hex((unsigned)sum(c, 64));
    beyond(sink);
    put_str("beyond\n");
    put_hex((unsigned)sum(a, 64));
    put_hex((unsigned)sum(b, 64));
    two_apart(64);
    put_str("two apart\n");
    put_hex((unsigned)sum(b, 64));
    put_hex((unsigned)sum(c, 64));
    odd_step(60);
    put_str("odd step\n");
    put_hex((unsigned)sum(a, 64));
    next_written(64);
    put_str("next written\n");
    put_hex((unsigned)sum(b, 64));
    put_hex((unsigned)sum(c, 64));
    triangular(40);
    put_str("triangular\n");
    put_hex((unsigned)sum(b, 64));
    put_hex((unsigned)sum(c, 64));
    copy_back(64);
    put_str("copy back\n");
    put_hex((unsigned)sum(a, 64));
    squares(7);
    put_str("squares\n");
    put_hex((unsigned)sum(a, 64));
    {
        int i;
        unsigned s = 0;
        for (i = 0; i < 12 * 12 + 12; i++)
            flat[i] = (unsigned)i;
        flat_rows(12, 12);
        widen(12, 12, 12);
        widen(12, 12, 13);
        for (i = 0; i < 12 * 12 + 12; i++)
            s = s * 3u + flat[i];
        put_str("flat rows\n");
        put_hex(s);
    }
    return 0;
}
