/*
 * Outermost parallelization by unimodular transformation.
 */
#include "Parallelize/par_outermost.h"

#include <cstdlib>
#include <numeric>
#include <utility>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_transform.h"
#include "Parallelize/par_vars.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_unimodular.h"

namespace {

// Turns a nest whose outer loop carries a dependence into one whose outer loop carries none.
// Par_Outermost walks the chain of first children and saves the record of each level's control
// variable, then tries levels 2 to n as partner of the outer loop. The first partner for which
// Par_CommonDirection finds an agreed direction decides the outcome. Par_BuildOutermostMatrix
// composes u and its inverse v from elementary steps, Unimodular_Transformation rewrites the
// loops, and the saved records are then moved to the new control variables.
constexpr const char* kSource = "Parallelize/outermost";
constexpr int32_t NOPARALLEL = 1;

bool has_noparallel_directive(const Loop* loop)
{
    return loop->ParallelDirective_ && loop->ParallelDirective_->ParallelDirectiveType == NOPARALLEL;
}

/* U := E x U and V := V x E^-1; the elementary matrix goes. */
void apply(IntMatrix* e, IntMatrix* u, IntMatrix* v)
{
    // The inverse has to be taken while e still exists. This function owns e and frees it, so
    // callers pass a freshly made matrix and must not use it again.
    IntMatrix* inverse = Hopt_InverseElementaryMatrix(e);
    Hopt_ApplyElementaryRows(u, e);
    Hopt_ApplyElementaryColumns(v, inverse);
    Hopt_FreeMatrix(inverse);
    Hopt_FreeMatrix(e);
}

// Signs are kept: (2, -4) becomes (1, -2) and (0, 3) becomes (0, 1). For (0, 0) the divisor is 0
// and nothing is divided.
void reduce(int32_t* a, int32_t* b)
{
    const int32_t g = std::gcd(std::abs(*a), std::abs(*b));
    if (g > 1) {
        *a /= g;
        *b /= g;
    }
}

} // namespace

bool Par_CommonDirection(const Loop* outer, const Loop* inner, int32_t* a, int32_t* b)
{
    // While ra and rb are both 0 no direction has been met; *a and *b are written on success
    // alone.
    int32_t ra = 0, rb = 0;
    for (const ParVarInfo* v = Par_LoopInfo(outer)->variables; v; v = v->next) {
        const auto* o = static_cast<const Object*>(v->object);
        if (!o || o->Kind != OBJ_ARRAY) {
            if (v->var_type == SERIAL)
                return false;
            continue;
        }
        for (const ParVectorCell* c = static_cast<const ParVectorCell*>(v->dep_set); c; c = c->next) {
            const DEP_Vector* vec = c->vector;
            if (!vec)
                continue;
            int32_t da = 0, db = 0;
            bool seen = false;
            for (int32_t k = 1; k <= vec->Dimension; ++k) {
                int32_t low = 0, high = 0;
                Get_DEP_Vector_Element(vec, k, &low, &high);
                const Loop* at = vec->Element[k - 1].Loop;
                if (at == outer) {
                    if (low != high)
                        return false;
                    da = low;
                    seen = true;
                } else if (at == inner) {
                    if (low != high)
                        return false;
                    db = low;
                    break;
                } else if (!seen && low > 0) {
                    // A positive distance at a level listed before the outer loop means that level
                    // carries the dependence: da and db stay 0 and the vector sets no direction.
                    break;
                }
            }
            if (da == 0 && db == 0)
                continue;
            // Reducing first lets (1, 2) and (2, 4) agree as (1, 2), while (1, 2) and (1, 1) end
            // in false.
            reduce(&da, &db);
            if (ra == 0 && rb == 0) {
                ra = da;
                rb = db;
            } else if (ra != da || rb != db) {
                return false;
            }
        }
    }
    *a = ra;
    *b = rb;
    return true;
}

