/*
 * What a scope's tear-down does with the references of its RefBlocks.  The
 * true references go back to their Objects' dangling lists, ready for the
 * next scope or the next level, and keep nothing of the scope (its
 * dependences, its statement records).  The alias references are freed: the
 * next set-up makes them again from the alias lists.  Of the dummy
 * references of calls, a middle-level scope frees those the next set-up makes
 * again (a compiler temporary's dummy that its true reference's aliases
 * already stand for, a global's dummy that no interprocedural summary
 * keeps); a low-level scope frees every one its RefBlocks hold but the
 * calls' own anchors, which stay in the IL.  The dummies that the phases
 * after a call's set-up hang on its anchor stay with it: the later phases
 * read them.
 */
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

bool Dflow_Is_Dummy_Ref_To_Remove(const ILNode* ref)
{
    const RefPoint* r = RP(ref);
    if (RP_Type(r) != DUMMY_REF)
        DFLOW_ERROR("ダミー参照テーブルでない");
    const Object* o = r->Object;
    if (RP_Kind(r) != REF_USE || o->CompilerGenNo == -1 || (o->LocationFlags & OLF_IsExternal) || !r->TrueRefPoint)
        return false;
    /* an implicit alias of the temporary that the true reference's own
     * alias chain reaches already */
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next) {
        if (!(e->AliasFlags2 & ALIAS_IMPLICIT))
            continue;
        for (const ILNode* a = RP(r->TrueRefPoint)->AliasChain; a; a = RP(a)->AliasChain)
            if (RP(a)->Object == e->Object)
                return true;
    }
    return false;
}

bool Dflow_Is_Kept_Dummy_Ref(const ILNode* ref)
{
    if (Dflow_Is_Dummy_Ref_To_Remove(ref))
        DFLOW_ERROR("暗黙の参照でないことは検査済みのはず");
    const RefPoint* r = RP(ref);
    if (RP_Is(r, RF_IsDummyForArg))
        return true;
    return r->Object->IP_Object && r->TrueRefPoint && RP(r->TrueRefPoint)->CG_CallSite;
}

namespace {

/* Whether a middle-level tear-down frees the reference. */
bool freed_at_middle_level(const ILNode* n)
{
    const RefPoint* r = RP(n);
    if (RP_Type(r) == ALIAS_REF)
        return true;
    if (RP_Type(r) != DUMMY_REF)
        return false;
    /* the call's own anchor is the side-effect Object's and stays */
    if (r->Object == Dflow_SideEffectObject())
        return false;
    const bool sync = Is_Dummy_Ref_Of_Parallel_Sync(n);
    if (!sync && Dflow_Is_Dummy_Ref_To_Remove(n))
        return true;
    return !sync && (!opt_ip_dflow_exec || !Dflow_Is_Kept_Dummy_Ref(n)) && Obj_Is(r->Object, OF_IsGlobalObject) &&
           !RP_Is(r, RF_IsDummyForArg);
}

/* Every alias and dummy reference but a call's anchor, the true reference
 * of its chain, which stays in the IL. */
bool freed_at_low_level(const ILNode* n)
{
    const RefPoint* r = RP(n);
    return RP_Type(r) == ALIAS_REF || (RP_Type(r) == DUMMY_REF && r->TrueRefPoint);
}

} // namespace

void Dflow_Release_Scope_References(const std::vector<Object*>& objects, bool mil)
{
    std::vector<ILNode*> freed, released, to_leaves;
    /* dflow,convert_to_noopt_node_when_scope_terminate: what a low-level
     * scope keeps becomes plain leaves, not dangling references */
    const bool leaves = !mil && opt_dflow_convert_to_noopt_node_when_scope_terminate;
    for (Object* o : objects) {
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (ILNode* n = rb->FirstRefPoint; n;) {
                ILNode* next = RP(n)->NextRef;
                RefPoint* r = RP(n);
                r->NextRef = r->PrevRef = nullptr;
                r->RefBlock = nullptr;
                r->StmtInfo = nullptr;
                const bool free_it = mil ? freed_at_middle_level(n) : freed_at_low_level(n);
                if (leaves && !free_it) {
                    to_leaves.push_back(n);
                    n = next;
                    continue;
                }
                Add_Dangling_RefPoint(n);
                if (free_it)
                    freed.push_back(n);
                else if (!r->TrueRefPoint)
                    released.push_back(n);
                n = next;
            }
        o->RefBlocks = nullptr;
        o->MaxRefBlockNo = -1;
    }
    Dflow_ClearDependenceLists();
    /* each leaves its chain and its dangling list as it goes */
    for (ILNode* n : freed)
        IL_FreeNode(n);
    for (ILNode* n : to_leaves) {
        RP(n)->Object->LocationFlags |= OLF_TurnedBackToLeaf;
        Dflow_Convert_To_Noopt_Node(n);
    }
    if (mil)
        return;
    /* the scope's RefBlocks go with its section: no reference may still
     * name one */
    for (const Object* o : objects)
        for (const ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef)
            if (RP(n)->RefBlock)
                DFLOW_ERROR("参照ブロックから外れていない");
    if (!opt_dflow_test)
        return;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        for (const ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef)
            if (RP(n)->DependenceList)
                DFLOW_ERROR("依存チェインの消し忘れ");
    /* the chains of the scope's true references went with their RefBlocks
     * (a call's anchor keeps the dummies made after the set-up, which the
     * later phases read) */
    for (const ILNode* t : released)
        for (const ILNode* a = RP(t)->AliasChain; a; a = RP(a)->AliasChain)
            if (freed_at_low_level(a) && RP(t)->Object != Dflow_SideEffectObject())
                DFLOW_ERROR("参照テーブルの消し忘れ");
}
