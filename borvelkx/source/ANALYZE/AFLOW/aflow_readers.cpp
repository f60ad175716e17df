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

ILNode* Make_ENF_Of_Node(const void* form)
{
    if (!form || form == SNF_UNKNOWN)
        return nullptr;
    return Make_Node_Of_ENF(static_cast<const ENF*>(form));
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