void Par_BuildOutermostMatrix(int32_t a, int32_t b, IntMatrix* u, IntMatrix* v)
{
    const int32_t n = u->Rows;
    if (b < 0) {
        apply(Hopt_ReversalMatrix(n, 2), u, v);
        b = -b;
    }
    // Euclid's algorithm, ending because b % a is smaller than a. For (2, 3): skew by -1 gives (2,
    // 1), interchange (1, 2), skew by -2 (1, 0), interchange (0, 1). It needs a >= 0, which
    // Par_Outermost checks beforehand.
    while (a != 0) {
        if (b < a) {
            apply(Hopt_InterchangeMatrix(n, 1, 2), u, v);
            std::swap(a, b);
        } else {
            const int32_t q = b / a;
            apply(Hopt_SkewMatrix(n, 2, 1, -q), u, v);
            b %= a;
        }
    }
}

int Par_Outermost(Loop* L)
{
    if (!opt_par_outermost || !L)
        return 0;
    IntraParLoopInfo* r = Par_LoopInfo(L);
    if ((r->flags & (IntraParLoopInfo::no_parallel | IntraParLoopInfo::no_effective)) || has_noparallel_directive(L) ||
        !Hopt_IsDoFormLoop(L) || !Hopt_CheckLoopControlVarUse(L))
        return 0;
    Loop* chain[PAR_OUTERMOST_MAX_NEST + 1] = {};
    ParVarInfo* saved[PAR_OUTERMOST_MAX_NEST + 1] = {};
    int32_t n = 0;
    chain[n] = L;
    // Looked up in L's table for inner levels too, and before the loops are rewritten. The result
    // may be null.
    saved[n++] = Par_FindVarInfo(Hopt_GetLoopControlVar(L), L);
    for (Loop* m = L->FirstChildLoop; m; m = m->FirstChildLoop) {
        // One unfit loop anywhere down the chain gives up the whole nest, not just the levels
        // below it.
        if (!Par_IsPerfectDoChild(m) || (Par_LoopInfo(m)->flags & IntraParLoopInfo::no_parallel) ||
            has_noparallel_directive(m) || !Hopt_CheckLoopControlVarUse(m))
            return 0;
        if (n == PAR_OUTERMOST_MAX_NEST)
            return 0;
        chain[n] = m;
        saved[n++] = Par_FindVarInfo(Hopt_GetLoopControlVar(m), L);
    }
    for (int32_t level = 2; level <= n; ++level) {
        int32_t a = 0, b = 0;
        if (!Par_CommonDirection(L, chain[level - 1], &a, &b))
            continue;
        // Also ends the search for (0, 0): no dependence then has a distance at these two levels.
        if (a < 1)
            return 0;
        IntMatrix* u = Hopt_NewIdentityMatrix(n);
        IntMatrix* v = Hopt_NewIdentityMatrix(n);
        // The matrix builder works on levels 1 and 2, so a deeper partner is first brought to
        // level 2.
        if (level > 2)
            apply(Hopt_InterchangeMatrix(n, 2, level), u, v);
        Par_BuildOutermostMatrix(a, b, u, v);
        Loop* result = nullptr;
        const int done = Unimodular_Transformation(L, &result, u, v);
        Hopt_FreeMatrix(u);
        Hopt_FreeMatrix(v);
        if (!done)
            return 0;
        int32_t k = 0;
        for (Loop* l = L; l && k < n; l = l->FirstChildLoop, ++k) {
            Object* control = Hopt_GetLoopControlVar(l);
            if (!control)
                LogicalError(kSource, __LINE__, 1, "新しいループ制御変数がない", nullptr);
            // The record of the old level k now describes the control variable found at depth k.
            if (saved[k])
                Par_ChangeVarObject(saved[k], L, control);
        }
        r = Par_LoopInfo(L);
        r->flags |= IntraParLoopInfo::is_parallelizable | IntraParLoopInfo::is_applied_unimodular;
        return 1;
    }
    return 0;
}
