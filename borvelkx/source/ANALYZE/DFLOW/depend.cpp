/*
 * Dependences between references.  A dependence is always a pair of records:
 * the forward kind on the earlier reference pointing at the later one, and the
 * reverse kind on the later one pointing back, each naming the other as its
 * reverse.  The side-effect Object never has dependences; a reference that
 * would need one towards it is marked as having an incomplete list instead.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

#include <algorithm>
#include <vector>

namespace {

/* The records that got a first dependence since the last clearing: the only
 * ones whose lists can point into the scope's memory, so that a scope's end
 * clears them without walking every reference of the function. */
std::vector<RefPoint*> dependence_holders;
size_t holders_compacted = 0;

/* A list emptied and made again is noted again: the records whose lists are
 * empty now leave, and each one stays once, whenever the notes have doubled,
 * so they stay as many as the records with lists. */
void note_holder(RefPoint* r)
{
    dependence_holders.push_back(r);
    if (dependence_holders.size() < 1024 || dependence_holders.size() < 2 * holders_compacted)
        return;
    std::erase_if(dependence_holders, [](const RefPoint* h) { return !h->DependenceList; });
    std::sort(dependence_holders.begin(), dependence_holders.end());
    dependence_holders.erase(std::unique(dependence_holders.begin(), dependence_holders.end()),
                             dependence_holders.end());
    holders_compacted = dependence_holders.size();
}

void check_ends(ILNode* a, ILNode* b)
{
    if (!a || !b)
        DFLOW_ERROR("引数がNULL");
    if (Dflow_IsSideEffectRef(a))
        DFLOW_ERROR("ダミー変数には依存はない");
}

Dependence* find(ILNode* a, ILNode* b, int32_t kind)
{
    for (Dependence* d = RP(a)->DependenceList; d; d = d->Next)
        if (d->OppositeSide == b && Dep_Kind(d) == kind)
            return d;
    return nullptr;
}

void push(ILNode* holder, Dependence* d)
{
    RefPoint* r = RP(holder);
    const bool first = !r->DependenceList;
    d->Next = r->DependenceList;
    d->Prev = nullptr;
    if (r->DependenceList)
        r->DependenceList->Prev = d;
    r->DependenceList = d;
    /* noted once the list holds d: a compaction keeps only records with lists */
    if (first)
        note_holder(r);
}

} // namespace

void Dflow_ClearDependenceLists(void)
{
    for (RefPoint* r : dependence_holders)
        r->DependenceList = nullptr;
    dependence_holders.clear();
    holders_compacted = 0;
}

void Dflow_ForgetDependenceHolders(void)
{
    dependence_holders.clear();
    holders_compacted = 0;
}

Dependence* Add_Dependence(ILNode* a, ILNode* b, int32_t kind)
{
    if (!a || !b)
        DFLOW_ERROR("引数がNULL");
    if (opt_dflow_test) {
        if (Dflow_IsSideEffectRef(a) || Dflow_IsSideEffectRef(b))
            DFLOW_ERROR("ダミー変数には依存はない");
        if (find(a, b, kind) || find(b, a, Dep_ReverseKind(kind)))
            DFLOW_ERROR("依存チェインの二重登録");
    }
    if (Dflow_IsSideEffectRef(a))
        DFLOW_ERROR("ダミー変数には依存はない");
    if (Dependence* d = find(a, b, kind))
        return d;
    if (Dflow_IsSideEffectRef(b)) {
        if (!opt_dflow_save_memory)
            DFLOW_ERROR("依存チェインは省略されないはず");
        RP(a)->RefFlagWord |= RF_PartOfDependenceIsOmitted;
        RP(b)->RefFlagWord |= RF_PartOfDependenceIsOmitted;
        return nullptr;
    }
    Dependence* d = Alloc_Dependence(kind);
    Dependence* r = Alloc_Dependence(Dep_ReverseKind(kind));
    d->OppositeSide = b;
    r->OppositeSide = a;
    d->Rvs = r;
    r->Rvs = d;
    push(a, d);
    push(b, r);
    return d;
}

int Dependence_Exists(ILNode* a, ILNode* b, int32_t kind)
{
    check_ends(a, b);
    return find(a, b, kind) ? 1 : 0;
}

