/*
 * Dummy references at parallel barriers.  No access to shared storage may be
 * moved across a barrier (the MIL BARRIER statement, the LIL SET_BARRIER and
 * WAIT_BARRIER nodes), so the barrier is given a DEFINE_AND_USE of every
 * variable whose value may be visible there: every definition before it then
 * flows into the barrier and every use after it depends on it.  The barrier's
 * operand 1 is a dummy reference of the side-effect Object; the references of
 * the variables hang in its alias chain.
 *
 * The full rule gives a reference to every variable with a definition that
 * reaches the barrier or leaves its block; the reduced rule leaves out the
 * function's own locals and variables whose reaching definitions an earlier
 * barrier already covers.
 */
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

namespace {

struct BarrierWork {
    ILNode* barrier;
    std::vector<ILNode*> made; /* dummies to connect once the block's RefBlocks are settled */
};

void dummy_at_barrier(BarrierWork& w, Object* o, int32_t kind)
{
    o->RefFlags |= ORF_HasDummyRef;
    ILNode* first = IL_Op(w.barrier, 1);
    ILNode* d = Make_Ref_Node_Of_Object(o, kind);
    RefPoint* r = RP(d);
    RP_SetType(r, DUMMY_REF);
    r->RefFlagWord |= RF_IsAttachedRef;
    r->TrueRefPoint = first;
    r->AliasChain = RP(first)->AliasChain;
    if (r->AliasChain)
        RP(r->AliasChain)->PrevAlias = d;
    RP(first)->AliasChain = d;
    r->PrevAlias = first;
    RP(first)->RefFlagWord |= RF_HasAlias;
    w.made.push_back(d);
}

/* Some definition of the Object reaches the block: the bits are its own. */
bool reaching_def_bits(const Object* o, const RefBlock* rb)
{
    return rb->ReachingDefs && o->FirstRefBlockNo >= 0 && !BitSet_IsEmpty(rb->ReachingDefs);
}

/* Steps shared by both rules: every defined Object gets a RefBlock in the
 * barrier's block so that the reaching definitions are known there, and the
 * barrier gets its side-effect reference. */
void prepare(BarrierWork& w, BBlock* b)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && Obj_Ref(o, ORF_HasDef) && !Get_RefBlock_In_BBlock(b, o)) {
            Make_Dummy_RefBlock(o, b);
            o->RefFlags &= ~ORF_ReachingDefsAreValid;
        }
    Analyze_ReachingDefs_For_All_Objects();
    if (!IL_Op(w.barrier, 1)) {
        ILNode* first = Make_Ref_Node_Of_Object(Dflow_SideEffectObject(), REF_DEFINE_AND_USE);
        RP_SetType(RP(first), DUMMY_REF);
        RP(first)->RefFlagWord |= RF_IsAttachedRef;
        IL_SetOp(w.barrier, 1, first);
        IL_SetParent(first, w.barrier);
    }
}

void drop_dummy_refblock(RefBlock* rb)
{
    if (rb && RB_Kind(rb) == DUMMY_REFBLOCK) {
        Object* o = rb->Object;
        Delete_RefBlock(rb);
        o->RefFlags &= ~ORF_ReachingDefsAreValid;
    }
}

/* Connects what was made: the side-effect reference and its chain. */
void finish(BarrierWork& w)
{
    if (!Dflow_IsActive || !IL_GetBBlockOfNode(w.barrier))
        return;
    Register_RefPoints_Of_Tree(IL_Op(w.barrier, 1));
    for (ILNode* d : w.made) {
        if (!RP(d)->RefBlock)
            Register_RefPoints_Of_Tree(d);
        RP(d)->Object->RefFlags &= ~ORF_ReachingDefsAreValid;
    }
}

bool is_in_barrier(const ILNode* def)
{
    const ILNode* n = RP(def)->TrueRefPoint ? RP(def)->TrueRefPoint : def;
    for (const ILNode* p = Dflow_ParentAboveLinks(n); p; p = Dflow_ParentAboveLinks(p))
        if (IL_Kind(p) == IL_BARRIER)
            return true;
    return false;
}

const ILNode* def_node(const ILNode* def) { return RP(def)->TrueRefPoint ? RP(def)->TrueRefPoint : def; }

/* M is covered by the barrier definition D when D follows it in its block,
 * or D's block post-dominates M's. */
bool covered(const ILNode* m, const ILNode* d)
{
    if (!d)
        return false;
    const BBlock* mb = IL_GetBBlockOfNode(def_node(m));
    const BBlock* db = IL_GetBBlockOfNode(def_node(d));
    if (mb == db)
        return CflowIsStmtBefore(def_node(m), def_node(d)) != 0;
    return mb && db && CflowIsPostDominator(db, mb) != 0;
}

bool qualifies_for_reduced_rule(const ILNode* x)
{
    const int32_t kind = (int32_t)((IL_Header(x) >> 10) & 7);
    switch (IL_Kind(x)) {
    case IL_BARRIER: return true;
    case IL_SET_BARRIER: return kind == 2;
    case IL_WAIT_BARRIER: return kind == 2 || kind == 3;
    default: return false;
    }
}

