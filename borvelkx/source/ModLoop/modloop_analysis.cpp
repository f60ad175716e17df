/*
 * The modulo analysis of loops and array references.
 */
#include "ModLoop/modloop_analysis.h"

#include <algorithm>

int32_t ModLoop_CreateModel(Loop* /*loop*/, Loop** model)
{
    /* no periodic model is built: the caller keeps every dependence */
    if (model)
        *model = nullptr;
    return 0;
}

void ModLoop_DeleteModel(Loop* /*model*/) {}

bool Hopt_ComputeBoundaryInfo(const ILNode* /*reference*/, int8_t* unit, int8_t* offset)
{
    *unit = 0;
    *offset = 0;
    return false;
}

namespace {
/* The next factor of s (s > 1): 2, then the odd numbers from 3. */
int32_t next_factor(int32_t s)
{
    if (s % 2 == 0)
        return 2;
    for (int32_t p = 3; p <= s / p; p += 2)
        if (s % p == 0)
            return p;
    return s;
}
} // namespace

int32_t Hopt_Gcd(int32_t a, int32_t b)
{
    int32_t s = std::min(a, b), g = std::max(a, b);
    int32_t result = 1;
    if (s < 2)
        return 1;
    while (s > 1) {
        const int32_t p = next_factor(s);
        s /= p;
        if (g % p == 0) {
            g /= p;
            result *= p;
        }
    }
    return result;
}

int32_t Hopt_Lcm(int32_t a, int32_t b)
{
    int32_t s = std::min(a, b), g = std::max(a, b);
    if (s < 2)
        return g;
    int64_t result = 1;
    while (s > 1) {
        const int32_t p = next_factor(s);
        s /= p;
        result *= p;
        if (g % p == 0)
            g /= p;
    }
    return (int32_t)(result * g);
}
