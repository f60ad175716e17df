/* Bodies that hold an inner loop laid out by hand. */
int a[64][4], b[64][4], x[64], acc[4];
/* Doubles make the grouping of additions matter, since rounding depends on it. */
double d[64][3], dacc[2];
void rows(void) { int i; for (i = 0; i < 64; i++) { a[i][0] = b[i][0] * 2; a[i][1] = b[i][1] * 2; a[i][2] = b[i][2] * 2; a[i][3] = b[i][3] * 2; } }
/* x[i] is stored twice and ends with a[i][2], so the second store must stay last. */
void pairs(void) { int i; for (i = 0; i < 64; i++) { a[i][1] = b[i][0] + 7; x[i] = a[i][1]; a[i][2] = b[i][1] + 7; x[i] = a[i][2]; } }
/* The added constant rises with the column: column j receives i + 5 + j. */
void values(void) { int i; for (i = 0; i < 64; i++) { a[i][0] = i + 5; a[i][1] = i + 6; a[i][2] = i + 7; } }
/* Terms join the accumulator one at a time, left to right. */
void esum(void) { int i; for (i = 0; i < 64; i++) acc[2] = acc[2] + b[i][0] + b[i][1] + b[i][2] + b[i][3]; }
/* Here the three products are summed first and added to acc[1] once. */
void egroup(void) { int i; for (i = 0; i < 64; i++) acc[1] = acc[1] + (b[i][1] * 3 + (b[i][2] * 3 + b[i][3] * 3)); }
void dsum(void) { int i; for (i = 0; i < 64; i++) dacc[1] = dacc[1] - d[i][0] * 2.0 - d[i][1] * 2.0 - d[i][2] * 2.0; }
/* The pair is added before it meets dacc[0], which can round differently from adding each term in
   turn. */
void dgroup(void) { int i; for (i = 0; i < 64; i++) dacc[0] = dacc[0] + (d[i][0] + d[i][1]); }
/* Column 2 is skipped and keeps its old value. */
void uneven(void) { int i; for (i = 0; i < 64; i++) { a[i][0] = 1; a[i][1] = 2; a[i][3] = 3; } }
/* The source column jumps from 1 to 3 while the target goes 0, 1, 2. */
void skipped(void) { int i; for (i = 0; i < 64; i++) { a[i][0] = b[i][0]; a[i][1] = b[i][1]; a[i][2] = b[i][3]; } }
/* Column 2 is copied twice, so the subscripts stop advancing at the last statement. */
void stalls(void) { int i; for (i = 0; i < 64; i++) { a[i][1] = b[i][1]; a[i][2] = b[i][2]; a[i][2] = b[i][2]; } }
int scalar(void) { int i, s = 0; for (i = 0; i < 64; i++) { s = s + b[i][0]; s = s + b[i][1]; } return s; }
