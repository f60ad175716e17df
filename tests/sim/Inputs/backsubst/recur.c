/* First-order recurrences through the previous element: multiplied by an
 * invariant and added to an element of another array, subtracted from
 * one, negated, over doubles, with the trip odd (a remainder) and even,
 * with an operand read from the element the next copy writes, beside a
 * scalar statement, through a scalar or an element of another array
 * stored by an earlier statement (read once, and read again by a third
 * statement); and loops that stay as they are (two elements back, a
 * multiplier that changes, a call, a second store to the array
 * anywhere); and recurrences whose sums and products the substitution
 * re-associates. */
#include "out.h"

int x[128], b[128], y[128];
double d[64], e[64];
int c = 3, m = -1;
volatile int sink;

static unsigned check(const int* v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static void fill(int k)
{
    int i;
    for (i = 0; i < 128; i++) {
        x[i] = (i * 5 + k) % 11 - 5;
        b[i] = (i * 7 + k) % 13 - 6;
        y[i] = i - k;
    }
    for (i = 0; i < 64; i++) {
        d[i] = i * 0.25 + k;
        e[i] = 1.0 / (i + 1);
    }
}

static void mul_add(void)
{
    int i;
    for (i = 1; i < 16; i++)
        x[i] = x[i - 1] * c + b[i];
}

static void sub_from(void)
{
    int i;
    for (i = 1; i < 100; i++)
        x[i] = b[i] - x[i - 1];
}

static void negate(void)
{
    int i;
    for (i = 1; i < 101; i++)
        x[i] = -x[i - 1] * m + b[i];
}

static void doubles(void)
{
    int i;
    for (i = 1; i < 63; i++)
        d[i] = d[i - 1] * 0.5 + e[i];
}

static void reads_ahead(void)
{
    int i;
    for (i = 1; i < 99; i++)
        x[i] = x[i - 1] + x[i + 1];
}

static int beside_scalar(void)
{
    int i, s = 0;
    for (i = 1; i < 90; i++) {
        s = s + y[i];
        x[i] = x[i - 1] * m + s;
    }
    return s;
}

static void two_back(void)
{
    int i;
    for (i = 2; i < 50; i++)
        x[i] = x[i - 2] + b[i];
}

static void varying_multiplier(void)
{
    int i;
    for (i = 1; i < 20; i++)
        x[i] = x[i - 1] * b[i] + 1;
}

static int twice(int v) { return v * 2; }

static void through_call(void)
{
    int i;
    for (i = 1; i < 16; i++)
        x[i] = twice(x[i - 1]) + b[i];
}

static void second_store(int j)
{
    int i;
    for (i = 1; i < 40; i++) {
        x[i] = x[i - 1] + b[i];
        x[j] = i;
    }
}

/* Other stores to the recurrence's array: behind the element read, which
 * a later copy stores before the substituted copies would read it (the
 * first read is kept in a temporary); far ahead; in another row; and on
 * the elements the recurrence reads and writes, which keep the loop as it
 * is. */
int r2[2][64];

static void store_behind(void)
{
    int i;
    for (i = 2; i < 63; i++) {
        d[i - 2] = 2.0;
        d[i] = d[i - 1] * 0.5 + e[i];
    }
}

static unsigned check_d(void)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < 64; i++)
        h = h * 31u + (unsigned)(d[i] * 1000000.0);
    return h;
}

static void store_behind_after(void)
{
    int i;
    for (i = 3; i < 61; i++) {
        x[i] = x[i - 1] - b[i];
        x[i - 3] = i * 2;
    }
}

static void store_far(void)
{
    int i;
    for (i = 1; i < 40; i++) {
        x[i] = x[i - 1] + b[i];
        x[i + 60] = i;
    }
}

static void store_other_row(void)
{
    int i;
    for (i = 1; i < 63; i++) {
        r2[1][i - 1] = i;
        r2[0][i] = r2[0][i - 1] * m + b[i];
    }
}

