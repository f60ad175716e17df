/*
 * The questions the optimizers ask of the data flow of the current scope:
 * which definitions reach a block, whether a definition from outside the scope
 * does, whether an Object is live at a block's entry or exit, whether it is
 * defined or used between two nodes, and whether a loop defines or uses it.
 */
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

namespace {

/* Definitions exposed at a RefBlock's exit, appended in statement order. */
void exposed_defs(const RefBlock* rb, RefPointList* list)
{
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        rb = rb->RefBlockOfDummy;
    if (!rb || RB_Is(rb, RBF_RefPointIsOmitted))
        DFLOW_ERROR("参照テーブルが省略されている");
    std::vector<ILNode*> defs;
    for (ILNode* n = rb->LastRefPoint; n; n = RP(n)->PrevRef) {
        const RefPoint* r = RP(n);
        if (!RP_IsDef(r))
            continue;
        if (RP_Type(r) == TRUE_REF && RP_Kind(r) == REF_DEFINE && !RP_Is(r, RF_IsKillingDef))
            DFLOW_ERROR("確定定義なのにキルでない");
        defs.push_back(n);
        if (RP_Is(r, RF_IsKillingDef))
            break;
    }
    /* the list takes new cells at its front: add the last definition first */
    for (ILNode* n : defs)
        Add_To_RefPoint_List(n, list);
}

RefPointList* concat_front(RefPointList* front, RefPointList* back)
{
    if (!front)
        return back;
    if (!back)
        return front;
    /* Concat puts its first list behind its second */
    return Concat_RefPoint_List(&back, &front);
}

bool block_in_loop(const BBlock* b, const Loop* l)
{
    for (const Loop* x = b->Ext ? b->Ext->BelongingLoop : nullptr; x; x = x->ParentLoop)
        if (x == l)
            return true;
    return false;
}

bool live_at(const BBlockListNode* cells, const BBlock* b, const Object* o)
{
    for (const BBlockListNode* c = cells; c; c = c->next)
        if (c->block == b && c->LiveSet && (uint32_t)o->ObjectNo < BitSet_Size(c->LiveSet) &&
            BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo))
            return true;
    return false;
}

} // namespace

RefPointList* ReachingDefs_At_BBlock_Entry(BBlock* b, Object* o)
{
    if (!b || !o)
        DFLOW_ERROR("NULL pointer");
    if (opt_dflow_dump > 1 && Dflow_DumpFile) {
        std::fputs("\nReachingDefs_At_BBlock_Entry(", Dflow_DumpFile);
        std::fprintf(Dflow_DumpFile, "%s, %s)\n", Dflow_BBlockName(b), Dflow_ObjectName(o));
    }
    if (!Obj_Ref(o, ORF_HasDef))
        return nullptr;
    RefBlock* r = Get_RefBlock_In_BBlock(b, o);
    RefBlock* made = nullptr;
    if (!r) {
        r = made = Make_Dummy_RefBlock(o, b);
        o->RefFlags &= ~ORF_ReachingDefsAreValid;
    }
    Analyze_ReachingDefs_For_An_Object(o);
    RefPointList* list = nullptr;
    if (r->ReachingDefs) {
        Alloc_RefPoint_List(&list);
        /* collect in chain order; the list's front insertion reverses, so gather first */
        std::vector<const RefBlock*> reaching;
        for (RefBlock* x = o->RefBlocks; x; x = x->NextRefBlockOfObject)
            if (x->RefNo >= 0 && (uint32_t)x->RefNo < BitSet_Size(r->ReachingDefs) &&
                BitSet_Contains(r->ReachingDefs, (uint32_t)x->RefNo))
                reaching.push_back(x);
        for (auto it = reaching.rbegin(); it != reaching.rend(); ++it)
            exposed_defs(*it, list);
    }
    if (made) {
        Delete_RefBlock(made);
        o->RefFlags &= ~ORF_ReachingDefsAreValid;
    }
    return list;
}

