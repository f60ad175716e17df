/* One statement that adds a round of terms to an accumulator. */
int x[64];
double d[64];
unsigned ux[64];
/* Starting from 3, each pass adds four neighbours in subscript order. */
int sum2(void) { int s = 3, i; for (i = 0; i < 64; i += 4) s = s + x[i] + x[i + 1] + x[i + 2] + x[i + 3]; return s; }
int sub2(void) { int s = 3, i; for (i = 0; i < 64; i += 2) s = s - x[i] - x[i + 1]; return s; }
/* The parentheses form the group's sum from the left before s is added. */
int sum3(void) { int s = 3, i; for (i = 0; i < 64; i += 4) s = s + (((x[i] + x[i + 1]) + x[i + 2]) + x[i + 3]); return s; }
/* The same terms, grouped from the right. */
int sum4(void) { int s = 3, i; for (i = 0; i < 64; i += 4) s = s + (x[i] + (x[i + 1] + (x[i + 2] + x[i + 3]))); return s; }
double dsum2(void) { double s = 0.5; int i; for (i = 0; i < 64; i += 2) s = s + d[i] + d[i + 1]; return s; }
/* Unlike dsum2, the pair is summed before s is added, so the rounding may differ. */
double dsum3(void) { double s = 0.5; int i; for (i = 0; i < 64; i += 2) s = s + (d[i] + d[i + 1]); return s; }
/* The last two terms are swapped, so the subscripts do not rise evenly. */
int skip(void) { int s = 3, i; for (i = 0; i < 64; i += 4) s = s + x[i] + x[i + 1] + x[i + 3] + x[i + 2]; return s; }
/* s is also a term, so each pass doubles it and adds x[i]; x[i + 1] is not read. */
int self(void) { int s = 3, i; for (i = 0; i < 64; i += 2) s = s + x[i] + s; return s; }
int acc[4];
volatile int vacc[2];
/* The accumulator is an array element chosen by k, which must be 0 to 3. */
void esum(int k) { int i; for (i = 0; i < 64; i += 4) acc[k] = acc[k] + x[i] + x[i + 1] + x[i + 2] + x[i + 3]; }
/* The accumulator lies inside the summed array: at i = 2, x[3] is both the running sum and a term. */
void eself(void) { int i; for (i = 0; i < 64; i += 2) x[3] = x[3] + x[i] + x[i + 1]; }
/* With i even, i & 3 alternates between 0 and 2, so two accumulators take turns. */
void emoves(void) { int i; for (i = 0; i < 60; i += 2) acc[i & 3] = acc[i & 3] + x[i] + x[i + 1]; }
/* Each pass must read and write the volatile element exactly once. */
void evolatile(void) { int i; for (i = 0; i < 64; i += 2) vacc[1] = vacc[1] + x[i] + x[i + 1]; }
