/*
 * The region queries of the parallelizer (see ipa_loop_regions.h).
 */
#include "IP_AFLOW/ipa_loop_regions.h"

#include <vector>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "ANALYZE/LOOP/par_const.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ipa_convert.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"

using namespace ipa;

namespace {

// Does not return, so the null checks below need no fallback value and the code after them can use
// the pointer directly.
[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_mgr", line, 1, text, nullptr); }

// Holds one reference to each registered region. Results that a query has to create stay alive
// through this list until IPA_Release_Query_Regions runs.
std::vector<rgnwid*> query_regions;
// May be null: QuerySections then pushes nothing, and list_descriptors allocates from
// ArrayRegion_Mem instead.
MemSection* query_section;

/* the array data flow's sections while a query builds constraint systems:
 * the post-pass's, so that what is left over goes with it */
struct QuerySections {
    // Remembers whether the constructor pushed, so the destructor pops exactly when there is
    // something to pop, on every return path of the scope.
    bool pushed = false;
    QuerySections()
    {
        if (query_section) {
            IPA_Push_Aflow_Sections(query_section);
            pushed = true;
        }
    }
    ~QuerySections()
    {
        if (pushed) IPA_Pop_Aflow_Sections();
    }
};

// The member pointer picks which set of the record to return, so the five accessors below share
// one null check. Only the record is checked: the set itself is returned as it is, even when null.
rgnset* part(rgninf* info, rgnset* rgninf::* which)
{
    if (!info) fail(__LINE__, "region_info is NULL");
    return info->*which;
}

// Arrays are the same when their lvarray keys are the same pointer; names and symbols are not
// looked at.
void same_array(const rgnwid* a, const rgnwid* b)
{
    if (!a) fail(__LINE__, "region1 is NULL");
    if (!b) fail(__LINE__, "region2 is NULL");
    if (a->lvarray != b->lvarray) fail(__LINE__, "Different Array");
}

// Tells the two representations apart: with the flag set the expression carries a constraint
// system in lconstraints, otherwise a list of range regions in lrgnlist. A null expression counts
// as not a system.
bool is_ineq(const rgnexp* e) { return e && (e->wflags & RGNEXP_INEQ); }

/* the first Object of the current function whose symbol is `symbol` and
 * that has an interprocedural record */
IP_Object* ip_object_of_symbol(const DictSymbol* symbol)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Symbol == symbol)
            if (IP_Object* r = IPD_Get_IP_Object(o, 0)) return r;
    return nullptr;
}

// Compares by intersection first and containment second. Either operand may still be a range list,
// since both are turned into systems here.
int compare_systems(rgnexp* a, rgnexp* b)
{
    QuerySections sections;
    ArrayRegion* sa = IPA_Rgnexp_To_System(a);
    ArrayRegion* sb = IPA_Rgnexp_To_System(b);
    // Only a system converted from a range list is freed here; that of an inequality expression is
    // left alone, as the expression goes on using it.
    auto made = [](rgnexp* e, ArrayRegion* s) {
        if (!is_ineq(e)) Free_Region_List(s);
    };
    int code = CMP_UNCOMPARABLE;
    if (sa != AR_UNKNOWN && sb != AR_UNKNOWN) {
        ArrayRegion* both = Intersect_Regions(sa, sb);
        if (both == AR_EMPTY) {
            code = CMP_NO_OVERLAP;
        } else if (both != AR_UNKNOWN) {
            // For a = 1..5 and b = 1..10 the overlap is not empty, in_b is true and in_a false, so
            // the answer is CMP_LESS. With b = 3..8 neither contains the other, which gives
            // CMP_OVERLAP.
            const bool in_b = Region_List_Is_Contained(sa, sb);
            const bool in_a = Region_List_Is_Contained(sb, sa);
            code = in_a && in_b ? CMP_EQUAL : in_b ? CMP_LESS : in_a ? CMP_GREATER : CMP_OVERLAP;
        }
        Free_Region_List(both);
    }
    made(a, sa);
    made(b, sb);
    return code;
}