static void store_read_element(void)
{
    int i;
    for (i = 1; i < 50; i++) {
        d[i] = d[i - 1] * 0.5 + e[i];
        d[i - 1] = 3.0;
    }
}

static void store_written_element(void)
{
    int i;
    for (i = 1; i < 50; i++) {
        d[i] = d[i - 1] * 0.5 + e[i];
        d[i] = 7.0;
    }
}

static void store_unknown(int j)
{
    int i;
    for (i = 1; i < 50; i++) {
        d[i] = d[i - 1] * 0.5 + e[i];
        d[j] = 1.5;
    }
}

static void through_scalar(void)
{
    int i, t;
    for (i = 1; i < 17; i++) {
        t = x[i - 1] * c;
        x[i] = t + b[i];
    }
}

static void through_element(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        y[i] = b[i] - x[i - 1];
        x[i] = y[i] * m + b[i - 1];
    }
}

static void scalar_read_twice(void)
{
    int i, t;
    for (i = 1; i < 101; i++) {
        t = -x[i - 1] + b[i];
        x[i] = t * m;
        y[i] = t;
    }
}

/* Chains light enough to unroll: through an element of another array,
 * with an operand that changes in the first statement, through three
 * statements, through a variable stored again by the statement that
 * reads it, with an operand that changes between the statements, over
 * doubles beside a store behind the element read, read again after the
 * store, with the recurrence's element read again by the store; and
 * chains that stay as they are (the value read by a second statement
 * before the store, stored over before it is read). */
static void chain_element(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        y[i] = -x[i - 1];
        x[i] = y[i] * 3;
    }
}

static void chain_first_varies(void)
{
    int i, t;
    for (i = 1; i < 100; i++) {
        t = b[i] - x[i - 1];
        x[i] = t * c;
    }
}

static void chain_three(void)
{
    int i, t, u;
    for (i = 1; i < 100; i++) {
        t = x[i - 1] + 1;
        u = t * c;
        x[i] = -u;
    }
}

static void chain_stored_again(void)
{
    int i, t;
    for (i = 1; i < 101; i++) {
        t = x[i - 1] - 2;
        t = t * m;
        x[i] = t;
    }
}

static int chain_late(void)
{
    int i, t, s = 0;
    for (i = 1; i < 99; i++) {
        t = x[i - 1] * c;
        s = s + 1;
        x[i] = t + s;
    }
    return s;
}

static void chain_behind(void)
{
    int i;
    double t;
    for (i = 2; i < 63; i++) {
        d[i - 2] = 1.0;
        t = d[i - 1] * 0.5;
        d[i] = t + 2.0;
    }
}

static void chain_read_after(void)
{
    int i, t;
    for (i = 1; i < 100; i++) {
        t = -x[i - 1];
        x[i] = t * m;
        y[i] = t;
    }
}

static void chain_reads_element_again(void)
{
    int i, t;
    for (i = 1; i < 100; i++) {
        t = x[i - 1] * c;
        x[i] = t - x[i - 1];
    }
}

static void chain_read_between(void)
{
    int i, t;
    for (i = 1; i < 100; i++) {
        t = x[i - 1] + 1;
        y[i] = t;
        x[i] = t * c;
    }
}

static void chain_stored_over(void)
{
    int i, t;
    for (i = 1; i < 100; i++) {
        t = x[i - 1] + 1;
        t = b[i];
        x[i] = t * 2;
    }
}

/* The read element in the middle of a sum, last in a sum and last in a
 * product, which the substitution re-associates to put it deepest; over
 * doubles with values that every order of the operations computes
 * exactly (quarters, and at most forty halvings). */
double ga[64], ha[64];

static void fill_exact(int k)
{
    int i;
    for (i = 0; i < 64; i++) {
        d[i] = i * 0.25 + k;
        ga[i] = (i % 7) * 0.25 - 0.75;
        ha[i] = (i % 5) * 0.5 + k;
    }
}