RefPointList* ReachingDefs_At_BBlock_Exit(BBlock* b, Object* o)
{
    if (!b || !o)
        DFLOW_ERROR("NULL pointer");
    if (!Obj_Ref(o, ORF_HasDef))
        return nullptr;
    RefBlock* r = Get_RefBlock_In_BBlock(b, o);
    if (!r)
        return ReachingDefs_At_BBlock_Entry(b, o);
    RefPointList* own = nullptr;
    if (RB_Is(r, RBF_DefAtExit) || RB_Is(r, RBF_RefPointIsOmitted)) {
        Alloc_RefPoint_List(&own);
        exposed_defs(r, own);
    }
    if (RB_Is(r, RBF_KillOtherRefs))
        return own;
    if (r->ReachingDefs && r->RefNo >= 0 && (uint32_t)r->RefNo < BitSet_Size(r->ReachingDefs) &&
        BitSet_Contains(r->ReachingDefs, (uint32_t)r->RefNo)) {
        if (own)
            Free_RefPoint_List(&own);
        return ReachingDefs_At_BBlock_Entry(b, o);
    }
    return concat_front(own, ReachingDefs_At_BBlock_Entry(b, o));
}

int Outside_Def_Reaches_BBlock_Exit(BBlock* b, Object* o)
{
    const RefBlock* r = Get_RefBlock_In_BBlock(b, o);
    if (r && RB_Is(r, RBF_KillOtherRefs))
        return 0;
    return Outside_Def_Reaches_BBlock_Entry(b, o);
}

int Outside_Def_Reaches_BBlock_Entry(BBlock* b, Object* o)
{
    const Scope* s = current_scope;
    if (b->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY) {
        for (const BBlockListNode* c = s->EntryList; c; c = c->next) {
            if (!c->LiveSet || (uint32_t)o->ObjectNo >= BitSet_Size(c->LiveSet))
                return 0;
            if (c->block == b && BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo))
                return 1;
        }
    }
    CflowUpdateScope(1);
    const int32_t n = s->NumOfBBlocks;
    std::vector<char> reached((size_t)n + 1, 0), passed((size_t)n + 1, 0), killed((size_t)n + 1, 0);
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (RB_Is(rb, RBF_KillOtherRefs) && rb->BBlock->Ext->BelongingScope == s)
            killed[(size_t)rb->BBlock->Ext->DFN_No] = 1;
    for (const BBlockListNode* c = s->EntryList; c; c = c->next)
        if (live_at(c, c->block, o) && c->block->Ext->DFN_No > 0)
            reached[(size_t)c->block->Ext->DFN_No] = 1;
    const size_t target = (size_t)b->Ext->DFN_No;
    for (bool changed = true; changed && !reached[target];) {
        changed = false;
        for (BBlock* x = s->DFN_FirstBB; x && !reached[target]; x = x->Ext->DFN_Next) {
            const size_t i = (size_t)x->Ext->DFN_No;
            if (!reached[i] && !(x->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY))
                for (BBlockEdge* e = x->HeadPredList; e; e = e->Next)
                    if (e->BBlock_->Ext && e->BBlock_->Ext->BelongingScope == s &&
                        passed[(size_t)e->BBlock_->Ext->DFN_No])
                        reached[i] = 1;
            if (reached[i] && !killed[i] && !passed[i]) {
                passed[i] = 1;
                changed = true;
            }
        }
    }
    return reached[target];
}

int Is_Object_Live_At_BBlock_Exit(BBlock* b, Object* o)
{
    if (!b || !o)
        DFLOW_ERROR("NULL pointer");
    if (o->AnalysisLevel == PARTIAL_DEPENDENCE || Is_Elimination_Prohibited_Object(o))
        return 1;
    if (o->AnalysisLevel == UNOPTIMIZABLE)
        return 1;
    return Search_Live_Object_At_BBlock_Exit(b, o);
}

