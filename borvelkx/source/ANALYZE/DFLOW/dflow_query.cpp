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
        uint32_t bit = 0;
        for (RefBlock* x = o->RefBlocks; x; x = x->NextRefBlockOfObject)
            if (RB_IsDefinition(x)) {
                if (bit < BitSet_Size(r->ReachingDefs) && BitSet_Contains(r->ReachingDefs, bit))
                    reaching.push_back(x);
                ++bit;
            }
        for (auto it = reaching.rbegin(); it != reaching.rend(); ++it)
            exposed_defs(*it, list);
    }
    if (made) {
        Delete_RefBlock(made);
        o->RefFlags &= ~ORF_ReachingDefsAreValid;
    }
    return list;
}

namespace {

/* A definition of the block that reaches its own entry round a loop. */
bool reaches_itself(const RefBlock* r)
{
    if (!r->ReachingDefs || !RB_IsDefinition(r))
        return false;
    uint32_t bit = 0;
    for (const RefBlock* x = r->Object->RefBlocks; x && x != r; x = x->NextRefBlockOfObject)
        bit += RB_IsDefinition(x) ? 1 : 0;
    return bit < BitSet_Size(r->ReachingDefs) && BitSet_Contains(r->ReachingDefs, bit);
}

} // namespace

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
    if (reaches_itself(r)) {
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

/* --- single chains ------------------------------------------------------------ */
namespace {

void check_chain_object(const ILNode* n)
{
    const Object* o = RP(n)->Object;
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE)
        DFLOW_ERROR("フロー依存チェインが張られていない変数");
    if (Obj_Is(o, OF_IsInvalid))
        DFLOW_ERROR("データフロー情報の再解析が必要");
}

/* The one certain dependence of the kind, or false when there are more or an
 * uncertain one. */
bool single_certain(const ILNode* n, int32_t kind, ILNode** other)
{
    *other = nullptr;
    for (const Dependence* d = RP(n)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != kind)
            continue;
        if (!(d->DependFlagWord & DF_IsCertain) || *other) {
            *other = nullptr;
            return false;
        }
        *other = d->OppositeSide;
    }
    return true;
}

} // namespace

int Get_Flow_Dep_Chain(ILNode* use, ILNode** def)
{
    check_chain_object(use);
    *def = nullptr;
    const RefPoint* r = RP(use);
    if (RP_Is(r, RF_HasDependenceFromOutside) || RP_Is(r, RF_PartOfDependenceIsOmitted))
        return 0;
    if (!single_certain(use, REVERSE_FLOW_DEPENDENCE, def))
        return 0;
    return Dflow_RegisterAllocationPhase ? *def != nullptr : 1;
}

int Get_Flow_Dep_Chain_Rev(ILNode* def, ILNode** use)
{
    check_chain_object(def);
    *use = nullptr;
    const RefPoint* r = RP(def);
    if (RP_Is(r, RF_HasDependenceToOutside) || RP_Is(r, RF_PartOfDependenceIsOmitted))
        return 0;
    return single_certain(def, FLOW_DEPENDENCE, use) && *use != nullptr;
}

/* --- alias references between nodes ------------------------------------------------ */
namespace {

/* An Object without RefBlocks: an access of an Object it may touch lies in
 * between, or, for a global one, a definition of the side-effect Object. */
bool touched_access_between(Object* o, ILNode* a, ILNode* c, bool side_effects)
{
    for (int pass = 0; pass < 2; ++pass)
        for (const AliasEntry* e = pass == 0 ? Dflow_AnyListOf(o) : o->AliasObjects; e; e = e->Next)
            if (e->Object->RefBlocks &&
                (Def_Exists_Between_Nodes(e->Object, a, c) || Use_Exists_Between_Nodes(e->Object, a, c)))
                return true;
    if (side_effects && Obj_Is(o, OF_IsGlobalObject) && Dflow_SideEffectObject() &&
        Dflow_SideEffectObject()->RefBlocks)
        return Def_Exists_Between_Nodes(Dflow_SideEffectObject(), a, c) != 0;
    return false;
}

int32_t attr_code_of_node(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }

const RefBlock* refblock_between(Object* o, ILNode* a, ILNode* c, bool omitted_allowed)
{
    BBlock* b = IL_GetBBlockOfNode(a);
    if (!b || b != IL_GetBBlockOfNode(c))
        DFLOW_ERROR("同一基本ブロックにない");
    const RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
    if (rb && RB_Is(rb, RBF_RefPointIsOmitted)) {
        if (!omitted_allowed)
            DFLOW_ERROR("参照テーブルが省略されている");
        rb = rb->RefBlockOfDummy;
    }
    return rb;
}

} // namespace

int Alias_Access_Between_Nodes(Object* o, ILNode* a, ILNode* c)
{
    if (!o || !a || !c)
        DFLOW_ERROR("NULL pointer");
    if (!o->RefBlocks)
        return touched_access_between(o, a, c, true);
    if (!Obj_Is(o, OF_HasAlias) && !Obj_Ref(o, ORF_HasDummyRef))
        return 0;
    const RefBlock* rb = refblock_between(o, a, c, true);
    if (!rb)
        return 0;
    const int32_t sa = Get_StmtNo_Of_Node(a), sc = Get_StmtNo_Of_Node(c);
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const int32_t s = RP_StmtNo(r);
        if (s < sa)
            continue;
        if (s > sc)
            break;
        const RefPoint* p = RP(r);
        if (RP_Type(p) == DUMMY_REF)
            return 1;
        if (RP_Type(p) == ALIAS_REF) {
            if (RP_Is(p, RF_IsMayAlias))
                return 1;
            if (p->TrueRefPoint && attr_code_of_node(r) != attr_code_of_node(p->TrueRefPoint))
                return 1;
        }
    }
    return 0;
}

int Alias_Ref_Between_Nodes(Object* o, ILNode* a, ILNode* c)
{
    if (!o || !a || !c)
        DFLOW_ERROR("NULL pointer");
    if (!o->RefBlocks)
        return touched_access_between(o, a, c, false);
    const RefBlock* rb = refblock_between(o, a, c, false);
    if (!rb)
        return 0;
    const int32_t sa = Get_StmtNo_Of_Node(a), sc = Get_StmtNo_Of_Node(c);
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const int32_t s = RP_StmtNo(r);
        if (s >= sa && s <= sc && RP_Type(RP(r)) == ALIAS_REF)
            return 1;
    }
    return 0;
}

int Alias_Ref_In_BBlock(Object* o, BBlock* b)
{
    if (!o || !b)
        DFLOW_ERROR("NULL pointer");
    if (!o->RefBlocks) {
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
            if (Get_RefBlock_In_BBlock(b, e->Object))
                return 1;
        return 0;
    }
    const RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
    if (!rb)
        return 0;
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        DFLOW_ERROR("参照テーブルが省略されている");
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
        if (RP_Type(RP(r)) == ALIAS_REF)
            return 1;
    return 0;
}
