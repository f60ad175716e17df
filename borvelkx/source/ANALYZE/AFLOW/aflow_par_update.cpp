/*
 * Fresh dependence vectors of one array for the parallelizer.  A vector of
 * the whole nest can be unbounded at an inner loop only because it spans
 * iterations of the outer loops; one iteration of those is what a parallel
 * inner loop runs, and the test started at the inner loop sees just that.
 */
#include "ANALYZE/AFLOW/aflow_par_update.h"

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"

DEP_Vector_Set* Update_DEP_Vector_Set_Of_Loop_For_Parallelize(Object* object, Loop* loop)
{
    if (!object || !loop)
        return nullptr;
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li || !LI_Is(li, LI_SNF_Vectors_Created)) {
        DEP_Vector_Set* set = Create_DEP_Vector_Set();
        Add_DEP_Vector_To_Set(New_Unbounded_DEP_Vector(1, loop), set);
        return set;
    }
    const DEP_Test_Context saved = AFLOW_Context;
    /* the parallelizer's purpose: every kind, and references the loop
     * optimizer left out stay out, as in the nest's own vectors */
    AFLOW_Context.HOPT_Mode = 1;
    AFLOW_Context.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    DEP_Vector_Set* set = Update_DEP_Vector_Set_Of_Loop(loop, object->RefBlocks);
    AFLOW_Context = saved;
    if (set && !set->First) {
        Free_DEP_Vector_Set(set);
        return nullptr;
    }
    return set;
}
