/* Loops whose invariant-looking parts must stay where they are, beside ones
 * that may leave the loop: a value read through a pointer that a store in the
 * loop may change, a global that a called function changes, a division that
 * only runs when its divisor is not zero, loops that run zero times, a
 * volatile read, an assignment that only some iterations make, a variable read
 * before its invariant assignment, equal invariant products, and operations
 * on a variable that only some iterations define, and two arrays of one
 * structure. */
#include "out.h"

int glob = 3;
volatile int vol = 5;
int table[8] = {1, 2, 3, 4, 5, 6, 7, 8};

void bump(void) { glob += 10; }

/* *p is invariant only when q does not point at it. */
int through_pointer(int *p, int *q, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += *p * 3;
        *q = i;
    }
    return s;
}

/* glob changes in every call. */
int across_call(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += glob * 2;
        bump();
    }
    return s;
}

/* a % d must not be computed ahead of its test: d is zero. */
int guarded_division(int a, int d, int n)
{
    int i, r = 0;
    for (i = 0; i < n; i++) {
        if (d)
            r += a % d;
        r += i;
    }
    return r;
}

/* The loop runs zero times: x keeps the value it had, and nothing of the
 * body runs (a / d with d zero). */
int zero_trip(int a, int d, int n)
{
    int i, x = 11;
    for (i = 0; i < n; i++)
        x = a / d;
    return x;
}

int pretest_zero(int *p, int n)
{
    int x = 7;
    while (n > 0) {
        x = *p + 1;
        n--;
    }
    return x;
}

/* Every read of vol happens. */
int volatile_read(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += vol * 2;
    return s;
}

/* t is assigned only on some iterations: its last value is the one left. */
int conditional_assign(int a, int b, int n)
{
    int i, t = 0, s = 0;
    for (i = 0; i < n; i++) {
        if (i & 1)
            t = a * b;
        s += t;
    }
    return s + t;
}

/* t is read before its invariant assignment: the first read sees 4. */
int read_before(int a, int b, int n)
{
    int i, t = 4, s = 0;
    for (i = 0; i < n; i++) {
        s += t;
        t = a + b;
    }
    return s;
}

/* Equal invariant products, an invariant element of an array the loop does
 * not write, and an invariant sum that feeds an address. */
int equal_products(int *out, int k, int m, int j, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        out[i] = k * m + table[j];
        s += k * m + out[i];
        s += table[j + 1] * 2;
    }
    return s;
}

/* Floating invariants always executed, and one that is conditional. */
int floating(float a, float b, int n)
{
    int i;
    float s = 0.0f, c = 0.0f;
    for (i = 0; i < n; i++) {
        s += a * b;
        if (i > 2)
            c += a / b;
    }
    return (int)(s * 100.0f) + (int)(c * 10.0f);
}

/* Nested loops: the inner loop's invariants are the outer loop's too. */
int nested(int *a, int k, int m, int n)
{
    int i, j, s = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j++) {
            a[j] = k * m + i;
            s += a[j] + (k - m);
        }
    return s;
}

/* x is defined only on some iterations; x * k and (long)x are read on all. */
int cond_defined(const int *a, int n, int k)
{
    int i, x = 1, s = 0;
    long w = 0;
    for (i = 0; i < n; i++) {
        if (a[i] > 3)
            x = a[i];
        s += x * k;
        w += (long)x;
    }
    return s + (int)w + x;
}

/* Two arrays of one structure read in one loop: the second may be addressed
 * from the first's base. */
struct pair {
    int tag;
    int count;
    char first[8];
    char second[8];
};

int members(int n)
{
    struct pair p;
    int i, t = 0;
    for (i = 0; i < 8; i++) {
        p.first[i] = (char)i;
        p.second[i] = (char)(2 * i + 1);
    }
    for (i = 0; i < n; i++)
        t += p.second[i] * 3 + p.first[i];
    return t;
}

/* the outer index in addresses of two arrays of different element sizes,
 * twice in one call and once more in the next: the copies of i the inner loop
 * makes for them leave it, and equal addresses share one value */
short halves[8];
int words[8];

int sum3(const short *a, const int *b, const short *c) { return *a + *b * 3 + *c * 5; }

int twin_addresses(int n)
{
    int i, j, r = 0;
    for (i = 0; i < 8; i++) {
        halves[i] = (short)(i * 7 - 3);
        words[i] = i * 11 + 1;
    }
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j++)
            r = r * 3 + sum3(&halves[i], &words[j], &halves[i]) + sum3(&halves[j], &words[i], &halves[i + 1]);
    return r;
}

/* a frame array's address plus a constant, read by a call on every trip */
int bytes_at(const char *p, int i) { return p[i & 3] + i; }

int frame_offset(int n)
{
    char buf[8];
    int i, r = 0;
    for (i = 0; i < 8; i++)
        buf[i] = (char)(i * 5 + 1);
    for (i = 0; i < n; i++)
        r += bytes_at(buf + 2, i) * (i + 1);
    return r;
}

int main(void)
{
    int x = 6, buf[8];
    put_hex((unsigned)through_pointer(&x, &x, 4));
    put_hex((unsigned)through_pointer(&x, buf, 4));
    put_hex((unsigned)across_call(4));
    put_hex((unsigned)guarded_division(17, 0, 5));
    put_hex((unsigned)guarded_division(17, 5, 5));
    put_hex((unsigned)zero_trip(9, 0, 0));
    put_hex((unsigned)zero_trip(9, 2, 3));
    put_hex((unsigned)pretest_zero(0, 0));
    put_hex((unsigned)pretest_zero(&x, 2));
    put_hex((unsigned)volatile_read(3));
    put_hex((unsigned)conditional_assign(3, 4, 1));
    put_hex((unsigned)conditional_assign(3, 4, 4));
    put_hex((unsigned)read_before(2, 3, 3));
    put_hex((unsigned)equal_products(buf, 3, 5, 2, 6));
    put_hex((unsigned)floating(1.5f, 2.0f, 5));
    put_hex((unsigned)nested(buf, 2, 7, 4));
    put_hex((unsigned)cond_defined(table, 8, 3));
    put_hex((unsigned)cond_defined(table, 0, 3));
    put_hex((unsigned)members(8));
    put_hex((unsigned)members(3));
    put_hex((unsigned)twin_addresses(5));
    put_hex((unsigned)frame_offset(6));
    return 0;
}
