/* Three loops of very different weight per pass write the r arrays from shared inputs; n may be at
   most 200, and zero or less writes nothing. */
double a0[200], a1[200], a2[200], a3[200], a4[200], a5[200];
double b0[200], b1[200], b2[200], b3[200], b4[200], b5[200];
double c0[200], c1[200], c2[200], c3[200], c4[200], c5[200];
double d0[200], d1[200], d2[200], d3[200], d4[200], d5[200];
double e0[200], e1[200], e2[200], e3[200], e4[200], e5[200];
double r0[200], r1[200], r2[200], r3[200], r4[200], r5[200];
double x, y;

void heavy(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        r0[i] = a0[i] + b0[i] * c0[i] - d0[i] * e0[i];
        r1[i] = a1[i] + b1[i] * c1[i] - d1[i] * e1[i];
        r2[i] = a2[i] + b2[i] * c2[i] - d2[i] * e2[i];
        r3[i] = a3[i] + b3[i] * c3[i] - d3[i] * e3[i];
        r4[i] = a4[i] + b4[i] * c4[i] - d4[i] * e4[i];
        r5[i] = a5[i] + b5[i] * c5[i] - d5[i] * e5[i];
    }
}

void light(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        r0[i] = a0[i] + b0[i];
        r1[i] = a1[i] * b1[i];
    }
}

/* Six chained multiply-adds, each result feeding the next: with x = 2, y = 1 and v = 1 the steps
   give 3, 7, 15, 31, 63, 127. */
#define P(v) ((((((v * x + y) * x + y) * x + y) * x + y) * x + y) * x + y)
void busy(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        /* Nesting three P calls makes one dependent chain of 18 multiply-adds per element, while
           the three statements stay independent of each other. */
        r0[i] = P(P(P(a0[i])));
        r1[i] = P(P(P(a1[i])));
        r2[i] = P(P(P(a2[i])));
    }
}
