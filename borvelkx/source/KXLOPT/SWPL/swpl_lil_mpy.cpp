/*
 * Plans for multiplying by a constant with shifts, additions and
 * subtractions: a depth-first branch-and-bound search in which the multiply
 * step is tried first at every level, so a bound of at most 10 exists after
 * the first descent.  Equal costs go to the plan found later.
 */
#include "KXLOPT/SWPL/swpl_lil.h"

#include "KXLOPT/SWPL/MODULO/swpl_mem.h"

namespace {

const char* const kPathLabel = "MpyPathImplementation";

int32_t bestCost = 0;
MpyPath* bestPlan = nullptr;

MpyPath* newStep(MpyPath* parent, int32_t kind, int32_t value)
{
    auto* p = static_cast<MpyPath*>(SwplMem_Alloc(sizeof(MpyPath), kPathLabel));
    p->parent = parent;
    p->kind = kind;
    p->depth = parent ? parent->depth + 1 : 0;
    p->value = value;
    return p;
}

int32_t depthOf(const MpyPath* p) { return p ? p->depth : -1; }

/* Frees the steps of the old plan that the new one does not share. */
void dropUnshared(MpyPath* old, MpyPath* kept)
{
    while (old && depthOf(old) > depthOf(kept)) {
        MpyPath* up = old->parent;
        SwplMem_Free(old, kPathLabel);
        old = up;
    }
    while (kept && depthOf(kept) > depthOf(old)) kept = kept->parent;
    while (old != kept) {
        MpyPath* up = old->parent;
        SwplMem_Free(old, kPathLabel);
        old = up;
        kept = kept->parent;
    }
}

int32_t trailingZeros(int32_t n)
{
    int32_t s = 0;
    for (uint32_t u = static_cast<uint32_t>(n); u && !(u & 1u); u >>= 1) ++s;
    return s;
}

MpyPath* search(int32_t n, int32_t cost, MpyPath* parent)
{
    if (bestCost > 0 && bestCost < cost) return nullptr;
    if (n == 1) {
        MpyPath* old = bestPlan;
        bestPlan = parent;
        bestCost = cost;
        dropUnshared(old, parent);
        return parent;
    }
    MpyPath* last = nullptr;
    auto tryChild = [&](int32_t kind, int32_t value, int32_t childCost, int32_t rest) {
        MpyPath* child = newStep(parent, kind, value);
        MpyPath* found = search(rest, childCost, child);
        if (!found) SwplMem_Free(child, kPathLabel);
        else last = found;
        return found;
    };
    tryChild(5, n, cost + (n >= -32768 && n <= 32767 ? 5 : 10), 1);
    tryChild(0, 0, cost + 1, n - 1);
    tryChild(1, 0, cost + 1, n + 1);
    tryChild(2, 0, cost + 1, -n);
    tryChild(4, 0, cost + 1, 1 - n);
    if (n > 1 && n % 2 == 0) {
        const int32_t s = trailingZeros(n);
        if (MpyPath* found = tryChild(3, s, cost + 1, n >> s)) return found;
    }
    return last;
}

} // namespace

MpyPath* SwplLil_FindMpyPath(int32_t n)
{
    bestCost = 0;
    bestPlan = nullptr;
    search(n, 0, nullptr);
    return bestPlan;
}

void SwplLil_FreeMpyPath(MpyPath* last)
{
    while (last) {
        MpyPath* up = last->parent;
        SwplMem_Free(last, kPathLabel);
        last = up;
    }
}

void SwplLil_SplitPowerOfTwo(int32_t n, int32_t* shift, int32_t* odd)
{
    int32_t s = 0;
    while (n > 1 && n % 2 == 0) {
        n /= 2;
        ++s;
    }
    *shift = s;
    *odd = n;
}

int32_t SwplLil_Lcm(int32_t a, int32_t b)
{
    int32_t x = a > b ? a : b;
    int32_t y = a > b ? b : a;
    int32_t f = 1;
    while (y >= 2) {
        int32_t d = 2;
        while (y % d) ++d;
        y /= d;
        if (x % d == 0) x /= d;
        f *= d;
    }
    return f * x;
}
