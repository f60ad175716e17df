/* DSP leaves whose code the LIL generation options change: a __fixed
 * constant stored into a member, a long __accum constant that a temporary
 * of its type takes (optimized only: without optimization the allocation
 * refuses an 8-byte value across blocks), and __fixed variables summed. */
struct rec {
    __fixed f;
} rec;
void store(void) { rec.f = 0.5r; }
#ifndef NO_PICK
long __accum pick(int k, long __accum x)
{
    long __accum r;
    r = k ? 1.5A : x;
    return r;
}
#endif
__fixed sum(__fixed a, __fixed b)
{
    __fixed s = a + b;
    return s + a;
}
