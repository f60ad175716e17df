/*
 * What the data-flow analysis and the middle-level optimizer tell the array
 * analysis about single references: a copied or replacing reference gets
 * its own copy of the subscript information, a reference moved inside its
 * element shifts its position, and Objects whose references inherited
 * subscript vectors get their dependence edges made again.
 */
#include <cstdio>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"

namespace {
// Objects without a subscript vector are passed over, so a reanalysis flag on one of them stays
// set.
void set_all_reanalysed(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (Obj_Is(o, OF_HasSNFVector))
            o->ObjectFlags &= ~OF_NeedsAflowReanalysis;
}
} // namespace

void ReAnalyze_AFLOW_For_Objects_Inherited_SNF_Vector(void)
{
    /* a scope too large for the middle-level optimizer's edges at its
     * set-up gets none here either */
    if (!opt_aflow_execute || !current_scope || !current_scope->RootLoop ||
        CflowIsInnerMostLoop(current_scope->RootLoop) ||
        current_scope->NumOfRefs >= opt_aflow_array_dependence_analysis_for_mopt_maxrefs)
        return;
    // The rebuild covers the whole nest, so one Object that has a vector and waits for reanalysis
    // is enough, and the scan stops there.
    bool wanted = false;
    for (Object* o = Dflow_FirstObject(); o && !wanted; o = o->Next)
        wanted = Obj_Is(o, OF_HasSNFVector) && Obj_Is(o, OF_NeedsAflowReanalysis);
    if (!wanted)
        return;
    if (Aflow_Dump_On())
        std::fputs("\n*** ReAnalyze_AFLOW_For_Objects_Inherited_SNF_Vector ***\n", AFLOW_Dump_Stream);
    Loop* root = current_scope->RootLoop;
    // The old edges go before the walk makes new ones, so that no pair keeps a stale edge beside
    // its new one. The flags are cleared last; a second call then ends at the scan above until
    // another vector is inherited.
    Delete_All_Array_DEP_Info_In_Loop(root);
    Walk_Loops_Up_To_Height(root, Create_All_Array_DEP_Info_In_Loop_For_MOPT, Aflow_LoopDepthForMopt());
    set_all_reanalysed();
}

// The analyzed mark is carried over only when mode is nonzero and the source has it; otherwise it
// is cleared on the target.
void Copy_SNF_Info_Of_Node(const ILNode* from, ILNode* to, int mode)
{
    if (!from || !to || !RP(from) || !RP(to))
        return;
    RefPoint* t = RP(to);
    const RefPoint* f = RP(from);
    t->RefFlagWord = mode && RP_Is(f, RF_IsAnalyzedByAflow) ? (t->RefFlagWord | RF_IsAnalyzedByAflow)
                                                             : (t->RefFlagWord & ~RF_IsAnalyzedByAflow);
    auto* v = static_cast<SNF_Vector*>(f->SNF_Vector);
    // Null and the unknown marker are passed on as they are. A real vector is duplicated while
    // SNF_Vector_Mem exists; without it both references point to the same vector.
    t->SNF_Vector = v && v != SNF_Vector_Unknown && SNF_Vector_Mem ? Copy_SNF_Vector(v) : v;
}

// Unlike Copy_SNF_Info_Of_Node, a null vector leaves the new reference untouched, and a vector
// that cannot be duplicated becomes unknown instead of shared. The Object is flagged, which is
// what makes the later rebuild do its work.
void Inherit_SNF_Vector_Of_Node(const ILNode* old_reference, ILNode* new_reference)
{
    if (!old_reference || !new_reference || !RP(old_reference) || !RP(new_reference))
        return;
    auto* v = static_cast<SNF_Vector*>(RP(old_reference)->SNF_Vector);
    if (!v)
        return;
    RefPoint* n = RP(new_reference);
    n->RefFlagWord &= ~RF_IsAnalyzedByAflow;
    n->SNF_Vector = v != SNF_Vector_Unknown && SNF_Vector_Mem ? Copy_SNF_Vector(v) : SNF_Vector_Unknown;
    if (n->Object)
        n->Object->ObjectFlags |= OF_HasSNFVector | OF_NeedsAflowReanalysis;
}

// The result is 0 on every returning path; the effect is on the vector's boundary fields.
int Adjust_SNF_Vector_Offset(ILNode* reference, int shift, int offset, int size)
{
    if (!reference)
        LogicalError("ANALYZE/AFLOW/aflow_node_hooks", __LINE__, 1, "refpoint = NULL !!", nullptr);
    if (!RP(reference))
        return 0;
    auto* v = static_cast<SNF_Vector*>(RP(reference)->SNF_Vector);
    if (!v || v == SNF_Vector_Unknown || !v->Boundary_Is_Set)
        return 0;
    if (shift) {
        // With unit 8 and offset 6, a move by 4 gives (6 + 4) % 8 = 2. A zero unit is left alone,
        // as it cannot divide.
        if (v->Boundary_Unit)
            v->Boundary_Offset = (int8_t)((v->Boundary_Offset + offset) % v->Boundary_Unit);
    } else {
        // Without a shift the position is restated: the reference starts at offset 0 of a unit of
        // the given size.
        v->Boundary_Offset = 0;
        v->Boundary_Unit = (int8_t)size;
    }
    return 0;
}

int HasArrayDependenceMark(const ILNode* reference)
{
    return reference && RP(reference) && RP_Is(RP(reference), RF_IsAnalyzedByAflow);
}