bool skipped_by_reduced_rule(const Object* o)
{
    if (o->Kind == OBJ_TEMPORARY || o->Kind == OBJ_DUMMY || o->Kind == OBJ_REGISTER)
        return true;
    if (!o->Symbol)
        return false;
    if (Sym_Class(o->Symbol) == CLASS_REGISTER)
        return true;
    return Sym_Class(o->Symbol) == CLASS_AUTO && current_function && o->Symbol->FuncNo == current_function->FuncNo;
}

int32_t scope_count(void)
{
    int32_t n = 0;
    for (const Scope* s = current_function ? current_function->FirstScope : nullptr; s; s = s->NextScope)
        ++n;
    return n;
}

/* The local rule: a use at the barrier, or a DEFINE_AND_USE when the block
 * defines the Object before the barrier. */
void local_rule(BarrierWork& w, Object* o, BBlock* b)
{
    RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
    int32_t kind = REF_USE;
    if (rb && RB_Kind(rb) != DUMMY_REFBLOCK) {
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            DFLOW_ERROR("参照テーブルが省略されている");
        const ILNode* first = rb->FirstRefPoint;
        if (first && RP_IsDef(RP(first)) && CflowIsStmtBefore(def_node(first), w.barrier))
            kind = REF_DEFINE_AND_USE;
    }
    dummy_at_barrier(w, o, kind);
    drop_dummy_refblock(rb);
}

void reduced_rule_for(BarrierWork& w, Object* o, BBlock* b, bool several_scopes)
{
    const bool many_scopes = several_scopes && Outside_Def_Reaches_BBlock_Entry(b, o);
    if (o->FirstRefBlockNo >= 0 || many_scopes) {
        RefPointList* defs = ReachingDefs_At_BBlock_Entry(b, o);
        const ILNode* d = nullptr;
        for (RefPointListCell* c = defs ? defs->First : nullptr; c && !d; c = c->NextCell)
            if (is_in_barrier(c->RefNode))
                d = c->RefNode;
        bool made = false;
        for (RefPointListCell* c = defs ? defs->First : nullptr; c && !made; c = c->NextCell)
            if (!is_in_barrier(c->RefNode) && !covered(c->RefNode, d)) {
                dummy_at_barrier(w, o, REF_DEFINE_AND_USE);
                made = true;
            }
        if (defs)
            Free_RefPoint_List(&defs);
        if (many_scopes) {
            bool dominated = d != nullptr;
            for (const BBlockListNode* e = current_scope->EntryList; e && dominated; e = e->next)
                dominated = CflowIsPostDominator(IL_GetBBlockOfNode(def_node(d)), e->block) != 0;
            if (!dominated) {
                dummy_at_barrier(w, o, REF_DEFINE_AND_USE);
                drop_dummy_refblock(Get_RefBlock_In_BBlock(b, o));
                return;
            }
        }
        if (made) {
            drop_dummy_refblock(Get_RefBlock_In_BBlock(b, o));
            return;
        }
    }
    local_rule(w, o, b);
}

} // namespace

void Make_Reduced_Dummy_Refs_Of_Barrier(ILNode* x)
{
    BBlock* b = IL_GetBBlockOfNode(x);
    if (!b)
        DFLOW_ERROR("引数がNULL");
    BarrierWork w{x, {}};
    prepare(w, b);
    const bool several_scopes = scope_count() >= 2;
    std::vector<Object*> objects;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (!skipped_by_reduced_rule(o) && o != Dflow_SideEffectObject())
            objects.push_back(o);
    for (Object* o : objects)
        reduced_rule_for(w, o, b, several_scopes);
    /* the Objects the rule passed over lose the RefBlocks made for them */
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY)
            drop_dummy_refblock(Get_RefBlock_In_BBlock(b, o));
    finish(w);
}

void Make_Dummy_Refs_Of_Barrier(ILNode* x)
{
    if (opt_dflow_reduce_dummy_ref_for_barrier && qualifies_for_reduced_rule(x)) {
        Make_Reduced_Dummy_Refs_Of_Barrier(x);
        return;
    }
    BBlock* b = IL_GetBBlockOfNode(x);
    if (!b)
        DFLOW_ERROR("引数がNULL");
    BarrierWork w{x, {}};
    prepare(w, b);
    std::vector<Object*> objects;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && Obj_Ref(o, ORF_HasDef) && o->FirstRefBlockNo >= 0)
            objects.push_back(o);
    for (Object* o : objects) {
        RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
        if (!rb)
            continue;
        if (reaching_def_bits(o, rb)) {
            dummy_at_barrier(w, o, REF_DEFINE_AND_USE);
        } else {
            if (RB_Is(rb, RBF_DefAtExit))
                dummy_at_barrier(w, o, REF_DEFINE_AND_USE);
            if (RB_Is(rb, RBF_HasDependenceFromOutside))
                dummy_at_barrier(w, o, REF_DEFINE_AND_USE);
        }
        drop_dummy_refblock(rb);
    }
    /* Objects whose RefBlocks had no number keep no dummy RefBlock either */
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY)
            drop_dummy_refblock(Get_RefBlock_In_BBlock(b, o));
    finish(w);
}
