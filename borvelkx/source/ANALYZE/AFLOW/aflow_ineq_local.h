/*
 * What the files of the inequality regions share: the internal error of the
 * region calculator, the comparison and copy of a variable, the pieces of a
 * region list.  Not for other components: their interface is
 * aflow_ineq_region.h.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_INEQ_LOCAL_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_INEQ_LOCAL_H

#include <cstdlib>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "BackMain/logical_error.h"

namespace aflow_ineq {

inline const char* const kSource = "ANALYZE/AFLOW/region_analysis2";

[[noreturn]] inline void fail(int line, const char* text)
{
    LogicalError(kSource, line, 1, text, nullptr);
    std::abort();
}

inline Region_Variable* copy_variable(const Region_Variable* v)
{
    Region_Variable* c = New_Variable();
    *c = *v;
    return c;
}

inline bool same_variable(const Region_Variable* a, const Region_Variable* b)
{
    if (a->Kind != b->Kind)
        return false;
    switch (a->Kind) {
    case RV_LOOP:
    case RV_LOOP_STEP:
    case RV_ALPHA:
    case RV_DIMENSION: return a->Value == b->Value;
    case RV_INVARIANT: {
        if (a->Value == b->Value)
            return true;
        const auto* x = reinterpret_cast<const Invariant_Term*>(a->Value);
        const auto* y = reinterpret_cast<const Invariant_Term*>(b->Value);
        return x && y && x->Tree && x->Tree == y->Tree;
    }
    case RV_OBJECT: return a->Value == b->Value && a->Extra == b->Extra;
    default: fail(__LINE__, "変数情報がおかしい");
    }
}

inline std::vector<const ArrayRegion*> pieces_of(const ArrayRegion* list)
{
    std::vector<const ArrayRegion*> v;
    if (!AR_Is_Sentinel(list))
        for (const ArrayRegion* p = list; p; p = p->Next)
            v.push_back(p);
    return v;
}

inline bool is_stride_variable(const Region_Variable* v) { return v->Kind == RV_ALPHA || v->Kind == RV_LOOP_STEP; }

} // namespace aflow_ineq

#endif
