/* Copies of a loop index (x = i) read as indexes: the copy before the
 * index's update (x equals i), after it in the same block (x is i less the
 * step: a[i++] written out), with a displacement, under a condition, read
 * after the loop, a copy of a copy, an unsigned copy of a signed index, a
 * product of the copy, a copy the first iteration reads from before the
 * loop, copies of copies (before and after the index's update, stored
 * through, read before the copy they read, read after the loop), a copy
 * in a branch that only some iterations make, an index stepped
 * twice around its copy, a loop counting down, narrow elements, and a copy
 * whose array the loop also writes through a pointer; with a constant
 * limit, a copy that is dead once its uses go through the pointers (the
 * index then becomes a count) and one read after the loop; loop tests on
 * the copy made before the update (while (i++ < n), while (k-- > lo)),
 * from a constant or a run-time start, the index read after the loop;
 * uses of a copy that need a variable of their own: read before the copy
 * from a run-time start (elements of two widths and a product), read both
 * before the copy and after a second step of the index, a conditional copy
 * read after the loop, a copy counting down, a loop that also leaves from
 * its middle, a copy that is dead once its uses go through the pointers. */
#include "out.h"

int a[64], b[64];
short h[64];

void before_update(int n)
{
    int i, x;
    for (i = 0; i < n; i++) {
        x = i;
        a[x] = b[x] + 1;
    }
}

int after_update(int n)
{
    int i = 0, x, s = 0;
    while (i < n) {
        x = i;
        i = i + 1;
        s = s * 3 + a[x] + b[x + 1];
    }
    return s;
}

int stepped(int n)
{
    int i, x, s = 0;
    for (i = 1; i < n; i += 2) {
        x = i;
        s += h[x - 1] * 5 + h[x];
        h[x] = (short)(h[x] + s);
    }
    return s;
}

int conditional(int n)
{
    int i, x, s = 0;
    for (i = 0; i < n; i++) {
        x = i;
        if (a[x] & 1)
            s += b[x];
        else
            b[x] = s;
    }
    return s;
}

int live_after(int n)
{
    int i, x = -1, s = 0;
    for (i = 0; i < n; i++) {
        x = i;
        s += a[x];
    }
    return s * 100 + x;
}

int copy_of_copy(int n)
{
    int i, x, y, s = 0;
    for (i = 2; i < n; i++) {
        x = i;
        y = x;
        s += a[y] - a[x - 2];
    }
    return s;
}

int chain_stored(int n)
{
    int i, x, y, s = 0;
    for (i = 0; i < n; i++) {
        x = i;
        y = x;
        a[y] = b[y] + s;
        s = s * 3 + a[y + 1];
    }
    return s;
}

int chain_after(int n)
{
    int i = 0, x, y, z, s = 0;
    while (i < n) {
        x = i;
        i = i + 1;
        y = x;
        z = y;
        s = s * 5 + a[z + 2] - b[y];
    }
    return s;
}

int chain_between(int n)
{
    int i = 0, x, y, s = 0;
    while (i < n) {
        x = i;
        y = x;
        i = i + 2;
        s = s * 3 + h[y] + a[y + 1];
    }
    return s;
}

int chain_stale(int n)
{
    int i, x = 0, y = 0, s = 0;
    for (i = 1; i < n; i++) {
        s = s * 2 + b[y];
        y = x;
        x = i;
        s = s * 3 + a[y];
    }
    return s + x * 100 + y;
}

int chain_live(void)
{
    int i, x = 1, y = 2, s = 0;
    for (i = 4; i < 30; i += 3) {
        x = i;
        y = x;
        s = s * 3 + a[y];
    }
    return s + y * 1000 + x;
}

unsigned unsigned_copy(int n)
{
    int i;
    unsigned u, s = 0;
    for (i = 0; i < n; i++) {
        u = (unsigned)i;
        s = s * 7u + (unsigned)b[u];
    }
    return s;
}

int product(int n, int k)
{
    int i, x, s = 0;
    for (i = 0; i < n; i++) {
        x = i;
        s += x * 12 + x * k;
    }
    return s;
}

int previous(int n)
{
    int i, x = 0, s = 0;
    for (i = 1; i < n; i++) {
        s = s * 2 + a[x];
        x = i;
    }
    return s + x;
}

int some_iterations(int n)
{
    int i, x = 0, s = 0;
    for (i = 0; i < n; i++) {
        if (i & 2)
            x = i;
        s += b[x];
    }
    return s;
}

int twice(int n)
{
    int i = 0, x, s = 0;
    while (i < n) {
        i = i + 1;
        x = i;
        i = i + 2;
        s = s * 5 + a[x];
    }
    return s + i;
}

int down(int n)
{
    int i, x, s = 0;
    for (i = n - 1; i >= 0; i--) {
        x = i;
        s = s * 3 - a[x];
        i = i - 0;
    }
    return s;
}

int through_pointer(int *p, int n)
{
    int i, x, s = 0;
    for (i = 0; i < n; i++) {
        x = i;
        s += a[x];
        *p += 1;
    }
    return s;
}

int counted(void)
{
    int i, x, s = 0;
    for (i = 0; i < 20; i++) {
        x = i;
        s = s * 3 + a[x] - b[x + 1];
    }
    return s;
}

