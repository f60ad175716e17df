/*
 * The subscript vectors as the middle-level and low-level readers take
 * them: the typed records of the analysis behind untyped handles, with one
 * marker for every "examined but not known" sentinel.
 */
#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"

void* Get_SNF_Vector_Of_Ref(const ILNode* reference)
{
    if (!reference || !RP(reference))
        return nullptr;
    void* v = RP(reference)->SNF_Vector;
    return v == SNF_Vector_Unknown ? SNF_UNKNOWN : v;
}

int Ref_Has_SNF_Vector(const ILNode* reference)
{
    const void* v = Get_SNF_Vector_Of_Ref(reference);
    return v && v != SNF_UNKNOWN;
}

int32_t SNF_Vector_Dimension(const void* vector)
{
    return SNF_Vector_Dimension(static_cast<const SNF_Vector*>(vector == SNF_UNKNOWN ? nullptr : vector));
}

void* SNF_Vector_Element(const void* vector, int32_t dimension)
{
    ENF* e = SNF_Vector_Element(static_cast<const SNF_Vector*>(vector == SNF_UNKNOWN ? nullptr : vector), dimension);
    return e == ENF_Unknown ? SNF_UNKNOWN : e;
}

namespace {
/* A level of a loop described by a normalised index stands for that index,
 * not for the loop's control variable: no expression of the program says it. */
bool uses_normalized_loop(const ENF* e)
{
    const ENF_Linear_Part* p = e->Linear_Part;
    if (!p || p == ENF_Linear_Part_Unknown)
        return false;
    for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k) {
        const Loop_Info_Of_AFLOW* li = p->Entry[k].Loop ? Loop_Info_Of(p->Entry[k].Loop) : nullptr;
        if (p->Entry[k].Coefficient != 0 && li && LI_Is(li, LI_Will_Be_Normalized))
            return true;
    }
    return false;
}
} // namespace

ILNode* Make_Node_Of_Form(const void* form)
{
    if (!form || form == SNF_UNKNOWN)
        return nullptr;
    const ENF* e = static_cast<const ENF*>(form);
    if (uses_normalized_loop(e))
        return nullptr;
    return Make_Node_Of_ENF(e);
}

int ENF_Constant_Difference(const void* a, const void* b, int32_t depth, int64_t* difference)
{
    if (!a || !b || a == SNF_UNKNOWN || b == SNF_UNKNOWN)
        return 0;
    int32_t d = 0;
    if (!ENF_Constant_Difference(static_cast<const ENF*>(a), static_cast<const ENF*>(b), depth, &d))
        return 0;
    if (difference)
        *difference = d;
    return 1;
}
