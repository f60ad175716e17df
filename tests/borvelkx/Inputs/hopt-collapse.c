/* Loop nests update arrays in place and differ in counter type, bound form and how much of a row
   the inner loop covers. Where it covers whole rows, the elements are contiguous and one loop over
   rows times columns would visit them in the same order. */
double a[100][50];
double b[100][64];
double d[100][64];
int e[3][5][8];
int s[10][20];
int g[2][2][2][2][2][5];
int r[10][17];
short w[2][127];
short v[2][63];
void contig(void) { int i, j; for (i = 0; i <= 99; i++) for (j = 0; j <= 49; j++) a[i][j] = a[i][j] * 2.0 + 1.0; }
/* Subscripts 0 to 18 in rows of 20 keep the step of two across row ends. */
void even(void) { int i, j; for (i = 0; i <= 9; i++) for (j = 0; j <= 9; j++) s[i][2 * j] = s[i][2 * j] + 5; }
void strict(void) { int i, j; for (i = 0; i <= 99; i++) for (j = 0; j < 50; j++) a[i][j] = a[i][j] * 2.0 + 1.0; }
/* Only 50 of each row's 64 elements are visited, which leaves a gap of 14 between rows. */
void wide(void) { int i, j; for (i = 0; i <= 99; i++) for (j = 0; j < 50; j++) b[i][j] = b[i][j] + 1.0; }
void pow2(void) { int i, j; for (i = 0; i <= 99; i++) for (j = 0; j < 32; j++) d[i][j] = d[i][j] + 1.0; }
void small(void) { int i, j, k; for (i = 0; i < 1; i++) for (j = 0; j < 5; j++) for (k = 0; k < 8; k++) e[i][j][k] = e[i][j][k] + 1; }
/* The last subscript runs from 0 to 4, and some elements are updated repeatedly: a sum of 2 arises
   in six ways. */
void nine(void) { int i1,i2,i3,i4,i5,i6,i7,i8,i9;
 for (i1 = 0; i1 <= 1; i1++) for (i2 = 0; i2 <= 1; i2++) for (i3 = 0; i3 <= 1; i3++) for (i4 = 0; i4 <= 1; i4++)
 for (i5 = 0; i5 <= 1; i5++) for (i6 = 0; i6 <= 1; i6++) for (i7 = 0; i7 <= 1; i7++) for (i8 = 0; i8 <= 1; i8++)
 for (i9 = 0; i9 <= 1; i9++) g[i1][i2][i3][i4][i5][i6 + i7 + i8 + i9] += 1; }
void uwide(void) { unsigned i, j; for (i = 0; i <= 99; i++) for (j = 0; j < 50; j++) b[i][j] = b[i][j] + 2.0; }
void lwide(void) { long long i, j; for (i = 0; i <= 9; i++) for (j = 0; j < 50; j++) b[i][j] = b[i][j] + 3.0; }
void mixed(void) { unsigned i; int j; for (i = 0; i <= 99; i++) for (j = 0; j <= 63; j++) b[i][j] = b[i][j] + 4.0; }
void narrow(void) { short i, j; for (i = 0; i <= 99; i++) for (j = 0; j <= 63; j++) b[i][j] = b[i][j] + 5.0; }
void tiny(void) { signed char i, j; for (i = 0; i <= 99; i++) for (j = 0; j <= 63; j++) b[i][j] = b[i][j] + 6.0; }
/* The 2 * 50 = 100 iterations still fit a signed char count. */
void tinyrows(void) { signed char i, j; for (i = 0; i <= 1; i++) for (j = 0; j <= 49; j++) a[i][j] = a[i][j] + 7.0; }
void longrow(void) { int i, j; for (i = 0; i <= 9; i++) for (j = 0; j < 16; j++) r[i][j] = r[i][j] + 1; }
/* j ends at 127, the largest signed char value. */
void fits(void) { signed char i, j; for (i = 0; i <= 0; i++) for (j = 0; j <= 126; j++) w[i][j] = w[i][j] + 8; }
/* The 2 * 64 = 128 iterations are one more than a signed char can hold. */
void overfits(void) { signed char i, j; for (i = 0; i <= 1; i++) for (j = 0; j <= 63; j++) b[i][j] = b[i][j] + 9.0; }
/* j - 2 runs from 0 to 62 and covers the whole row, for 2 * 63 = 126 iterations. */
void shifted(void) { signed char i, j; for (i = 0; i <= 1; i++) for (j = 2; j <= 64; j++) v[i][j - 2] = v[i][j - 2] + 10; }
