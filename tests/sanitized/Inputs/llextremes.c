/* A switch on a long long with the cases LLONG_MAX and LLONG_MIN: their
 * distance is 2^64 - 1, which the lowering counts without overflow. */
int f(long long x)
{
    switch (x) {
    case 9223372036854775807LL: return 1;
    case (-9223372036854775807LL - 1): return 2;
    case 0: return 3;
    }
    return 0;
}
