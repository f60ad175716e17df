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
/* The list's generation, new at each clearing or forgetting of the list: a
 * record that outlives the list (a MIL reference taken over by the LIL) is
 * noted again. */
uint32_t holders_generation = 1;

void new_holders_generation(void)
{
    dependence_holders.clear();
    holders_compacted = 0;
    if (++holders_generation == 0)
        holders_generation = 1;
}

/* A record is noted once while it is on the list (its mark), however often its
 * list is emptied and made again: a re-analysis makes again the lists of every
 * reference of its Objects.  Whenever the notes have doubled, the records whose
 * lists are empty now leave, so they stay as many as the records with lists.
 * A record made anew in the place of a noted one may be noted twice; each
 * stays once. */
void note_holder(RefPoint* r)
{
    if (r->DependenceHolderMark == holders_generation)
        return;
    r->DependenceHolderMark = holders_generation;
    dependence_holders.push_back(r);
    if (dependence_holders.size() < 1024 || dependence_holders.size() < 2 * holders_compacted)
        return;
    std::erase_if(dependence_holders, [](RefPoint* h) {
        if (h->DependenceList)
            return false;
        h->DependenceHolderMark = 0;
        return true;
    });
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

/* The records of the long lists by their holder, opposite side and kind, so
 * that the search for a dependence (before each new one, to keep lists free
 * of duplicates) does not walk a list that a reference with many
 * dependences makes long.  A list is entered whole when it grows to
 * kIndexFrom records, and each record joining it later is entered too;
 * each record leaves with it, and a list leaves when it is empty.  A list
 * holds at most one record of a side and kind. */
constexpr int32_t kIndexFrom = 12;

class DependenceIndex {
  public:
    Dependence* find(const ILNode* holder, const ILNode* opposite, int32_t kind) const
    {
        if (slots.empty())
            return nullptr;
        for (size_t i = home(holder, opposite, kind);; i = (i + 1) & mask()) {
            Dependence* x = slots[i];
            if (!x)
                return nullptr;
            if (x->OppositeSide == opposite && Dep_Kind(x) == kind && holder_of(x) == holder)
                return x;
        }
    }
    /* d, on the list of holder, is not entered yet */
    void enter(const ILNode* holder, Dependence* d)
    {
        if (2 * (used + 1) > slots.size())
            grow();
        place(home(holder, d->OppositeSide, Dep_Kind(d)), d);
        ++used;
    }
    /* false when d, on the list of holder, is not entered */
    bool remove(const ILNode* holder, const Dependence* d)
    {
        if (slots.empty())
            return false;
        size_t i = home(holder, d->OppositeSide, Dep_Kind(d));
        while (slots[i] != d) {
            if (!slots[i])
                return false;
            i = (i + 1) & mask();
        }
        /* the entries after it that probed past it move back, so that no
         * search stops short at the hole */
        for (size_t j = (i + 1) & mask(); slots[j]; j = (j + 1) & mask()) {
            const Dependence* x = slots[j];
            const size_t h = home(holder_of(x), x->OppositeSide, Dep_Kind(x));
            if (((j - h) & mask()) >= ((j - i) & mask())) {
                slots[i] = slots[j];
                i = j;
            }
        }
        slots[i] = nullptr;
        --used;
        return true;
    }
    void clear()
    {
        slots.clear();
        slots.shrink_to_fit();
        used = 0;
    }

  private:
    /* the records alone, each found from its holder (its reverse's opposite
     * side), its opposite side and kind: a function of many calls can hold a
     * quadratic number of dependences */
    std::vector<Dependence*> slots;
    size_t used = 0;

    static const ILNode* holder_of(const Dependence* d) { return d->Rvs->OppositeSide; }
    size_t mask() const { return slots.size() - 1; }
    size_t home(const ILNode* holder, const ILNode* opposite, int32_t kind) const
    {
        uint64_t h = (uint64_t)(uintptr_t)holder * 0x9E3779B97F4A7C15ull;
        h ^= ((uint64_t)(uintptr_t)opposite + (uint64_t)kind) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        return (size_t)h & mask();
    }
    void place(size_t i, Dependence* d)
    {
        while (slots[i])
            i = (i + 1) & mask();
        slots[i] = d;
    }
    void grow()
    {
        std::vector<Dependence*> old;
        old.swap(slots);
        slots.assign(old.empty() ? 64 : old.size() * 2, nullptr);
        for (Dependence* x : old)
            if (x)
                place(home(holder_of(x), x->OppositeSide, Dep_Kind(x)), x);
    }
};
DependenceIndex dependence_index;

Dependence* walk_find(ILNode* a, ILNode* b, int32_t kind)
{
    for (Dependence* d = RP(a)->DependenceList; d; d = d->Next)
        if (d->OppositeSide == b && Dep_Kind(d) == kind)
            return d;
    return nullptr;
}

Dependence* find(ILNode* a, ILNode* b, int32_t kind)
{
    const RefPoint* r = RP(a);
    if (!r->DependencesIndexed)
        return walk_find(a, b, kind);
    Dependence* d = dependence_index.find(a, b, kind);
    if (opt_dflow_test && d != walk_find(a, b, kind))
        DFLOW_ERROR("依存の索引が古い");
    return d;
}

/* d leaves the list of holder. */
void forget(ILNode* holder, Dependence* d)
{
    RefPoint* r = RP(holder);
    if (r->DependencesIndexed && !dependence_index.remove(holder, d))
        DFLOW_ERROR("依存の索引が古い");
    if (--r->DependenceCount <= 0) {
        if (r->DependenceCount < 0)
            DFLOW_ERROR("依存の数が変");
        r->DependencesIndexed = false;
    }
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
    ++r->DependenceCount;
    if (r->DependencesIndexed) {
        dependence_index.enter(holder, d);
    } else if (r->DependenceCount >= kIndexFrom) {
        for (Dependence* x = d; x; x = x->Next)
            dependence_index.enter(holder, x);
        r->DependencesIndexed = true;
    }
    /* noted once the list holds d: a compaction keeps only records with lists */
    if (first)
        note_holder(r);
}

} // namespace

void Dflow_ClearDependenceLists(void)
{
    for (RefPoint* r : dependence_holders) {
        r->DependenceList = nullptr;
        r->DependenceCount = 0;
        r->DependencesIndexed = false;
    }
    new_holders_generation();
    dependence_index.clear();
}

size_t Dflow_DependenceHolderCount(void) { return dependence_holders.size(); }

void Dflow_ForgetDependenceHolders(void)
{
    new_holders_generation();
    dependence_index.clear();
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
    forget(holder, d);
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
    /* out of the index while the reverses, which name the holder, live */
    if (r->DependencesIndexed)
        for (Dependence* d = r->DependenceList; d; d = d->Next)
            if (!dependence_index.remove(n, d))
                DFLOW_ERROR("依存の索引が古い");
    for (Dependence* d = r->DependenceList; d; d = d->Next)
        if (d->OppositeSide != n)
            Unlink_Dependence(d->Rvs, d->OppositeSide);
    for (Dependence* d = r->DependenceList; d;) {
        Dependence* next = d->Next;
        Free_Dependence(d);
        d = next;
    }
    r->DependenceList = nullptr;
    r->DependenceCount = 0;
    r->DependencesIndexed = false;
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
