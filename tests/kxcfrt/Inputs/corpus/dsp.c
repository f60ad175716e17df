/* Fixed-point signal processing in Q15: saturating arithmetic, a FIR
   filter over a circular delay line, a biquad IIR section, a moving
   average and a table-driven sine. */
typedef short q15_t;
typedef long q31_t;

#define Q15_ONE 32767
#define Q15_MIN (-32767 - 1)
/* The half added away from zero makes the truncating cast round to nearest; Q15(0.5) gives 16384.
   The argument must stay below 1.0, which would give 32768, one past the type's range. */
#define Q15(x) ((q15_t)((x) * 32768.0 + ((x) >= 0 ? 0.5 : -0.5)))
#define FIR_TAPS 8
#define AVG_LEN 16

static q15_t sat16(q31_t v)
{
    if (v > Q15_ONE)
        return Q15_ONE;
    if (v < Q15_MIN)
        return Q15_MIN;
    return (q15_t)v;
}

static q15_t q15_add(q15_t a, q15_t b) { return sat16((q31_t)a + b); }
static q15_t q15_sub(q15_t a, q15_t b) { return sat16((q31_t)a - b); }

static q15_t q15_mul(q15_t a, q15_t b)
{
    /* Adding half a step before the shift rounds to nearest. Squaring -32768 gives 32768 here,
       which sat16 pulls back to 32767. */
    q31_t p = ((q31_t)a * b + (1L << 14)) >> 15;
    return sat16(p);
}

static q15_t q15_abs(q15_t a)
{
    /* -32768 has no positive counterpart in 16 bits, so it maps to 32767. */
    return a == Q15_MIN ? (q15_t)Q15_ONE : (q15_t)(a < 0 ? -a : a);
}

