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
