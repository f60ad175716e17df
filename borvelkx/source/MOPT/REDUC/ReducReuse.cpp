/*
 * The reuse of a temporary as the new variable of a product k * i.
 *
 * Code motion in an inner loop leaves t = i * 8 in the inner loop's
 * preheader; reducing the product with a new variable m would leave t = m
 * there, a copy per outer iteration and one register more.  When t can stand
 * for the product at every point of the loop, t is the new variable: t = i0
 * * 8 before the loop, t = t + 8 after each update of i, and the assignment
 * (t = t once rewritten) goes.
 */
#include "MOPT/REDUC/reduc_reuse.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduction.h"
#include "MOPT/mopt_utility.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

/* Whether the block lies in the loop being reduced or in a loop inside it. */
bool within_loop(const BBlock* b)
{
    for (const Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr; l; l = l->ParentLoop)
        if (l == ReducCurrentLoop) return true;
    return false;
}

bool is_inner_preheader(const BBlock* b)
{
    for (const Loop* c = ReducCurrentLoop->FirstChildLoop; c; c = c->NextLoop)
        if (c->LoopPreheader == b) return true;
    return false;
}

/* The assignment t = e of an OPT_TEMP whose whole value is e. */
ILNode* temp_assignment(ILNode* e)
{
    ILNode* p = IL_ParentThroughLinks(e);
    if (!p || IL_Kind(p) != IL_ASSIGN || IL_Op(p, 2) != e) return nullptr;
    ILNode* dest = IL_Op(p, 1);
    if (!dest || IL_Kind(dest) != IL_OPT_TEMP || !RP(dest) || !RP(dest)->Object || RP_Type(RP(dest)) != TRUE_REF
        || RP_Kind(RP(dest)) != REF_DEFINE)
        return nullptr;
    return p;
}

/* Whether t, assigned by dest in the loop, can carry v's product there. */
bool can_carry(Object* t, ILNode* dest, const InductionVar* v, const ILNode* e)
{
    const TypePair type = IL_GetNodeType(e);
    if (t->AnalysisLevel != FULL_DEPENDENCE || Obj_Is(t, OF_IsInvalid) || Obj_Is(t, OF_HasAlias)
        || Obj_Is(t, OF_IsGlobalObject) || !Hopt_IsAliasFreeInLoop(t, ReducCurrentLoop))
        return false;
    if (Attr_CodeOfType(t->Type) != Attr_CodeOfType(type) || NodeAttrCode(dest) != Attr_CodeOfType(type)
        || ((t->Type.TypeCode ^ type.TypeCode) & TYPECODE_IS_POINTER))
        return false;
    if (!Is_Unique_Def_Of_Object_In_Loop(dest, ReducCurrentLoop)) return false;
    for (const EdgeListNode* x = ReducCurrentLoop->ExitEdgeList; x; x = x->next)
        if (Is_Object_Live_At_BBlock_Entry(x->first, t)) return false;
    /* every read in the loop sees the assignment, v unchanged since */
    for (const RefBlock* rb = t->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (RB_Is(rb, RBF_RefPointIsOmitted) || RB_Kind(rb) == DUMMY_ONLY) return false;
        if (!within_loop(rb->BBlock)) continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (r == dest) continue;
            if (RP_Type(RP(r)) != TRUE_REF || RP_Kind(RP(r)) != REF_USE) return false;
            ILNode* def = nullptr;
            if (!Get_Flow_Dep_Chain(r, &def) || def != dest || Def_Exists_Between_Nodes(v->Object_, dest, r))
                return false;
        }
    }
    return true;
}

} // namespace

Object* ReducReusableTemp(const InductionVar* v, const BasePoint* head, ILNode** assign)
{
    *assign = nullptr;
    if (head->Kind != BP_LINEAR) return nullptr;
    for (const BasePoint* m = head; m; m = m->Members) {
        /* the product of v itself: a copy's product (x * 12 with x = v
         * somewhere in the loop) need not equal v's where t is assigned */
        if (!is_inner_preheader(m->Block) || !m->Use || !RP(m->Use) || RP(m->Use)->Object != v->Object_) continue;
        ILNode* a = temp_assignment(m->Expression);
        if (!a) continue;
        ILNode* dest = IL_Op(a, 1);
        Object* t = RP(dest)->Object;
        if (t == v->Object_ || !can_carry(t, dest, v, m->Expression)) continue;
        *assign = a;
        return t;
    }
    return nullptr;
}

void ReducDeleteReusedAssign(Object* t, ILNode* assign)
{
    ILNode* dest = IL_Op(assign, 1);
    ILNode* value = IL_Op(assign, 2);
    if (!value || (IL_Kind(value) != IL_OPT_TEMP && IL_Kind(value) != IL_OPT_ID) || RP(value)->Object != t) return;
    /* the reads it reached */
    enum { MAX_READS = 64 };
    ILNode* reads[MAX_READS];
    int32_t count = 0;
    for (const Dependence* d = RP(dest)->DependenceList; d && count < MAX_READS; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE && d->OppositeSide) reads[count++] = d->OppositeSide;
    Delete_Dependences_Of_Tree(assign);
    BBlock_DeleteStmt(assign, 1);
    /* t's definitions now: the one at the end of the preheader and its
     * updates in the loop */
    for (const RefBlock* rb = t->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->BBlock != ReducCurrentLoop->LoopPreheader && !within_loop(rb->BBlock)) continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (RP_IsDef(RP(r)))
                for (int32_t i = 0; i < count; ++i) Add_Dependence(r, reads[i], FLOW_DEPENDENCE);
    }
}