void Unlink_Dependence(Dependence* d, ILNode* holder)
{
    RefPoint* r = RP(holder);
    if (d->Prev)
        d->Prev->Next = d->Next;
    else
        r->DependenceList = d->Next;
    if (d->Next)
        d->Next->Prev = d->Prev;
    Free_Dependence(d);
}

void Delete_Dependence(ILNode* a, ILNode* b, int32_t kind)
{
    check_ends(a, b);
    Dependence* d = find(a, b, kind);
    if (!d)
        return;
    Dependence* r = d->Rvs;
    Unlink_Dependence(d, a);
    Unlink_Dependence(r, b);
}

void Delete_Dependences_Of_Node(ILNode* n)
{
    RefPoint* r = RP(n);
    if (!r)
        return;
    for (Dependence* d = r->DependenceList; d; d = d->Next)
        if (d->OppositeSide != n)
            Unlink_Dependence(d->Rvs, d->OppositeSide);
    for (Dependence* d = r->DependenceList; d;) {
        Dependence* next = d->Next;
        Free_Dependence(d);
        d = next;
    }
    r->DependenceList = nullptr;
    r->RefFlagWord &= ~RF_PartOfDependenceIsOmitted;
}

void Delete_Dependences_Of_Object(Object* o)
{
    for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (!RB_Is(rb, RBF_RefPointIsOmitted))
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                Delete_Dependences_Of_Node(n);
    for (ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef)
        if (RP(n)->DependenceList)
            DFLOW_ERROR("ILに継っていないのに依存がある");
}

namespace {
void delete_of_node_visitor(ILNode* n)
{
    if (Dflow_IsRefNode(n) && RP(n))
        Delete_Dependences_Of_Node(n);
}
} // namespace

void Delete_Dependences_Of_Tree(ILNode* tree)
{
    if (tree)
        IL_WalkTreePreOrder(tree, delete_of_node_visitor);
}

namespace {

void copy_records(ILNode* s, ILNode* c)
{
    for (Dependence* d = RP(s)->DependenceList; d; d = d->Next) {
        if (find(c, d->OppositeSide, Dep_Kind(d)))
            continue;
        Dependence* nd = Add_Dependence(c, d->OppositeSide, Dep_Kind(d));
        if (nd && opt_aflow_execute) {
            const uint32_t marks = DF_IsSetByAflow | DF_IsCertain | DF_AflowMark8 | DF_AflowMark9;
            nd->DependFlagWord = (nd->DependFlagWord & ~marks) | (d->DependFlagWord & marks);
            nd->Rvs->DependFlagWord = (nd->Rvs->DependFlagWord & ~marks) | (d->DependFlagWord & marks);
            nd->AflowWord1 = nd->Rvs->AflowWord1 = d->AflowWord1;
            nd->AflowWord2 = nd->Rvs->AflowWord2 = d->AflowWord2;
        }
    }
}

} // namespace

void Copy_Dependences_Of_Node(ILNode* s, ILNode* c)
{
    if (!s || !c)
        DFLOW_ERROR("引数がNULL");
    if (Dflow_IsSideEffectRef(s)) {
        RP(c)->RefFlagWord = (RP(c)->RefFlagWord & ~RF_PartOfDependenceIsOmitted) |
                             (RP(s)->RefFlagWord & RF_PartOfDependenceIsOmitted);
        return;
    }
    if (Dflow_IsSideEffectRef(c)) {
        RP(c)->RefFlagWord |= RF_PartOfDependenceIsOmitted;
        return;
    }
    copy_records(s, c);
    for (ILNode* sa = RP(s)->AliasChain; sa; sa = RP(sa)->AliasChain)
        for (ILNode* ca = RP(c)->AliasChain; ca; ca = RP(ca)->AliasChain)
            if (RP(ca)->Object == RP(sa)->Object) {
                if (Dflow_IsSideEffectRef(ca))
                    DFLOW_ERROR("ダミー変数には依存はない");
                copy_records(sa, ca);
                break;
            }
    RP(c)->RefFlagWord |=
        RP(s)->RefFlagWord & (RF_PartOfDependenceIsOmitted | RF_HasDependenceToOutside | RF_HasDependenceFromOutside);
}