/* Integer square root of a 32-bit value, bit by bit. */
static unsigned long isqrt(unsigned long v)
{
    unsigned long root = 0, bit = 1UL << 30;
    /* Lowers bit to the largest power of four not above v; for v = 0 it reaches 0 and the root is
       0. For 144, bit starts at 64 and root goes 64, 48, 24, 12. */
    while (bit > v)
        bit >>= 2;
    while (bit != 0) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

struct fir {
    const q15_t *coef;
    q15_t delay[FIR_TAPS];
    /* Index that the next sample will overwrite, which holds the oldest one. */
    unsigned pos;
};

static const q15_t lowpass_coef[FIR_TAPS] = {
    Q15(0.02), Q15(0.06), Q15(0.16), Q15(0.26),
    Q15(0.26), Q15(0.16), Q15(0.06), Q15(0.02)
};

static void fir_init(struct fir *f, const q15_t *coef)
{
    unsigned i;
    f->coef = coef;
    f->pos = 0;
    for (i = 0; i < FIR_TAPS; i++)
        f->delay[i] = 0;
}

static q15_t fir_step(struct fir *f, q15_t x)
{
    q31_t acc = 0;
    unsigned i, k;
    f->delay[f->pos] = x;
    /* Walks back from the newest sample, so coef[0] weights the newest. The mask turns 0 - 1 into
       7, which works only while FIR_TAPS is a power of two. */
    for (i = 0, k = f->pos; i < FIR_TAPS; i++, k = (k - 1) & (FIR_TAPS - 1))
        acc += (q31_t)f->coef[i] * f->delay[k];
    f->pos = (f->pos + 1) & (FIR_TAPS - 1);
    return sat16((acc + (1L << 14)) >> 15);
}

/* Direct form I biquad with coefficients in Q14 so that |a1| may reach 2. */
struct biquad {
    short b0, b1, b2, a1, a2;
    q15_t x1, x2, y1, y2;
};

static q15_t biquad_step(struct biquad *s, q15_t x)
{
    q31_t acc;
    q15_t y;
    acc = (q31_t)s->b0 * x + (q31_t)s->b1 * s->x1 + (q31_t)s->b2 * s->x2
        - (q31_t)s->a1 * s->y1 - (q31_t)s->a2 * s->y2;
    /* Q14 times Q15 leaves 29 fraction bits; dropping 14 returns to Q15. */
    y = sat16(acc >> 14);
    /* The older history entry must be moved before the newer one is overwritten. The feedback
       keeps the saturated output. */
    s->x2 = s->x1;
    s->x1 = x;
    s->y2 = s->y1;
    s->y1 = y;
    return y;
}

struct moving_avg {
    q15_t window[AVG_LEN];
    q31_t sum;
    int index;
    int filled;
};

static q15_t avg_step(struct moving_avg *a, q15_t x)
{
    /* The oldest sample leaves the sum before its slot is reused. The struct must start zeroed, so
       that slots not yet filled subtract 0. */
    a->sum -= a->window[a->index];
    a->window[a->index] = x;
    a->sum += x;
    a->index = (a->index + 1) % AVG_LEN;
    /* Counting up before the division keeps the divisor at least 1 and averages the first samples
       over their real number. */
    if (a->filled < AVG_LEN)
        a->filled++;
    return (q15_t)(a->sum / a->filled);
}

/* Quarter-wave sine table; the phase is a 10-bit angle. */
static const q15_t sine_quarter[65] = {
        0,   804,  1608,  2410,  3212,  4011,  4808,  5602,
     6393,  7179,  7962,  8739,  9512, 10278, 11039, 11793,
    12539, 13279, 14010, 14732, 15446, 16151, 16846, 17530,
    18204, 18868, 19519, 20159, 20787, 21403, 22005, 22594,
    23170, 23731, 24279, 24811, 25329, 25832, 26319, 26790,
    27245, 27683, 28105, 28510, 28898, 29268, 29621, 29956,
    30273, 30571, 30852, 31113, 31356, 31580, 31785, 31971,
    32137, 32285, 32412, 32521, 32609, 32678, 32728, 32757,
    32767
};

static q15_t sine(unsigned phase)
{
    unsigned quadrant = (phase >> 8) & 3, idx = phase & 0xFF;
    q15_t lo, hi, v;
    if (quadrant & 1)
        idx = 256 - idx;
    lo = sine_quarter[idx >> 2];
    /* At entry 64 the upper neighbour is the entry itself, which avoids reading past the table. */
    hi = sine_quarter[(idx >> 2) + ((idx >> 2) < 64)];
    /* Table points are four phase steps apart: phase 2 gives 0 + (804 * 2 >> 2) = 402. */
    v = (q15_t)(lo + (((q31_t)(hi - lo) * (q31_t)(idx & 3)) >> 2));
    return quadrant & 2 ? (q15_t)-v : v;
}

/* Root-mean-square level of a block of samples. */
static q15_t block_rms(const q15_t *x, int n)
{
    unsigned long acc = 0;
    const q15_t *end = x + n;
    if (n <= 0)
        return 0;
    while (x < end) {
        long s = *x++;
        /* Dropping 8 bits per square leaves headroom in the sum, and the final shift puts them
           back. Samples of magnitude below 16 therefore add nothing. */
        acc += (unsigned long)(s * s) >> 8;
    }
    return (q15_t)isqrt((acc / (unsigned long)n) << 8);
}

static struct fir lp;
static struct biquad notch = { 16000, -31000, 16000, -31000, 15600, 0, 0, 0, 0 };
static struct moving_avg avg;

int dsp_process(const q15_t *in, q15_t *out, int n, q15_t gain)
{
    int i, clipped = 0;
    static int initialised;
    /* Only the FIR needs run-time setup. All three filters keep their state between calls, so
       successive blocks continue one stream. */
    if (!initialised) {
        fir_init(&lp, lowpass_coef);
        initialised = 1;
    }
    for (i = 0; i < n; i++) {
        q15_t v = fir_step(&lp, in[i]);
        v = biquad_step(&notch, v);
        v = q15_mul(v, gain);
        if (q15_abs(v) == Q15_ONE)
            clipped++;
        /* Subtracts a sixteenth of the running mean, which already includes v. Since in[i] is read
           before out[i] is written, both may be the same buffer. */
        out[i] = q15_sub(v, avg_step(&avg, v) >> 4);
    }
    return clipped;
}

int dsp_selftest(void)
{
    q15_t tone[64], filtered[64];
    int i, bad = 0;
    /* A phase step of 64 gives 16 samples per cycle, so the block holds four cycles. */
    for (i = 0; i < 64; i++)
        tone[i] = q15_add(sine((unsigned)i * 64u) >> 1, (q15_t)(i & 1 ? 100 : -100));
    (void)dsp_process(tone, filtered, 64, Q15(0.5));
    bad += isqrt(144UL) != 12 || isqrt(1UL << 30) != 32768UL;
    bad += sine(0) != 0 || sine(256) != 32767 || sine(768) != -32767;
    bad += q15_mul(Q15_MIN, Q15_MIN) != Q15_ONE;
    bad += block_rms(filtered, 64) == 0;
    return bad;
}
