/* Fixed-point parameters that live in memory: volatile ones, read and
 * written, and ones whose address is taken.  The caller passes them on the
 * stack, a __fixed in the low end of its word. */
#include "out.h"

#ifdef __GNUC__
typedef short FX;
typedef int LFX;
#define lfx_add(a, b) ((LFX)((unsigned)(a) + (unsigned)(b)))
#define fx_add(a, b) ((FX)((a) + (b)))
#else
typedef __fixed FX;
typedef long __fixed LFX;
#define lfx_add(a, b) ((a) + (b))
#define fx_add(a, b) ((a) + (b))
#endif

LFX la, lr;
FX fa, fb, fr;

static void put_lfx(LFX *p) { put_hex((unsigned)*(int *)p); }
static void put_fx(FX *p) { put_hex((unsigned short)*(short *)p); }

LFX vtwice(volatile LFX x)
{
    x = lfx_add(x, x);
    return x;
}

FX vadd(volatile FX a, volatile FX b)
{
    a = fx_add(a, b);
    b = fx_add(b, b);
    return fx_add(a, b);
}

FX copy_of(FX *p) { return *p; }

void addressed(LFX x, FX y, FX z)
{
    LFX *px = &x;
    FX *py = &y;
    *py = fx_add(*py, z);
    lr = lfx_add(*px, *px);
    fr = copy_of(&y);
}

int main(void)
{
    *(int *)&la = 0x12345;
    *(short *)&fa = 0x1234;
    *(short *)&fb = 0x0101;
    lr = vtwice(la);
    put_lfx(&lr);
    fr = vadd(fa, fb);
    put_fx(&fr);
    addressed(la, fa, fb);
    put_lfx(&lr);
    put_fx(&fr);
    return 0;
}
