/*
 * The alias references of reads that no definition can meet, left unmade.
 *
 * A read's alias reference of an Object A stands for A being read there: it
 * joins A's reaching definitions, liveness and dependences, all of which ask
 * about A's definitions.  While nothing in the scope may define A (no
 * definition, call or barrier of A nor of an Object A aliases), those
 * references answer nothing, and the reads of a pointer chain of n links,
 * each of which may alias every other, would make n * n of them.  So they
 * wait: the true reference keeps its alias flags, A is noted as owing
 * references, and once a definition that may reach A appears, the next
 * re-analysis makes A's alias references again, which adds the missing ones.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

#include <cstdint>
#include <vector>

namespace {

enum : uint8_t { kDefined = 1, kOwing = 2, kDue = 4 };

struct Deferral {
    bool active = false;
    /* by any-list (any object, any global, any indirect): whether an Object
     * on it may be defined, which an Object walking that list meets */
    bool list_defined[3] = {false, false, false};
    std::vector<uint8_t> state; /* by ObjectNo */
    std::vector<Object*> due;   /* owing Objects now defined */
};

Deferral g;

constexpr uint32_t kListMarks[3] = {OLF_IsAliasWithAny, OLF_IsAliasWithGlobal, OLF_IsAliasWithIndirect};

const AliasEntry* any_list(int k)
{
    return k == 0 ? Dflow_AnyObjectList : k == 1 ? Dflow_AnyGlobalList : Dflow_AnyIndirectList;
}

bool in_range(const Object* o) { return o->ObjectNo >= 0 && (size_t)o->ObjectNo < g.state.size(); }

bool meets_defined_list(const Object* a)
{
    for (int k = 0; k < 3; ++k)
        if (g.list_defined[k] && (a->LocationFlags & kListMarks[k]))
            return true;
    return false;
}

void mark_defined(Object* a)
{
    if (!in_range(a))
        return;
    uint8_t& s = g.state[(size_t)a->ObjectNo];
    if (s & kOwing) {
        s = (uint8_t)((s & ~kOwing) | kDue);
        g.due.push_back(a);
    }
    s |= kDefined;
}

void note_defined(Object* x)
{
    mark_defined(x);
    for (AliasEntry* e = x->AliasObjects; e; e = e->Next)
        mark_defined(e->Object);
    for (int k = 0; k < 3; ++k) {
        if (g.list_defined[k] || !Is_In_Object_List(x, any_list(k)))
            continue;
        g.list_defined[k] = true;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if ((o->LocationFlags & kListMarks[k]) && in_range(o) && (g.state[(size_t)o->ObjectNo] & kOwing))
                mark_defined(o);
    }
}

bool has_definition(const Object* o)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
            if (RP_IsDef(RP(n)))
                return true;
    for (const ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef)
        if (RP_IsDef(RP(n)))
            return true;
    return false;
}

void reset(void)
{
    g.active = false;
    for (bool& d : g.list_defined)
        d = false;
    g.state.clear();
    g.due.clear();
}

} // namespace

void Dflow_Begin_Deferred_Alias_Uses(bool allowed)
{
    reset();
    if (!allowed)
        return;
    g.state.assign((size_t)Dflow_NumOfObjects, 0);
    g.active = true;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && has_definition(o))
            note_defined(o);
}

void Dflow_End_Deferred_Alias_Uses(void) { reset(); }

bool Dflow_Alias_Use_Waits(ILNode* true_ref, const AliasEntry* e)
{
    if (!g.active)
        return false;
    RefPoint* r = RP(true_ref);
    Object* a = e->Object;
    const int32_t type = RP_Type(r);
    if (RP_Kind(r) != REF_USE || (type != TRUE_REF && type != PARTIAL_REF) || (e->AliasFlags2 & ALIAS_IMPLICIT) ||
        r->Object->AnalysisLevel == UNOPTIMIZABLE || a->AnalysisLevel == UNOPTIMIZABLE || a == r->Object ||
        !in_range(a))
        return false;
    uint8_t& s = g.state[(size_t)a->ObjectNo];
    if ((s & kDefined) || meets_defined_list(a))
        return false;
    s |= kOwing;
    /* the reference keeps the marks its alias would have given it */
    r->Object->ObjectFlags |= OF_HasAlias;
    r->RefFlagWord |= RF_HasAlias;
    if (e->AliasFlags & ALIAS_MAY)
        r->RefFlagWord |= RF_HasMayAlias;
    return true;
}

void Dflow_Note_Definition_Of(Object* o)
{
    if (!g.active || !o || !in_range(o) || (g.state[(size_t)o->ObjectNo] & kDefined))
        return;
    note_defined(o);
}

void Dflow_Make_Owed_Alias_Uses(void)
{
    if (!g.active || g.due.empty() || !Dflow_ImmediateUpdates)
        return;
    std::vector<Object*> due;
    due.swap(g.due);
    for (Object* a : due) {
        a->RefFlags &= ~ORF_IsAliasFree;
        if (a->LocationFlags & OLF_IsOnReanalyzeChain)
            continue;
        if (!Obj_Is(a, OF_IsInvalid))
            RegisterObjectToReanalyze(a);
        else /* stale without a place on the chain: made here */
            Remake_Alias_RefPoints_Of_Object(a, nullptr);
    }
}

bool Dflow_Alias_Uses_Due(const Object* o)
{
    return g.active && in_range(o) && (g.state[(size_t)o->ObjectNo] & kDue) != 0;
}

void Dflow_Alias_Uses_Made(const Object* o)
{
    if (g.active && in_range(o))
        g.state[(size_t)o->ObjectNo] &= (uint8_t)~kDue;
}
