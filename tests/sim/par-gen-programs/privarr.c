/* Arrays that each iteration writes before it reads them, one copy per
 * processor: a row of the frame filled by one inner loop and read by the
 * next, over a run-time count of rows; a global row and a two-dimensional
 * static block read after the loop, which take the last iteration's
 * values; a row half of which the loop only reads, whose copies start from
 * the array's values; one element written in every iteration; a loop of
 * fewer iterations than processors (which, under run-time versions, runs
 * serially); and a row of the frame read after the loop. */
#include "out.h"

int a[120][16], b[120][16];
int n = 117, few = 3;
int g[16], w[16], e[4];
static int blk[4][4];

static unsigned mix(unsigned h, int x) { return h * 31u + (unsigned)x; }

static unsigned hash_b(void)
{
    int i, j;
    unsigned h = 0;
    for (i = 0; i < 120; i++)
        for (j = 0; j < 16; j++)
            h = mix(h, b[i][j]);
    return h;
}

/* the arrays' addresses are never taken: each is hashed by name */
static unsigned hash_rows(void)
{
    int j, k;
    unsigned h = 0;
    for (j = 0; j < 16; j++)
        h = mix(mix(h, g[j]), w[j]);
    for (j = 0; j < 4; j++) {
        h = mix(h, e[j]);
        for (k = 0; k < 4; k++)
            h = mix(h, blk[j][k]);
    }
    return h;
}

static void frame_row(int m)
{
    int i, j;
    int t[16];
    for (i = 0; i < m; i++) {
        for (j = 0; j < 16; j++)
            t[j] = a[i][j] * 2 + i;
        for (j = 0; j < 16; j++)
            b[i][j] = t[j] - t[15 - j];
    }
}

static void global_row(int m)
{
    int i, j;
    for (i = 0; i < m; i++) {
        for (j = 0; j < 16; j++)
            g[j] = a[i][j] ^ i;
        for (j = 0; j < 16; j++)
            b[i][j] += g[j] * g[15 - j];
    }
}

static void half_row(void)
{
    int i, j;
    for (j = 8; j < 16; j++)
        w[j] = j * 7 - 20;
    for (i = 0; i < n; i++) {
        for (j = 0; j < 8; j++)
            w[j] = a[i][j + 8] - i;
        for (j = 0; j < 16; j++)
            b[i][j] = w[j] * 3 + w[15 - j];
    }
}

static void one_element(void)
{
    int i;
    for (i = 0; i < n; i++) {
        e[1] = a[i][3] * 5 - i;
        b[i][0] = e[1] + e[1] / 3;
    }
}

static void block(void)
{
    int i, j, k;
    for (i = 0; i < n; i++) {
        for (j = 0; j < 4; j++)
            for (k = 0; k < 4; k++)
                blk[j][k] = a[i][j * 4 + k] + j - k;
        for (j = 0; j < 4; j++)
            b[i][j] = blk[j][0] + blk[j][1] * blk[j][2] - blk[3 - j][3];
    }
}

static int frame_after(void)
{
    int i, j;
    int t[8];
    for (i = 0; i < n; i++) {
        for (j = 0; j < 8; j++)
            t[j] = a[i][j] + 3 * i;
        for (j = 0; j < 8; j++)
            b[i][j + 8] = t[j] * t[7 - j];
    }
    return t[2] + t[5];
}

int main(void)
{
    int i, j;
    for (i = 0; i < 120; i++)
        for (j = 0; j < 16; j++)
            a[i][j] = (i * 37 + j * 11) % 101 - 50;
    e[0] = 11;
    e[2] = 13;
    frame_row(n);
    put_hex(hash_b());
    frame_row(few);
    put_hex(hash_b());
    global_row(n);
    put_hex(hash_b());
    put_hex(hash_rows());
    global_row(few);
    put_hex(hash_b());
    put_hex(hash_rows());
    half_row();
    put_hex(hash_b());
    put_hex(hash_rows());
    one_element();
    put_hex(hash_b());
    put_hex(hash_rows());
    block();
    put_hex(hash_b());
    put_hex(hash_rows());
    put_hex((unsigned)frame_after());
    put_hex(hash_b());
    return 0;
}