// Frees the trees in the slots but not the descriptors, which belong to their memory section. A
// descriptor that was being filled still has null slots, hence the test.
void free_descriptors(Triplet_Array* chain)
{
    for (Triplet_Array* d = chain; d; d = d->Next)
        for (int32_t k = 0; k < d->Count; ++k)
            if (d->Slot[k]) IPA_Free_MIL_Tree(d->Slot[k]);
}

/* one descriptor per region, the last region's first; Unknown when a bound
 * has no tree */
Triplet_Array* list_descriptors(const rgnexp* e)
{
    MemSection* section = query_section ? query_section : ArrayRegion_Mem;
    Triplet_Array* chain = nullptr;
    for (ar_cell* c = e->lrgnlist; c; c = c->next) {
        const rgn* r = static_cast<const rgn*>(c->elem);
        // The record is followed by room for one tree pointer per dimension. It must be zeroed,
        // because free_descriptors may visit it before every slot is set.
        auto* d = static_cast<Triplet_Array*>(
            AllocMemZero(section, (int32_t)(sizeof(Triplet_Array) + sizeof(ILNode*) * (size_t)r->wdims)));
        d->Count = r->wdims;
        // Linked in before its slots are filled, so that a failure further down also frees the
        // trees this descriptor already has.
        d->Next = chain;
        chain = d;
        int32_t k = 0;
        for (ar_cell* x = r->llarge; x && k < r->wdims; x = x->next, ++k) {
            const rlu* range = static_cast<const rlu*>(x->elem);
            ILNode* lower = IPA_MIL_Of(range->llower);
            ILNode* upper = lower ? IPA_MIL_Of(range->lupper) : nullptr;
            if (!lower || !upper) {
                // The lower tree is in no slot yet, so free_descriptors would not reach it.
                IPA_Free_MIL_Tree(lower);
                free_descriptors(chain);
                return Triplet_Array_Unknown;
            }
            // A range 2..10 becomes the triplet 2:10:1. Operands are numbered from 1, hence i + 1
            // below.
            ILNode* t = IL_NewNode(IL_TRIPLET);
            ILNode* ops[] = {lower, upper, Par_MakeIntConstNode(1, ATTR_SIGNED_INT_4)};
            for (int i = 0; i < 3; ++i) {
                IL_SetOp(t, i + 1, ops[i]);
                IL_SetParent(ops[i], t);
            }
            d->Slot[k] = t;
        }
        // Fewer ranges than dimensions, such as two ranges for wdims 3, leave a dimension
        // undescribed, so the whole answer is unknown.
        if (k != r->wdims) {
            free_descriptors(chain);
            return Triplet_Array_Unknown;
        }
    }
    // Reached only with an empty region list; IPA_Region_Descriptor has already answered for
    // expressions flagged RLU_EMPTY.
    if (!chain) fail(__LINE__, "入力が空リージョン");
    return chain;
}

} // namespace

/* ---- the query list ---------------------------------------------------------- */

void IPA_Register_Query_Region(rgnwid* region)
{
    ar_hold(region);
    query_regions.push_back(region);
}

// Ends the life of the query results: a pointer obtained from a query must not be used afterwards
// unless its user holds a reference of its own.
void IPA_Release_Query_Regions(void)
{
    for (rgnwid* w : query_regions) {
        ar_release(w);
        ar_rgnwid_del0ref(w);
    }
    query_regions.clear();
}

int IPA_Query_Region_Count(void) { return (int)query_regions.size(); }

void IPA_Set_Query_Section(MemSection* section) { query_section = section; }

/* ---- loops and records ---------------------------------------------------------- */