int counted_live(void)
{
    int i, x = 5, s = 0;
    for (i = 3; i < 20; i += 4) {
        x = i;
        s = s * 3 + a[x];
    }
    return s + x;
}

int post_up(int n)
{
    int i = 0, s = 0;
    while (i++ < n)
        s = s * 3 + a[i];
    return s;
}

int post_up_live(int from, int n)
{
    int i = from, s = 0;
    while (i++ < n)
        s += b[i] - i;
    return s * 1000 + i;
}

int post_down(int k, int lo)
{
    int s = 0;
    while (k-- > lo)
        s = s * 5 + a[k];
    return s * 100 + k;
}

int stale_from(int n, int x)
{
    int i, s = 0;
    for (i = 2; i < n; i++) {
        s = s * 3 + a[x + 1] - h[x] + x * 12;
        x = i;
    }
    return s + x;
}

int stale_and_stepped(int n)
{
    int i = 0, x = 3, s = 0;
    while (i < n) {
        s = s * 7 + a[x];
        i = i + 1;
        x = i;
        i = i + 2;
        s = s + b[x] * 3 + x * 5 + a[x + 1];
    }
    return s + x;
}

int some_live(int n, int k)
{
    int i, x = 7, s = 0;
    for (i = 1; i < n; i++) {
        s = s * 3 + b[x] + x * k;
        if (a[i] & 4)
            x = i;
    }
    return s + x * 1000;
}

int stale_down(int n)
{
    int i, x = 60, s = 0;
    for (i = n; i > 0; i -= 2) {
        s = s * 5 + h[x - 1] + b[x];
        x = i;
    }
    return s - x;
}

int stale_exit(int n)
{
    int i = 0, x = 0, s = 0;
    while (i < n) {
        s = s * 3 + b[x];
        if (s & 8)
            break;
        x = i;
        i = i + 2;
        s += a[x + 1] * 5;
    }
    return s * 7 + x;
}

int stale_dead(int n, int k)
{
    int i, x = 1, s = 0;
    for (i = 0; i < n; i += 3) {
        s = s * 3 + x * k + b[2 * x];
        x = i;
        if (s & 1)
            s += a[x];
    }
    return s;
}

int main(void)
{
    int i;
    for (i = 0; i < 64; i++) {
        a[i] = i * 7 - 100;
        b[i] = 3 * i + (i & 5);
        h[i] = (short)(i * 1000 - 20000);
    }
    before_update(0);
    before_update(40);
    put_hex((unsigned)a[0] + (unsigned)a[39] + (unsigned)a[40]);
    put_hex((unsigned)after_update(0));
    put_hex((unsigned)after_update(30));
    put_hex((unsigned)stepped(1));
    put_hex((unsigned)stepped(50));
    put_hex((unsigned)h[3] + (unsigned)h[49]);
    put_hex((unsigned)conditional(45));
    put_hex((unsigned)b[10] + (unsigned)b[44]);
    put_hex((unsigned)live_after(0));
    put_hex((unsigned)live_after(17));
    put_hex((unsigned)copy_of_copy(2));
    put_hex((unsigned)copy_of_copy(33));
    put_hex((unsigned)chain_stored(0));
    put_hex((unsigned)chain_stored(30));
    put_hex((unsigned)a[0] + (unsigned)a[17] + (unsigned)a[29] + (unsigned)a[30]);
    put_hex((unsigned)chain_after(0));
    put_hex((unsigned)chain_after(40));
    put_hex((unsigned)chain_between(41));
    put_hex((unsigned)chain_stale(1));
    put_hex((unsigned)chain_stale(25));
    put_hex((unsigned)chain_live());
    put_hex(unsigned_copy(60));
    put_hex((unsigned)product(9, -3));
    put_hex((unsigned)previous(1));
    put_hex((unsigned)previous(20));
    put_hex((unsigned)some_iterations(25));
    put_hex((unsigned)twice(40));
    put_hex((unsigned)down(0));
    put_hex((unsigned)down(31));
    put_hex((unsigned)through_pointer(&a[5], 12));
    put_hex((unsigned)through_pointer(&b[5], 12));
    put_hex((unsigned)counted());
    put_hex((unsigned)counted_live());
    put_hex((unsigned)post_up(0));
    put_hex((unsigned)post_up(1));
    put_hex((unsigned)post_up(40));
    put_hex((unsigned)post_up_live(3, 3));
    put_hex((unsigned)post_up_live(-2, 30));
    put_hex((unsigned)post_down(20, 20));
    put_hex((unsigned)post_down(50, 7));
    put_hex((unsigned)post_down(9, 0));
    put_hex((unsigned)stale_from(2, 5));
    put_hex((unsigned)stale_from(40, 9));
    put_hex((unsigned)stale_and_stepped(0));
    put_hex((unsigned)stale_and_stepped(50));
    put_hex((unsigned)some_live(1, 3));
    put_hex((unsigned)some_live(45, -7));
    put_hex((unsigned)stale_down(0));
    put_hex((unsigned)stale_down(55));
    put_hex((unsigned)stale_exit(1));
    put_hex((unsigned)stale_exit(30));
    put_hex((unsigned)stale_dead(1, 7));
    put_hex((unsigned)stale_dead(30, 7));
    return 0;
}
