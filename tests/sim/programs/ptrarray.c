/* Pointers to arrays: (*&a)[i], (*p)[i], p[0][i] and p[1][i] over the rows
 * of a two-dimensional array, p++ over rows, a row pointer passed to a
 * function, sizeof *p, arrays of structures reached through such a pointer,
 * pointers to arrays as members, results and array elements, pointers to
 * two-dimensional arrays, on global and local arrays, read and assigned
 * through. */
#include "out.h"

int a[4];
int m[3][4];
short hm[2][3];
struct pt { int x; short y; char tag; };
struct pt pts[3];

int m3[2][3][4];
struct holder { int k; int (*p)[4]; } hold;
int (*rows[2])[4];

/* Hands its argument back, so a subscript can come from a call instead of a constant. */
int sel(int k) { return k; }
int (*row_of(int i))[4] { return &m[i]; }

int row_sum(int (*r)[4], int n)
{
    int s = 0, i, j;
    /* Tripling s before each addition makes the result depend on the order of the elements, not
       just on their total. */
    for (i = 0; i < n; i++)
        for (j = 0; j < 4; j++)
            s = s * 3 + r[i][j];
    return s;
}

int deref_sum(int (*r)[4])
{
    return (*r)[0] + 2 * (*r)[1] + 4 * (*r)[2] + 8 * (*r)[3];
}

void fill(int (*r)[4], int base)
{
    int j;
    for (j = 0; j < 4; j++)
        (*r)[j] = base + j;
}

int main(void)
{
    int i, j, s;
    int la[5];
    int lm[2][5];
    int (*p)[4];
    int (*q)[5];
    short (*hp)[3];
    struct pt (*sp)[3];
    struct pt lps[2];
    struct pt (*lsp)[2];

    (*&a)[1] = 4;
    (*&a)[sel(3)] = 9;
    put_hex(a[1] + 16 * a[3]);
    put_hex((*&a)[1] * (*&a)[3]);

    p = &a;
    (*p)[2] = 5;
    (*p)[sel(0)] = 6;
    /* a is now {6, 4, 5, 9}: 5 + 4 + 256 * 6 = 1545. */
    put_hex((*p)[2] + p[0][1] + 256 * (*p)[0]);
    p[0][3] += 7;
    put_hex(a[3]);

    for (i = 0; i < 3; i++)
        for (j = 0; j < 4; j++)
            m[i][j] = i * 10 + j;
    p = m;
    put_hex(p[1][2] + 256 * p[2][sel(3)]);
    p[1][1] = 77;
    put_hex(m[1][1]);
    p = &m[1];
    /* p counts in whole rows from m[1], so p[1] is m[2]: 10 + 256 * 20. */
    put_hex((*p)[0] + 256 * p[1][0]);
    s = 0;
    /* The rows contribute 4, 90 (with the 77 stored above) and 44, so s goes 4, 118, 870. */
    for (p = m; p < m + 3; p++)
        s = s * 7 + (*p)[1] + (*p)[3];
    put_hex(s);
    p = m;
    p++;
    (*p)[2] = -3;
    put_hex(m[1][2]);

    put_hex(row_sum(m, 3));
    put_hex(row_sum(&m[1], 2));
    put_hex(deref_sum(&m[2]));
    put_hex(deref_sum(&a));
    fill(&m[0], 100);
    fill(m + 2, 200);
    put_hex(m[0][3] + 256 * m[2][0]);

    put_hex(sizeof *p + 256 * sizeof p[0][0]);
    put_hex(sizeof (*p)[0] + 256 * sizeof *(&a));

    hp = hm;
    for (i = 0; i < 2; i++)
        for (j = 0; j < 3; j++)
            hp[i][j] = (short)(i * 1000 - j * 7);
    /* The casts to unsigned short drop the sign extension of -14 (0xfff2), which would otherwise
       spill into the upper half holding 993. */
    put_hex((unsigned short)(*hp)[2] + 65536 * (unsigned)(unsigned short)hp[1][1]);
    hp++;
    put_hex((unsigned short)(*hp)[0]);

    /* sp points to the whole array, so (*sp)[i] and sp[0][i] name the same structure. */
    sp = &pts;
    for (i = 0; i < 3; i++) {
        (*sp)[i].x = i * 100;
        (*sp)[i].y = (short)(i - 5);
        sp[0][i].tag = (char)('a' + i);
    }
    put_hex(pts[2].x + (unsigned short)pts[1].y * 65536u);
    put_hex((*sp)[1].tag + 256 * sp[0][2].tag);

    q = &la;
    for (i = 0; i < 5; i++)
        (*q)[i] = i * i;
    put_hex(la[4] + 256 * (*q)[3]);
    (*&la)[2] = 99;
    put_hex((*q)[2]);

    q = lm;
    for (i = 0; i < 2; i++)
        for (j = 0; j < 5; j++)
            q[i][j] = i - j;
    q++;
    (*q)[4] = 55;
    /* After q++, q[-1] is row 0 of lm, whose element 3 is -3; the mask keeps its low byte, 0xfd. */
    put_hex(lm[1][4] + 256 * (unsigned)(q[-1][3] & 0xFF));
    put_hex(sizeof *q);

    hold.p = &m[2];
    (*hold.p)[1] = 8;
    /* m[2] still holds fill's 203 in element 3, and m[1][2] is the -3 stored through p earlier. */
    put_hex((*hold.p)[1] + 256 * hold.p[0][3] + 65536 * (*row_of(1))[2]);
    rows[1] = &a;
    (*rows[1])[0] = 21;
    put_hex(a[0] + 256 * (*rows[1])[3]);

    /* The flat walk follows row-major order, so m3[i][j][k] gets 3 * (12i + 4j + k) + 1;
       m3[1][2][3] is 70. */
    for (i = 0; i < 24; i++)
        (&m3[0][0][0])[i] = i * 3 + 1;
    {
        int (*p3)[3][4] = m3;
        int *r;
        (*p3)[1][2] = 3;
        put_hex((*p3)[1][2] + 256 * p3[1][2][3]);
        /* The selected row decays to a pointer to its first int, so r[1] is m3[0][2][1], which is
           28. */
        r = (*p3)[2];
        put_hex(r[1]);
        p3 = &m3[1];
        /* p3 now points to the second 3 by 4 block, and (*p3)[2] decays to its last row, whose
           first element is 61. */
        put_hex(*(*p3)[2] + 256 * sizeof *p3);
        put_hex((*&m3)[1][2][3] + 256 * (*&m3[1])[2][0]);
    }

    lsp = &lps;
    (*lsp)[0].x = 12;
    (*lsp)[1].x = 34;
    lsp[0][1].y = 5;
    put_hex(lps[0].x + lps[1].x * 256 + lps[1].y * 65536);
    return 0;
}