IPA_Info* IPA_Find_Info_Of_Loop(const Loop* loop)
{
    // Searches only the records currently chained at IPA_Info_Chain. A loop without a record
    // there, or a null loop, ends in the failure below, so callers never get null.
    for (IPA_Info* i = IPA_Info_Chain; i; i = i->lnext) {
        const auto* li = static_cast<const CFS_LOOPINFO*>(i->lloop);
        if (li && loop && li->loop == loop) return i;
    }
    fail(__LINE__, "IPA情報が見つからない");
}

IPA_Info* IPA_Loop_Info_Of_Loop(const Loop* loop) { return IPA_Find_Info_Of_Loop(loop); }

rgnset* IPA_Kill_Of(rgninf* info) { return part(info, &rgninf::lrkill); }
rgnset* IPA_Mod_Of(rgninf* info) { return part(info, &rgninf::lrmod); }
rgnset* IPA_Use_Of(rgninf* info) { return part(info, &rgninf::lruse); }
rgnset* IPA_Reuse_Of(rgninf* info) { return part(info, &rgninf::lreuse); }
rgnset* IPA_Live_Of(rgninf* info) { return part(info, &rgninf::lrlive); }

/* ---- regions of one array ------------------------------------------------------- */

DictSymbol* IPA_Array_Of_Region(const rgnwid* region)
{
    // The answer is null when the region has no array key or the key has no Object in the data
    // flow.
    if (!region) fail(__LINE__, "region is NULL");
    const auto* r = static_cast<const IP_Object*>(region->lvarray);
    Object* o = r ? IPD_Find_Dflow_Object(r) : nullptr;
    return o ? o->Symbol : nullptr;
}

// Unlike IPA_Region_Of_Object, which returns null, this answers an array missing from the set with
// a new empty region. Only that new region is registered; one found in the set is returned without
// an added reference.
rgnwid* IPA_Region_Of_Array(DictSymbol* symbol, rgnset* set)
{
    if (!set) fail(__LINE__, "region_set is NULL");
    for (ar_cell* c = set->lrgnwidlist; symbol && c; c = c->next) {
        rgnwid* w = static_cast<rgnwid*>(c->elem);
        if (w && IPA_Array_Of_Region(w) == symbol) return w;
    }
    rgnwid* w = ar_rgnwid_new(gemptyrgnexp->wflags, ip_object_of_symbol(symbol), gemptyrgnexp);
    IPA_Register_Query_Region(w);
    return w;
}

rgnwid* IPA_Region_Of_Object(rgnset* set, const Object* object)
{
    if (!set) fail(__LINE__, "region_set is NULL");
    /* the parallelizer's data flow may leave the Object without its
     * record: it is found by the Object's key then */
    const void* key = IPD_Get_IP_Object(const_cast<Object*>(object), 0);
    for (ar_cell* c = set->lrgnwidlist; key && c; c = c->next) {
        rgnwid* w = static_cast<rgnwid*>(c->elem);
        if (w && w->lvarray == key) return w;
    }
    return nullptr;
}

bool IPA_Object_Takes_Part(const Object* object)
{
    // Both the interprocedural record and its object information are needed; a null object takes
    // no part.
    void* key = object ? IPD_Get_IP_Object(const_cast<Object*>(object), 0) : nullptr;
    return key && IPA_Object_Info_Of(key);
}

rgnwid* IPA_Region_For_Loop(rgnwid* region, const Loop*) { return region; }

int IPA_Region_Is_Empty(const rgnwid* region)
{
    if (!region) fail(__LINE__, "region is NULL");
    const rgnexp* e = region->lrgnexp;
    // Emptiness must be certain: a region flagged RLU_EMPTY without RLU_EXACT gives 0, as does a
    // missing expression.
    return e && (e->wflags & RLU_EMPTY) && (e->wflags & RLU_EXACT) ? 1 : 0;
}

