/* Constants of the fixed-point types assigned to memory and to registers:
 * members and elements of both __fixed types, zero among them (the memory
 * takes the integer that the value is), a __fixed constant converted for a
 * long __fixed element, accumulators in memory, and an
 * __accum chosen by a condition (a temporary of the accumulator type takes
 * the constant); fixed-point locals summed.  The host writes the same bits. */
#include "out.h"

#ifdef __GNUC__
typedef short FX;
typedef int LFX;
typedef int ACC;
typedef long long LACC;
#define K(target, host) (host)
static FX fx_add(FX a, FX b) { return (FX)(a + b); }
static LFX lfx_add(LFX a, LFX b) { return (LFX)((unsigned)a + (unsigned)b); }
#else
typedef __fixed FX;
typedef long __fixed LFX;
typedef __accum ACC;
typedef long __accum LACC;
#define K(target, host) (target)
#define fx_add(a, b) ((a) + (b))
#define lfx_add(a, b) ((a) + (b))
#endif

struct rec {
    FX f;
    LFX g;
    FX z;
    LFX y;
};
struct rec rec;
FX fs[4];
LFX ls[5];
ACC accs[2];
LACC laccs[2];

#include "lwords.h"

static void fill(int i)
{
    rec.f = K(0.5r, 0x4000);
    rec.g = K(0.25R, 0x20000000);
    rec.z = K(0.0r, 0);
    rec.y = K(0.0R, 0);
    fs[i] = K(0.75r, 0x6000);
    ls[i] = K(0.125R, 0x10000000);
    fs[i + 1] = K(0.0r, 0);
    ls[i + 1] = K(0.0R, 0);
    ls[i + 2] = K(0.5r, 0x40000000);
    accs[i] = K(1.5a, 0xC000);
    laccs[i] = K(1.5A, 0xC0000000LL);
}

static ACC pick(int k, ACC x)
{
    ACC r;
    r = k ? K(0.75a, 0x6000) : x;
    return r;
}

static FX sum(FX a, FX b)
{
    FX s = fx_add(a, b);
    FX t = fx_add(s, a);
    return fx_add(t, b);
}

static LFX lsum(LFX a, LFX b)
{
    LFX s = lfx_add(a, b);
    return lfx_add(s, s);
}

int main(void)
{
    int i;
    ACC v;
    FX f;
    LFX l;
    *(short *)&rec.z = 0x1234;
    *(int *)&rec.y = 0x12345678;
    for (i = 0; i < 2; i++) {
        *(short *)&fs[i + 1] = 0x1111;
        *(int *)&ls[i + 1] = 0x22222222;
        fill(i);
    }
    put_hex((unsigned short)*(short *)&rec.f);
    put_hex((unsigned)*(int *)&rec.g);
    put_hex((unsigned short)*(short *)&rec.z);
    put_hex((unsigned)*(int *)&rec.y);
    for (i = 0; i < 4; i++) {
        put_hex((unsigned short)*(short *)&fs[i]);
        put_hex((unsigned)*(int *)&ls[i]);
    }
    put_hex((unsigned)*(int *)&ls[4]);
    for (i = 0; i < 2; i++) {
        put_hex((unsigned)*(int *)&accs[i]);
        put(&laccs[i]);
    }
    *(int *)&v = 0x1234;
    v = pick(1, v);
    put_hex((unsigned)*(int *)&v);
    *(int *)&v = 0x1234;
    v = pick(0, v);
    put_hex((unsigned)*(int *)&v);
    *(short *)&f = 0x0123;
    f = sum(f, rec.f);
    put_hex((unsigned short)*(short *)&f);
    *(int *)&l = 0x01234567;
    l = lsum(l, rec.g);
    put_hex((unsigned)*(int *)&l);
    return 0;
}
