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
 *
 * While the scope's alias set-up runs, a read of an Object o none of whose
 * aliases may be defined is not walked alias by alias (a pointer chain of n
 * links would still cost n * n steps): each Object keeps whether an alias of
 * it may be defined, set when that alias first may be, and a read of o with
 * none gives o the marks its aliases would (found once per Object) and notes
 * that o owes its reads' alias references; the first alias that then may be
 * defined has o's alias references made again.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

#include <cstdint>
#include <vector>

namespace {

enum : uint8_t { kDefined = 1, kOwing = 2, kDue = 4, kNearDefined = 8, kReadsOwing = 16 };
/* what the reads of an Object would make while none of its aliases may be
 * defined, found once per Object during the set-up */
enum : uint8_t { kFound = 1, kWalkNeeded = 2, kSomeWait = 4, kSomeMayWait = 8, kOwnCells = 16 };
/* by ObjectNo: on which any-lists an Object is (bit k), and as a may-alias
 * (bit k + 3) */
enum : uint8_t { kOnList = 1, kOnListMay = 8 };

/* What a walk of one any-list meets, counted while its cut list stays as it
 * was (an Object that gains its first reference joins it at the front). */
struct ListCounts {
    const AliasEntry* head = nullptr;
    bool found = false, walk_needed = false;
    int32_t cells = 0, waiting = 0, may_waiting = 0;
};

struct Deferral {
    bool active = false;
    /* by any-list (any object, any global, any indirect): whether an Object
     * on it may be defined, which an Object walking that list meets */
    bool list_defined[3] = {false, false, false};
    bool setting_up = false;
    std::vector<uint8_t> state; /* by ObjectNo */
    std::vector<uint8_t> reads; /* by ObjectNo, while setting up */
    std::vector<uint8_t> lists; /* by ObjectNo */
    /* by any-list: whether an Object on it may be defined, which Objects
     * owe their reads through it, and what a walk of it meets */
    bool list_near[3] = {false, false, false};
    std::vector<Object*> list_readers[3];
    ListCounts counts[3];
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

void make_due(Object* a, uint8_t& s, uint8_t owing)
{
    const bool listed = (s & kDue) != 0;
    s = (uint8_t)((s & ~owing) | kDue);
    if (!listed)
        g.due.push_back(a);
}

void mark_defined(Object* a)
{
    if (!in_range(a))
        return;
    uint8_t& s = g.state[(size_t)a->ObjectNo];
    if (s & kOwing)
        make_due(a, s, kOwing);
    if (s & kDefined)
        return;
    s |= kDefined;
    if ((size_t)a->ObjectNo < g.lists.size())
        for (int k = 0; k < 3; ++k)
            if ((g.lists[(size_t)a->ObjectNo] & (kOnList << k)) && !g.list_near[k]) {
                g.list_near[k] = true;
                for (Object* o : g.list_readers[k]) {
                    uint8_t& t = g.state[(size_t)o->ObjectNo];
                    if (t & kReadsOwing)
                        make_due(o, t, kReadsOwing);
                }
                g.list_readers[k].clear();
            }
    /* the lists are symmetric: every Object whose reads may meet a is on a's */
    for (AliasEntry* e = a->AliasObjects; e; e = e->Next) {
        Object* o = e->Object;
        if (!in_range(o))
            continue;
        uint8_t& t = g.state[(size_t)o->ObjectNo];
        t |= kNearDefined;
        if (t & kReadsOwing)
            make_due(o, t, kReadsOwing);
    }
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
        /* every Object that walks the list may now be defined */
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if ((o->LocationFlags & kListMarks[k]) && in_range(o))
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

/* What the reads of o would make while none of its aliases may be defined:
 * whether an alias left after the filters (out of optimization, implicit)
 * would wait, and whether one of those is a may-alias. */
uint8_t reads_of(const Object* o)
{
    uint8_t& f = g.reads[(size_t)o->ObjectNo];
    if (f & kFound)
        return f;
    f = kFound;
    /* an implicit alias is made for a read only while the compiler's own
     * aliases are pending on MIL; with no Object made since the set-up
     * began, every alias is numbered, and the first may-alias tells all */
    const bool implicit_made = Dflow_IsMilLevel && Dflow_CompilerGenAliasPending;
    const bool all_numbered = g.state.size() == (size_t)Dflow_NumOfObjects;
    /* an Object without the any-lists' marks walks its own list alone; the
     * implicit entries are in the walk on MIL only */
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next) {
        const Object* a = e->Object;
        const bool implicit = (e->AliasFlags2 & ALIAS_IMPLICIT) != 0;
        if (implicit && !Dflow_IsMilLevel)
            continue;
        f |= kOwnCells;
        if (implicit) {
            if (!implicit_made)
                continue;
            f |= kWalkNeeded;
            break;
        }
        if (a->Kind == OBJ_DUMMY || a->AnalysisLevel == UNOPTIMIZABLE)
            continue;
        if (!in_range(a)) {
            f |= kWalkNeeded;
            break;
        }
        if (a == o)
            continue;
        f |= kSomeWait | ((e->AliasFlags & ALIAS_MAY) ? kSomeMayWait : 0);
        if ((f & kSomeMayWait) && all_numbered) {
            /* the rest can only hold an implicit alias that is made */
            if (implicit_made)
                for (e = e->Next; e; e = e->Next)
                    if (e->AliasFlags2 & ALIAS_IMPLICIT) {
                        f |= kWalkNeeded;
                        break;
                    }
            break;
        }
    }
    return f;
}

bool counted_cell_object(const Object* a) { return a->Kind != OBJ_DUMMY && a->AnalysisLevel != UNOPTIMIZABLE; }
bool counted_cell(const AliasEntry* e) { return e->Object && counted_cell_object(e->Object); }

const ListCounts& counts_of(int k)
{
    ListCounts& c = g.counts[k];
    const AliasEntry* head = any_list(k);
    if (c.found && c.head == head)
        return c;
    c = ListCounts{head, true};
    for (const AliasEntry* e = head; e; e = e->Next) {
        ++c.cells;
        if (!counted_cell(e))
            continue;
        if (!in_range(e->Object))
            c.walk_needed = true;
        ++c.waiting;
        c.may_waiting += (e->AliasFlags & ALIAS_MAY) != 0;
    }
    return c;
}

/* The any-list the walk of o's aliases enters after o's own list (-1 for
 * none), as the alias-entry walk chooses it: after a list of its own, the
 * first marked one with a cell other than o; without, the first marked one
 * with cells, past an any-global list holding o alone. */
int walked_list(const Object* o, bool own)
{
    for (int k = 0; k < 3; ++k) {
        if (!(o->LocationFlags & kListMarks[k]) || !any_list(k))
            continue;
        const bool on = (g.lists[(size_t)o->ObjectNo] & (kOnList << k)) != 0;
        if (counts_of(k).cells > (on ? 1 : 0))
            return k;
        if (!own && k != 1)
            return -1;
    }
    return -1;
}

void reset(void)
{
    g.active = false;
    g.setting_up = false;
    g.reads.clear();
    g.lists.clear();
    for (int k = 0; k < 3; ++k) {
        g.list_near[k] = false;
        g.list_readers[k].clear();
        g.counts[k] = ListCounts{};
    }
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
    g.reads.assign((size_t)Dflow_NumOfObjects, 0);
    g.lists.assign((size_t)Dflow_NumOfObjects, 0);
    for (int k = 0; k < 3; ++k)
        for (const AliasEntry* e = Dflow_Whole_Any_List(k + 1); e; e = e->Next)
            if (e->Object && in_range(e->Object))
                g.lists[(size_t)e->Object->ObjectNo] |=
                    (uint8_t)((kOnList << k) | ((e->AliasFlags & ALIAS_MAY) ? kOnListMay << k : 0));
    g.active = true;
    g.setting_up = true;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && has_definition(o))
            note_defined(o);
}

void Dflow_End_Deferred_Alias_Uses(void) { reset(); }

void Dflow_End_Alias_Set_Up(void)
{
    g.setting_up = false;
    std::vector<uint8_t>().swap(g.reads);
}

bool Dflow_Alias_Uses_Of_Read_Wait(ILNode* true_ref)
{
    if (!g.active || !g.setting_up)
        return false;
    RefPoint* r = RP(true_ref);
    Object* o = r->Object;
    const int32_t type = RP_Type(r);
    /* the type filter of the any-lists' walk is per pair: those walk */
    if (RP_Kind(r) != REF_USE || (type != TRUE_REF && type != PARTIAL_REF) || r->AliasChain || !in_range(o) ||
        o->AnalysisLevel == UNOPTIMIZABLE || opt_dflow_ansi_alias)
        return false;
    uint8_t& s = g.state[(size_t)o->ObjectNo];
    if (s & kNearDefined)
        return false;
    const uint8_t f = reads_of(o);
    if (f & kWalkNeeded)
        return false;
    bool waits = (f & kSomeWait) != 0, may = (f & kSomeMayWait) != 0;
    const int k = walked_list(o, (f & kOwnCells) != 0);
    if (k >= 0) {
        const ListCounts& c = counts_of(k);
        if (g.list_near[k] || c.walk_needed)
            return false;
        /* o itself is passed over */
        const uint8_t on = g.lists[(size_t)o->ObjectNo];
        const bool self = (on & (kOnList << k)) && counted_cell_object(o);
        waits = waits || c.waiting > (self ? 1 : 0);
        may = may || c.may_waiting > ((self && (on & (kOnListMay << k))) ? 1 : 0);
        if (waits && !(s & kReadsOwing))
            g.list_readers[k].push_back(o);
    }
    if (waits) {
        s |= kReadsOwing;
        r->RefFlagWord |= RF_HasAlias | (may ? RF_HasMayAlias : 0);
    }
    return true;
}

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
