/* Loops over two-dimensional arrays and copies of small structures: a
 * matrix product (a row walked by its element, a column by its row),
 * sums whose index has an invariant addend (a[i + n], a[2 * i + n], the row
 * of a variable), and copies of structures through pointers of word, halfword
 * and byte alignment (one pointer at the structure it copies, a copy of an
 * array element and of a member). */
#include "out.h"

#define N 6

int ma[N][N], mb[N][N], mc[N][N];
short sh[40];
int flat[64];

struct two { int a, b; };
struct halves { short x, y, z, w; };
struct bytes { char c[5]; };
struct big { int v[10]; };
struct holder { int k; struct two t; struct big g; };

static void product(void)
{
    int i, j, k;
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++) {
            int s = 0;
            for (k = 0; k < N; k++)
                s += ma[i][k] * mb[k][j];
            mc[i][j] = s;
        }
}

static unsigned int offsets(int n, int row)
{
    unsigned int s = 0;
    int i;
    for (i = 0; i < 20; i++)
        s = s * 3u + (unsigned int)flat[i + n];
    for (i = 0; i < 12; i++)
        s = s * 5u + (unsigned int)sh[2 * i + n];
    for (i = 0; i < N; i++)
        s = s * 7u + (unsigned int)ma[row][i] + (unsigned int)mb[i][row];
    return s;
}

static void copy_two(struct two *d, const struct two *s) { *d = *s; }
static void copy_halves(struct halves *d, const struct halves *s) { *d = *s; }
static void copy_bytes(struct bytes *d, const struct bytes *s) { *d = *s; }
static void copy_big(struct big *d, const struct big *s) { *d = *s; }

static unsigned int copies(void)
{
    struct two t[3] = {{1, 2}, {3, 4}, {5, 6}};
    struct halves h = {7, 8, 9, 10}, h2;
    struct bytes b = {{'a', 'b', 'c', 'd', 'e'}}, b2;
    struct big g, g2;
    struct holder o;
    unsigned int s = 0;
    int i;
    for (i = 0; i < 10; i++)
        g.v[i] = i * i + 1;
    copy_two(&t[0], &t[2]);
    copy_two(&t[1], &t[1]);
    copy_halves(&h2, &h);
    copy_bytes(&b2, &b);
    copy_big(&g2, &g);
    o.t = t[1];
    o.g = g2;
    for (i = 0; i < 3; i++)
        s = s * 11u + (unsigned int)t[i].a * 2u + (unsigned int)t[i].b;
    s = s * 13u + (unsigned int)(h2.x + h2.y * 3 + h2.z * 5 + h2.w * 7);
    for (i = 0; i < 5; i++)
        s = s * 17u + (unsigned char)b2.c[i];
    for (i = 0; i < 10; i++)
        s = s * 19u + (unsigned int)o.g.v[i];
    return s * 23u + (unsigned int)o.t.a + (unsigned int)o.t.b;
}

int main(void)
{
    int i, j;
    unsigned int s = 0;
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++) {
            ma[i][j] = i * 7 - j * 3 + 1;
            mb[i][j] = (i + 2) * (j - 3);
        }
    for (i = 0; i < 64; i++)
        flat[i] = i * 37 - 500;
    for (i = 0; i < 40; i++)
        sh[i] = (short)(i * 91 - 1200);
    product();
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++)
            s = s * 31u + (unsigned int)mc[i][j];
    put_hex(s);
    put_hex(offsets(3, 2));
    put_hex(offsets(11, 5));
    put_hex(copies());
    return 0;
}
