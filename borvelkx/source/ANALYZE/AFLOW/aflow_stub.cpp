/*
 * Stand-ins of the array dependence entry points until the dependence test
 * is built: no dependence information is kept, so the queries answer "no
 * information" and the requests build nothing.
 */
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"

void ReAnalyze_AFLOW_For_Objects_Inherited_SNF_Vector(void) {}

/* The subscript vector is the one piece of array information a reference
 * carries here; a split part shares its source's. */
void Copy_SNF_Info_Of_Node(const ILNode* from, ILNode* to, int mode)
{
    (void)mode;
    if (from && to && RP(from) && RP(to))
        RP(to)->SNF_Vector = RP(from)->SNF_Vector;
}

void Inherit_SNF_Vector_Of_Node(const ILNode* old_reference, ILNode* new_reference)
{
    Copy_SNF_Info_Of_Node(old_reference, new_reference, 0);
}

/* Without array information there is no position to move. */
int Adjust_SNF_Vector_Offset(ILNode* reference, int shift, int offset, int size)
{
    (void)shift;
    (void)offset;
    (void)size;
    if (!reference)
        LogicalError("ANALYZE/AFLOW/aflow_stub", __LINE__, 1, "参照ノードがNULL", nullptr);
    return 0;
}

int HasAflowDependenceEdges(const Loop*) { return 0; }
int HasArrayDependenceMark(const ILNode* reference)
{
    return reference && RP(reference) && RP_Is(RP(reference), RF_AflowMark);
}
int Loop_Has_Array_DEP_Info(const Loop*) { return 0; }

int Array_Dependence_Test(const ILNode* a, const ILNode* b, int64_t* distance)
{
    if (a && b && RP(a) && RP(b) && RP(a)->Object != RP(b)->Object)
        LogicalError("ANALYZE/AFLOW/aflow_stub", __LINE__, 1, "異なるObjectの参照の依存テスト", nullptr);
    if (distance)
        *distance = 0;
    return 0;
}

void Create_All_Array_DEP_Info_In_Loop_For_MOPT(Loop*) {}
void Create_All_Array_DEP_Info_In_Loop_For_LOPT(Loop*) {}
void Delete_All_Array_DEP_Info_In_Loop(Loop*) {}