int Is_Object_Live_At_BBlock_Entry(BBlock* b, Object* o)
{
    if (!b || !o)
        DFLOW_ERROR("NULL pointer");
    if (o->AnalysisLevel == PARTIAL_DEPENDENCE || Is_Elimination_Prohibited_Object(o) ||
        o->AnalysisLevel == UNOPTIMIZABLE)
        return 1;
    if (b->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY)
        for (const BBlockListNode* c = current_scope->EntryList; c; c = c->next)
            if (c->block == b)
                return live_at(c, b, o) ? 1 : 0;
    const RefBlock* r = Get_RefBlock_In_BBlock(b, o);
    if (r && RB_Is(r, RBF_UseAtEntry))
        return 1;
    if (r && RB_Is(r, RBF_KillOtherRefs))
        return 0;
    return Search_Live_Object_At_BBlock_Exit(b, o);
}

namespace {

int between_nodes(Object* o, ILNode* a, ILNode* b, bool defs)
{
    if (!o || !a || !b)
        DFLOW_ERROR("NULL pointer");
    BBlock* pa = IL_GetBBlockOfNode(a);
    BBlock* pb = IL_GetBBlockOfNode(b);
    if (!pa || !pb)
        DFLOW_ERROR("ILに接続されていないらしい");
    const ILNode* ha = IL_GetStmtHead(a);
    const ILNode* hb = IL_GetStmtHead(b);
    const int32_t sa = IL_WordPtr<StmtNumber>(ha, IL_WORD_STMT_ORDER)->Order;
    const int32_t sb = IL_WordPtr<StmtNumber>(hb, IL_WORD_STMT_ORDER)->Order;
    auto hit = [defs](const RefPoint* r) { return defs ? RP_IsDef(r) : RP_IsUse(r); };
    if (pa == pb) {
        if (sb < sa)
            return 1;
        const RefBlock* rb = Get_RefBlock_In_BBlock(pa, o);
        if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
            rb = rb->RefBlockOfDummy;
        if (!rb)
            return 0;
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            const int32_t s = RP_StmtNo(n);
            if (s <= sa)
                continue;
            if (s >= sb)
                break;
            if (hit(RP(n)))
                return 1;
        }
        return 0;
    }
    /* different blocks: after A in its block, before B in its block, or in a
     * block on a path between them */
    for (const RefBlock* rb : {Get_RefBlock_In_BBlock(pa, o), Get_RefBlock_In_BBlock(pb, o)}) {
        if (!rb)
            continue;
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            const int32_t s = RP_StmtNo(n);
            if ((rb->BBlock == pa && s > sa) || (rb->BBlock == pb && s < sb))
                if (hit(RP(n)))
                    return 1;
        }
    }
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (rb->BBlock != pa && rb->BBlock != pb && (defs ? RB_Is(rb, RBF_DefAtExit) : RB_Is(rb, RBF_HasUse)))
            return 1;
    return 0;
}

int in_loop(Object* o, Loop* l, bool (*test)(const RefBlock*))
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (block_in_loop(rb->BBlock, l) && test(rb))
            return 1;
    return 0;
}

} // namespace

int Def_Exists_Between_Nodes(Object* o, ILNode* a, ILNode* b) { return between_nodes(o, a, b, true); }
int Use_Exists_Between_Nodes(Object* o, ILNode* a, ILNode* b) { return between_nodes(o, a, b, false); }

int Is_Object_Defined_In_Loop(Object* o, Loop* l)
{
    return in_loop(o, l, [](const RefBlock* rb) { return RB_Is(rb, RBF_DefAtExit); });
}

int Is_Object_Used_In_Loop(Object* o, Loop* l)
{
    return in_loop(o, l, [](const RefBlock* rb) { return RB_Is(rb, RBF_UseAtEntry); });
}

int Is_Object_Truly_Defined_In_Loop(Object* o, Loop* l)
{
    return in_loop(o, l, [](const RefBlock* rb) {
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
            if (RP_IsDef(RP(n)) && (RP_Type(RP(n)) == TRUE_REF || RP_Type(RP(n)) == PARTIAL_REF))
                return true;
        return false;
    });
}

int Is_Unique_Def_Of_Object_In_Loop(ILNode* def, Loop* l)
{
    const Object* o = RP(def)->Object;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (block_in_loop(rb->BBlock, l))
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                if (n != def && RP_IsDef(RP(n)))
                    return 0;
    return 1;
}
