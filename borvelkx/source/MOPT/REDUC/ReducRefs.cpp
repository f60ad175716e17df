/*
 * New references of the induction-variable reduction with their flow
 * dependences.
 */
#include "MOPT/REDUC/reduc_refs.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduction.h"

// Builds new reads and definitions of an object at the borders of ReducCurrentLoop and ties them
// into the flow dependences. The two use builders look at what reaches the end of the preheader,
// while MakeExitDefinition copies the edges that leave the loop from the updates of a variable.
// ReducAliasedRefs, when set, collects the uses built for aliased objects; while it is null
// nothing is collected.
RefPointList* ReducAliasedRefs;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ReducRefs", line, 1, text, nullptr); }

void mark_outside_def(ILNode* use, Object* object)
{
    if (Outside_Def_Reaches_BBlock_Exit(ReducCurrentLoop->LoopPreheader, object))
        RP(use)->RefFlagWord |= RF_HasDependenceFromOutside;
}

void add_from_reaching_defs(ILNode* use, RefPointList* defs)
{
    // A null list and cells without a reference node are both accepted and add no edge.
    for (RefPointListCell* c = defs ? defs->First : nullptr; c; c = c->NextCell)
        if (c->RefNode) Add_Dependence(c->RefNode, use, FLOW_DEPENDENCE);
}

// Null for a block without loop data, which then compares unequal to the current loop.
const Loop* loop_of(const BBlock* b) { return b && b->Ext ? b->Ext->BelongingLoop : nullptr; }

} // namespace

void AddDepsFromInductionDefs(InductionVar* v, ILNode* reference)
{
    if (v->Initial && v->Initial->Use) Add_Dependence(v->Initial->Use, reference, FLOW_DEPENDENCE);
    for (const BasePoint* u = v->Updates; u; u = u->Next) Add_Dependence(u->Use, reference, FLOW_DEPENDENCE);
}

ILNode* MakeUseAtPreheaderExit(Object* object)
{
    ILNode* use = Make_Ref_Node_Of_Object_With_Alias(object, REF_USE);
    mark_outside_def(use, object);
    if (IL_Kind(use) != IL_OPT_ID && IL_Kind(use) != IL_OPT_TEMP) fail(__LINE__, "ObjectがOPT_Id, OPT_Temp以外");
    RefPointList* defs = ReachingDefs_At_BBlock_Exit(ReducCurrentLoop->LoopPreheader, object);
    // The outside flag is already set here, so a use that no definition reaches still records a
    // value coming from outside; it is not entered in ReducAliasedRefs.
    if (!defs) return use;
    add_from_reaching_defs(use, defs);
    if (Obj_Is(object, OF_HasAlias) && ReducAliasedRefs) Add_To_RefPoint_List(use, ReducAliasedRefs);
    return use;
}

ILNode* MakeInitialValueUse(InductionVar* v)
{
    Object* object = v->Object_;
    ILNode* use = Make_Ref_Node_Of_Object(object, REF_USE);
    mark_outside_def(use, object);
    // A known initial definition is the sole source; the reaching definitions are searched only
    // without one.
    if (v->Initial && v->Initial->Use)
        Add_Dependence(v->Initial->Use, use, FLOW_DEPENDENCE);
    else
        add_from_reaching_defs(use, ReachingDefs_At_BBlock_Exit(ReducCurrentLoop->LoopPreheader, object));
    return use;
}

ILNode* MakeExitDefinition(InductionVar* v)
{
    ILNode* def = Make_Ref_Node_Of_Object(v->Object_, REF_DEFINE);
    for (const BasePoint* u = v->Updates; u; u = u->Next) {
        ILNode* target = IL_Op(u->Expression, 1);
        // The edges are read from the target of each update, which therefore has to be a real
        // reference.
        if (Dflow_IsSideEffectRef(target)) fail(__LINE__, "ダミー変数には依存はない");
        if (RP_Is(RP(target), RF_HasDependenceToOutside)) RP(def)->RefFlagWord |= RF_HasDependenceToOutside;
        for (const Dependence* d = RP(target)->DependenceList; d; d = d->Next) {
            ILNode* partner = d->OppositeSide;
            if (!partner) continue;
            const RefBlock* rb = RP(partner)->RefBlock;
            if (!rb) fail(__LINE__, "ref_blockが空");
            if (loop_of(rb->BBlock) != ReducCurrentLoop) Add_Dependence(def, partner, FLOW_DEPENDENCE);
        }
    }
    return def;
}
