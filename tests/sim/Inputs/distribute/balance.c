/* Loops cut by the load count of pseudo-vectorization (30 floating loads
 * in two pieces of 15, floating operations past the limit), and work
 * arrays whose storage is taken at run time around the loops that need
 * them: a conversion split off in loops of run-time length, of step 2 and
 * falling, and a scalar carried across a cut. */
#include "check.h"
#include "out.h"

double a0[140], a1[140], a2[140], a3[140], a4[140], a5[140];
double b0[140], b1[140], b2[140], b3[140], b4[140], b5[140];
double c0[140], c1[140], c2[140], c3[140], c4[140], c5[140];
double d0[140], d1[140], d2[140], d3[140], d4[140], d5[140];
double e0[140], e1[140], e2[140], e3[140], e4[140], e5[140];
double r0[140], r1[140], r2[140], r3[140], r4[140], r5[140];
int k[140];
double x = 0.5, y = 0.25;

DEFINE_CHECK(check, 8.0)

static void reset(void)
{
    int i;
    /* Elements that a loop leaves alone stay -1: heavy(5) changes indexes 0 to 4, so a write past
       its trip shows up in the checks. */
    for (i = 0; i < 140; i++)
        r0[i] = r1[i] = r2[i] = r3[i] = r4[i] = r5[i] = -1;
}

static void fill(int s)
{
    int i;
    for (i = 0; i < 140; i++) {
        k[i] = i * 5 - s;
        a0[i] = i + s; a1[i] = i - s; a2[i] = 0.5 * i; a3[i] = s - 0.25 * i; a4[i] = i % 7; a5[i] = i % 5 + s;
        b0[i] = 1.5; b1[i] = 2 - i % 3; b2[i] = s; b3[i] = i % 11; b4[i] = 0.125 * i; b5[i] = 3 + s;
        c0[i] = i % 4; c1[i] = s + 1; c2[i] = i % 9 - 4; c3[i] = 2.5; c4[i] = s - 2; c5[i] = i % 6;
        d0[i] = s; d1[i] = i % 2; d2[i] = 1.25; d3[i] = i % 3 + s; d4[i] = 0.75; d5[i] = i % 8;
        e0[i] = 2; e1[i] = s * 0.5; e2[i] = i % 10; e3[i] = 1; e4[i] = i % 5; e5[i] = s + 0.5;
    }
}

/* Each statement loads five elements and shares no array with the others, so three statements make
   15 loads and a cut between statements keeps the results. */
static void heavy(int n)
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

/* Six multiply-add steps, naming v once so that nesting does not multiply the text; P(P(P(v))) has
   18 multiplications and 18 additions. */
#define P(v) ((((((v * x + y) * x + y) * x + y) * x + y) * x + y) * x + y)
static void busy(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        r0[i] = P(P(P(a0[i])));
        r1[i] = P(P(P(a1[i])));
        r2[i] = P(P(P(a2[i])));
    }
}

static void variable(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        r0[i] = (double)k[i] * 2.0;
        /* Reads the r0 element stored just above, so its conversion must come first, in this loop
           or an earlier one. */
        r1[i] = r0[i] + b1[i];
    }
}

static void stepped(int n)
{
    int i;
    /* Only odd indexes are written: n = 5 gives 1 and 3, while n = 0 or 1 gives none. */
    for (i = 1; i < n; i += 2) {
        r2[i] = (double)k[i] - 0.5;
        r3[i] = r2[i] * c3[i];
    }
}

/* Here n is the last index, not a count, hence the caller's length minus 1; length 0 arrives as -1
   and the body never runs. */
static void falling(int n)
{
    int i;
    for (i = n; i >= 0; i--) {
        r4[i] = (double)k[i] + a4[i];
        r5[i] = r4[i] * 0.5 - d5[i];
    }
}

static void carried(int n)
{
    int i;
    double t;
    for (i = 0; i < n; i++) {
        /* Both statements below need this iteration's t, so a cut between them needs one saved
           value per iteration. */
        t = a2[i] * 2.0 + b2[i];
        r0[i] = (double)k[i] + t;
        r1[i] = t * c1[i];
    }
}

static void all(void)
{
    put_hex(check(r0, 140));
    put_hex(check(r1, 140));
    put_hex(check(r2, 140));
    put_hex(check(r3, 140));
    put_hex(check(r4, 140));
    put_hex(check(r5, 140));
}

int main(void)
{
    /* No length may exceed 140, the size of the arrays. */
    static const int lengths[] = {0, 1, 5, 129, 140};
    int s;
    /* Filling once is enough, since the loops under test write only r0 to r5. */
    fill(3);
    for (s = 0; s < 5; s++) {
        reset();
        heavy(lengths[s]);
        all();
        reset();
        variable(lengths[s]);
        stepped(lengths[s]);
        falling(lengths[s] - 1);
        carried(lengths[s]);
        all();
    }
    reset();
    busy();
    all();
    return 0;
}