int IPA_Compare_Regions(rgnwid* region1, int approximation1, rgnwid* region2, int approximation2)
{
    same_array(region1, region2);
    rgnexp* a = region1->lrgnexp;
    rgnexp* b = region2->lrgnexp;
    if (!a || !b) return CMP_UNCOMPARABLE;
    // The two approximation arguments matter only here, when both sides are range lists. One
    // system among the two is enough to send both to compare_systems.
    if (!is_ineq(a) && !is_ineq(b)) return ar_rgnexp_comp(a, approximation1, b, approximation2);
    /* a system has one approximation for both: an inexact one tells
     * nothing for certain */
    if (!(a->wflags & RLU_EXACT) || !(b->wflags & RLU_EXACT)) return CMP_UNCOMPARABLE;
    return compare_systems(a, b);
}

rgnwid* IPA_Intersect_Regions(rgnwid* region1, rgnwid* region2)
{
    same_array(region1, region2);
    QuerySections sections;
    const IPA_Object_Info* info = IPA_Object_Info_Of(static_cast<IP_Object*>(region1->lvarray));
    // The array's dimension ranges are passed to the product through this global, so it is set
    // just before the call and put back to the unknown list right after; otherwise a later product
    // would work with this array's bounds.
    gdimrlulist = info && info->ldimrlus ? info->ldimrlus : gunkrlulist;
    rgnexp* both = ar_rgnexp_mult_ineq(region1->lrgnexp, region2->lrgnexp);
    gdimrlulist = gunkrlulist;
    rgnwid* w = ar_rgnwid_new(both->wflags, region1->lvarray, both);
    IPA_Register_Query_Region(w);
    return w;
}

rgnwid* IPA_Region_Intersection(rgnwid* a, rgnwid* b) { return IPA_Intersect_Regions(a, b); }

// Three kinds of answer: the Empty marker, the Unknown marker, or a chain of descriptors. Callers
// have to test for both markers before walking the chain.
Triplet_Array* IPA_Region_Descriptor(rgnwid* region, const Loop* context)
{
    if (!region) fail(__LINE__, "region is NULL");
    rgnexp* e = region->lrgnexp;
    if (!e || (e->wflags & RLU_EMPTY)) return Triplet_Array_Empty;
    if (is_ineq(e)) {
        const auto* system = static_cast<const ArrayRegion*>(e->lconstraints);
        // Every object variable of the system must still lead to an Object before the conversion
        // starts. The list ends at a sentinel, not at null, and Vars is indexed from 1.
        for (const ArrayRegion* p = system; !AR_Is_Sentinel(p); p = p->Next)
            for (int32_t k = 1; k <= p->Nvars; ++k) {
                const Region_Variable* v = p->Vars[k];
                if (v && v->Kind == RV_OBJECT && v->Value &&
                    !IPD_Find_Dflow_Object(reinterpret_cast<const IP_Object*>(v->Value)))
                    fail(__LINE__, "IP_ObjectのObjectがNULL");
            }
        QuerySections sections;
        // Without a context loop the conversion is made for nest level 0.
        return Region_List_To_Triplet_Arrays(system, context ? context->NestLevelInScope : 0);
    }
    return list_descriptors(e);
}

// The copy is not put on the query list, so IPA_Release_Query_Regions does not touch it. A range
// list, or any expression when section is null, is shared with the original instead of copied.
rgnwid* IPA_Copy_Region(rgnwid* region, MemSection* section)
{
    if (!region) fail(__LINE__, "region is NULL");
    rgnexp* e = region->lrgnexp;
    if (is_ineq(e) && section) {
        /* the constraints go with the section the copy is made for */
        IPA_Push_Aflow_Sections(section);
        ArrayRegion* copy = Copy_Region_List(static_cast<ArrayRegion*>(e->lconstraints));
        IPA_Pop_Aflow_Sections();
        e = IPA_System_To_Rgnexp(copy);
    }
    // The extra bit marks the copy only; the original region keeps its flags.
    return ar_rgnwid_new(static_cast<uint16_t>(region->wflags | 0x200), region->lvarray, e);
}
