/* What the loop test programs print of the arrays of doubles their loops
 * wrote: DEFINE_CHECK(name, scale) defines name(v, n), a hash of the n
 * elements of v, each multiplied by the constant scale and cut to an int
 * (a constant, so that a soft-float model multiplies as cheaply as it can). */
#define DEFINE_CHECK(name, scale)                                    \
    static unsigned name(const double *v, int n)                     \
    {                                                                \
        unsigned h = 0;                                              \
        int i;                                                       \
        for (i = 0; i < n; i++)                                      \
            h = h * 31u + (unsigned)(int)(v[i] * (scale));           \
        return h;                                                    \
    }

/* DEFINE_BIT_CHECK(name) defines name(v, n), a hash of the bits of the n
 * elements of v, for programs whose results must match to the last bit. */
union check_bits {
    double d;
    unsigned w[2];
};
#define DEFINE_BIT_CHECK(name)                                       \
    static unsigned name(const double *v, int n)                     \
    {                                                                \
        unsigned h = 0;                                              \
        int i;                                                       \
        for (i = 0; i < n; i++) {                                    \
            union check_bits u;                                      \
            u.d = v[i];                                              \
            h = h * 31u + (u.w[0] ^ u.w[1]);                         \
        }                                                            \
        return h;                                                    \
    }
