/* Loops of known trip counts that a software pipeliner rebuilds, with
 * every count from 1 up to past a few kernel passes, so that a pipelined
 * loop leaves through each of its exits, and the last values of the
 * loop's pointers and of its last iteration read after it. */
#include "out.h"

/* The generated loops fill the first elements of dst or fdst from a source array. check folds both
   whole arrays into one hash, prints it after a label and puts the -1 fill back. main sets up
   sources and fill once, then follows each loop with a check, so a printed line depends on one
   loop alone. */
int src[64];
int dst[64];
float fsrc[64];
float fdst[64];

/* n is both pasted into the name and used as the bound, so the trip count is a constant in each
   function: SCALE(4) defines scale4, which writes a[0] to a[3]. */
#define SCALE(n)                                                                                                        \
    static void scale##n(int *a, const int *b, int c)                                                                  \
    {                                                                                                                   \
        int i;                                                                                                          \
        for (i = 0; i < n; i++) a[i] = b[i] * c;                                                                        \
    }
#define DIVIDE(n)                                                                                                       \
    static void divide##n(float *a, const float *b)                                                                    \
    {                                                                                                                   \
        int i;                                                                                                          \
        for (i = 0; i < n; i++) a[i] = b[i] / 3.0f;                                                                     \
    }
SCALE(1) SCALE(2) SCALE(3) SCALE(4) SCALE(5) SCALE(6) SCALE(7) SCALE(9) SCALE(40)
DIVIDE(1) DIVIDE(2) DIVIDE(3) DIVIDE(4) DIVIDE(5) DIVIDE(6) DIVIDE(7) DIVIDE(11) DIVIDE(40)

static void check(const char *name)
{
    int i;
    unsigned int h = 0;
    /* The step through int is needed because converting a negative float straight to unsigned is
       undefined. The factor 64 keeps some of the fraction: -40 / 3 becomes about -853.3 and is
       hashed as -853. */
    for (i = 0; i < 64; i++) h = h * 31u + (unsigned int)dst[i] + (unsigned int)(int)(fdst[i] * 64.0f);
    put_str(name);
    put_str(" ");
    put_hex(h);
    /* Without this refill, elements past the end of the next loop would still hold results of
       earlier ones. */
    for (i = 0; i < 64; i++) {
        dst[i] = -1;
        fdst[i] = -1.0f;
    }
}

int main(void)
{
    int i;
    for (i = 0; i < 64; i++) {
        /* No result can be mistaken for the fill: three times an int is never -1, and a multiple
           of 5 divided by 3 is not -1 either. */
        src[i] = i * 7 - 100;
        fsrc[i] = (float)(i * 5 - 40);
        dst[i] = -1;
        fdst[i] = -1.0f;
    }
    /* Writes only dst[0], as -100 * 3 = -300; the other 63 elements must still hash as -1. */
    scale1(dst, src, 3); check("s1");
    scale2(dst, src, 3); check("s2");
    scale3(dst, src, 3); check("s3");
    scale4(dst, src, 3); check("s4");
    scale5(dst, src, 3); check("s5");
    scale6(dst, src, 3); check("s6");
    scale7(dst, src, 3); check("s7");
    scale9(dst, src, 3); check("s9");
    scale40(dst, src, 3); check("s40");
    divide1(fdst, fsrc); check("d1");
    divide2(fdst, fsrc); check("d2");
    divide3(fdst, fsrc); check("d3");
    divide4(fdst, fsrc); check("d4");
    divide5(fdst, fsrc); check("d5");
    divide6(fdst, fsrc); check("d6");
    divide7(fdst, fsrc); check("d7");
    divide11(fdst, fsrc); check("d11");
    divide40(fdst, fsrc); check("d40");
    return 0;
}