static void int_shallow(void)
{
    int i;
    for (i = 1; i < 12; i++)
        x[i] = b[i] + (c * x[i - 1] + y[i]);
}

static void int_added_last(void)
{
    int i;
    for (i = 1; i < 100; i++)
        x[i] = b[i] + y[i] + x[i - 1];
}

static void int_multiplied_last(void)
{
    int i;
    for (i = 1; i < 16; i++)
        x[i] = m * (c * x[i - 1]) + b[i];
}

static void double_shallow(void)
{
    int i;
    for (i = 1; i < 40; i++)
        d[i] = ga[i] + (0.5 * d[i - 1] + ha[i]);
}

static void double_added_last(void)
{
    int i;
    for (i = 1; i < 63; i++)
        d[i] = ga[i] + ha[i] + d[i - 1];
}

static void double_multiplied_last(void)
{
    int i;
    for (i = 1; i < 40; i++)
        d[i] = 0.5 * (-1.0 * d[i - 1]) + ga[i];
}

static unsigned check_exact(void)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < 64; i++)
        h = h * 31u + (unsigned)(long long)(d[i] * 1099511627776.0);
    return h;
}

int main(void)
{
    int k;
    for (k = 0; k < 3; k++) {
        fill(k);
        mul_add();
        put_hex(check(x, 128));
        sub_from();
        put_hex(check(x, 128));
        negate();
        put_hex(check(x, 128));
        doubles();
        put_hex((unsigned)(d[62] * 1000000.0));
        put_hex((unsigned)(d[31] * 1000000.0));
        reads_ahead();
        put_hex(check(x, 128));
        put_hex((unsigned)beside_scalar());
        put_hex(check(x, 128));
        two_back();
        put_hex(check(x, 128));
        fill(k);
        varying_multiplier();
        put_hex(check(x, 128));
        through_call();
        put_hex(check(x, 128));
        second_store(k + 5);
        put_hex(check(x, 128));
        fill(k);
        store_behind();
        put_hex(check_d());
        store_behind_after();
        put_hex(check(x, 128));
        store_far();
        put_hex(check(x, 128));
        store_other_row();
        put_hex(check(r2[0], 128));
        store_read_element();
        put_hex(check_d());
        store_written_element();
        put_hex(check_d());
        store_unknown(k * 7 + 10);
        put_hex(check_d());
        fill(k);
        through_scalar();
        put_hex(check(x, 128));
        through_element();
        put_hex(check(x, 128));
        put_hex(check(y, 128));
        fill(k);
        scalar_read_twice();
        put_hex(check(x, 128));
        put_hex(check(y, 128));
        fill(k);
        chain_element();
        put_hex(check(x, 128));
        put_hex(check(y, 128));
        chain_first_varies();
        put_hex(check(x, 128));
        chain_three();
        put_hex(check(x, 128));
        chain_stored_again();
        put_hex(check(x, 128));
        put_hex((unsigned)chain_late());
        put_hex(check(x, 128));
        chain_behind();
        put_hex(check_d());
        fill(k);
        chain_read_after();
        put_hex(check(x, 128));
        put_hex(check(y, 128));
        chain_reads_element_again();
        put_hex(check(x, 128));
        fill(k);
        chain_read_between();
        put_hex(check(x, 128));
        put_hex(check(y, 128));
        chain_stored_over();
        put_hex(check(x, 128));
        fill(k);
        int_shallow();
        put_hex(check(x, 128));
        fill(k);
        int_added_last();
        put_hex(check(x, 128));
        fill(k);
        int_multiplied_last();
        put_hex(check(x, 128));
        fill_exact(k);
        double_shallow();
        put_hex(check_exact());
        fill_exact(k);
        double_added_last();
        put_hex(check_exact());
        fill_exact(k);
        double_multiplied_last();
        put_hex(check_exact());
    }
    sink = x[3];
    return 0;
}
