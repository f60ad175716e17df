/* Fixed-point values in the frame without optimization: automatic
 * variables, arguments and results, a conditional choice that joins two
 * blocks, and a value kept over a call. */
#include "out.h"

#ifdef __GNUC__
/* Passes fixed-point values through locals, parameters, results and conditional expressions,
   printing the bits after each step. main loads la and fa for each word, locals works on copies of
   them and leaves its results in lr and fr, and an inner loop pairs the word with every other
   table entry and itself. */
typedef short FX;
typedef int LFX;
/* Adding as unsigned makes overflow wrap: 0x80000000 doubled gives 0. */
#define lfx_add(a, b) ((LFX)((unsigned)(a) + (unsigned)(b)))
#define fx_add(a, b) ((FX)((a) + (b)))
#define fx_sub(a, b) ((FX)((a) - (b)))
#else
typedef __fixed FX;
typedef long __fixed LFX;
#define lfx_add(a, b) ((a) + (b))
#define fx_add(a, b) ((a) + (b))
#define fx_sub(a, b) ((a) - (b))
#endif

static const int words[] = {0x20000000, (int)0xC0000000, 0x7FFFFFFF, 0x00012345, (int)0x80000000};
#define N (sizeof words / sizeof words[0])

LFX la, lb, lr;
FX fa, fb, fr;
static int calls;

static void note(void) { calls++; }
static void put_lfx(LFX *p) { put_hex((unsigned)*(int *)p); }
static void put_fx(FX *p) { put_hex((unsigned short)*(short *)p); }

static LFX twice(LFX x) { return lfx_add(x, x); }
static FX minus(FX a, FX b) { return fx_sub(a, b); }

static void locals(void)
{
    LFX x = la;
    FX y = fa;
    LFX s = lfx_add(x, x);
    FX d = fx_sub(y, y);
    /* s ends as three times x and d as minus y, both wrapping: 0x7FFFFFFF gives 0x7FFFFFFD, and a
       y of -32768 stays -32768. */
    s = lfx_add(s, x);
    d = fx_sub(d, y);
    lr = s;
    fr = d;
}

int main(void)
{
    unsigned k, m;
    for (k = 0; k < N; k++) {
        *(int *)&la = words[k];
        *(short *)&fa = (short)(words[k] >> 16);
        locals();
        put_lfx(&lr);
        put_fx(&fr);
        for (m = 0; m < N; m++) {
            *(int *)&lb = words[m];
            *(short *)&fb = (short)(words[m] >> 16);
            /* An odd k takes la unchanged and an even one the sum, so both arms run over the
               table. */
            lr = (k & 1) ? la : lfx_add(la, lb);
            put_lfx(&lr);
            fr = fx_add(fa, (m & 1) ? fb : fa);
            put_fx(&fr);
            lr = lfx_add(la, lb);
            note();
            put_lfx(&lr);
            lr = twice(lb);
            put_lfx(&lr);
            fr = minus(fa, fb);
            put_fx(&fr);
        }
    }
    /* One note per inner pass makes 5 * 5 = 25, printed as 0x19. */
    put_hex((unsigned)calls);
    return 0;
}
