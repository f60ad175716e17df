/*
 * The interprocedural records of a loop's variables: made from the
 * parallelizer's records in the first pass, and refreshed and regrouped by
 * class each time the parallelizer has tested the loop again.
 */
#include "ANALYZE/AFLOW/aflow_private.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IPS_Parallelize/ips_records.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "Parallelize/par_records.h"

namespace {

constexpr const char* SOURCE = "IPS_Parallelize/ips_parallel_analysis";

/* The order in which classes new to a loop get their groups: the
 * reductions by kind after the plain classes, induction last. */
constexpr int32_t new_group_order[] = {SERIAL,          SHARED,         PRIVATE,         REDUCTION_SUM, REDUCTION_PRODUCT,
                                       REDUCTION_MAX,   REDUCTION_MIN,  REDUCTION_ALL,   REDUCTION_ANY, REDUCTION_ABS_MAX,
                                       REDUCTION_ABS_MIN, REDUCTION_MAX_MIN_LOC, INDUCTION};
// Sizes the per-class arrays that are indexed directly by var_type, so REDUCTION_MAX_MIN_LOC has
// to stay the highest class value and every class in new_group_order has to lie below this count.
constexpr int32_t CLASS_COUNT = REDUCTION_MAX_MIN_LOC + 1;

// Guards each use of a class as an array index; the caller passes its own __LINE__ so that the
// error names the place of the bad value and not this helper.
void check_class(int32_t t, int line)
{
    if (t < SERIAL || t > REDUCTION_MAX_MIN_LOC)
        LogicalError(SOURCE, line, 1, "並列化変数属性が異常", nullptr);
}

} // namespace

// Makes the interprocedural record of one parallelizer variable and puts it at the end of the
// group's list. A null loop gives a record with no ParLoop, and a variable without an object gets
// a null IPObject. The group must exist; whether its class fits the variable is not checked here,
// since IPS_RegroupParVarInfo sorts by var_type later.
IPS_ParVarInfo* IPS_NewParVarInfo(ParVarInfo* par_object, const Loop* loop, IPS_ParVarGroup* group)
{
    if (!par_object)
        LogicalError(SOURCE, __LINE__, 1, "Parallelizeの並列化用変数情報テーブルがない", nullptr);
    auto* v = static_cast<IPS_ParVarInfo*>(IPS_AllocRecord((int32_t)sizeof(IPS_ParVarInfo)));
    const IntraParLoopInfo* info = loop ? Par_LoopInfo(loop) : nullptr;
    v->ParLoop = info ? static_cast<IPS_ParLoop*>(info->ips_loop) : nullptr;
    v->IPObject = par_object->object ? IPD_Get_IP_Object(static_cast<Object*>(par_object->object), 0) : nullptr;
    v->Par_Object = par_object;
    v->flags = IPS_ParVarInfo::IPS_Has_ParVarInfo;
    v->ResultMaskSymbolNo = -1;
    // The group keeps only its head, so the tail is found by walking; for an empty group it stays
    // null.
    IPS_ParVarInfo* tail = group->first;
    while (tail && tail->IPS_NextParVarOfSameType)
        tail = tail->IPS_NextParVarOfSameType;
    IPS_AppendParVarInfo(&group->first, &tail, v);
    return v;
}

// Works in two steps: first the flags are brought up to date from the parallelizer's records, then
// the same records are relinked by their present var_type. Nothing is allocated except groups for
// classes the loop did not have. The loop must already have its interprocedural record.
void IPS_RegroupParVarInfo(const Loop* loop)
{
    IPS_ParLoop* parloop = IPS_GetParLoop(loop);
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    if (info && (info->flags & IntraParLoopInfo::is_parallelizable))
        parloop->flags |= IPS_IsParallelizable;
    else
        parloop->flags &= ~IPS_IsParallelizable;

    for (IPS_ParVarGroup* g = parloop->IPS_ParObjectList; g; g = g->next)
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType) {
            const ParVarInfo* p = v->Par_Object;
            // Copied in both directions: a bit the latest test no longer sets is also cleared
            // here, so no verdict of an earlier test lingers.
            const struct {
                uint32_t from, to;
            } copies[] = {{ParVarInfo::need_init_value, IPS_ParVarInfo::IPS_NeedInitValue},
                          {ParVarInfo::need_final_value, IPS_ParVarInfo::IPS_NeedFinalValue},
                          {ParVarInfo::need_conditional_final_value, IPS_ParVarInfo::IPS_NeedConditionalFinalValue}};
            for (const auto& c : copies)
                v->flags = (p->flags & c.from) ? (v->flags | c.to) : (v->flags & ~c.to);
            /* an array's carried dependence is the region analysis's to say */
            const Object* o = static_cast<const Object*>(p->object);
            // For arrays, and for variables of a class other than SERIAL, the flow bit is left as
            // it stands.
            if ((!o || o->Kind != OBJ_ARRAY) && p->var_type == SERIAL) {
                if (p->flags & ParVarInfo::has_carried_dep)
                    v->flags |= IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep;
                else
                    v->flags &= ~IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep;
            }
        }

    // One list per class, collected across all groups before any group is changed, because a
    // variable may move to a group that comes earlier or later in the list.
    IPS_ParVarInfo* head[CLASS_COUNT] = {};
    IPS_ParVarInfo* tail[CLASS_COUNT] = {};
    for (IPS_ParVarGroup* g = parloop->IPS_ParObjectList; g; g = g->next) {
        IPS_ParVarInfo* v = g->first;
        while (v) {
            // Read before the append, which links v into another list.
            IPS_ParVarInfo* next = v->IPS_NextParVarOfSameType;
            const int32_t t = v->Par_Object->var_type;
            check_class(t, __LINE__);
            IPS_AppendParVarInfo(&head[t], &tail[t], v);
            v = next;
        }
    }
    // Each existing group takes over the list of its class, and the entry is cleared to show that
    // it is placed. If the only PRIVATE variable has become REDUCTION_SUM, the PRIVATE group stays
    // with an empty list, and head[REDUCTION_SUM] is left for the loop below unless such a group
    // exists.
    for (IPS_ParVarGroup* g = parloop->IPS_ParObjectList; g; g = g->next) {
        check_class(g->var_type, __LINE__);
        g->first = head[g->var_type];
        head[g->var_type] = tail[g->var_type] = nullptr;
    }
    // What is still in head belongs to classes without a group. A class absent from
    // new_group_order would lose its records here, as head is local.
    for (int32_t t : new_group_order)
        if (head[t])
            IPS_NewParVarGroup(parloop, t)->first = head[t];
}

namespace {

/* The regions of the last loop asked about. */
struct RegionCache {
    const Loop* loop = nullptr;
    // Borrowed pointers into the region information of the loop, valid only as long as that
    // information exists.
    ipa::rgnset *mod1 = nullptr, *modp = nullptr, *usep = nullptr, *euse1 = nullptr, *eusea = nullptr;
} cache;

// An empty side settles the answer before an intersection is built.
bool regions_overlap(ipa::rgnwid* a, ipa::rgnwid* b)
{
    return !IPS_RegionIsEmpty(a) && !IPS_RegionIsEmpty(b) && !IPA_Region_Is_Empty(IPA_Region_Intersection(a, b));
}

bool has_regions(const Loop* loop)
{
    for (const ipa::IPA_Info* i = ipa::IPA_Info_Chain; i; i = i->lnext) {
        const auto* li = static_cast<const CFS_LOOPINFO*>(i->lloop);
        if (li && li->loop == loop)
            return true;
    }
    return false;
}

// Fetches the sets for the whole loop at once, so that testing its further arrays costs only a
// lookup by object in each set.
void fill_cache(const Loop* loop)
{
    const ipa::IPA_Info* info = IPA_Loop_Info_Of_Loop(loop);
    const ipa::rgninf* one = IPA_Region_Info_Of_One_Iteration(info);
    const ipa::rgninf* prev = IPA_Region_Info_Of_Previous_Iterations(info);
    const ipa::rgninf* all = IPA_Region_Info_Of_Entire_Iterations(info);
    cache.loop = loop;
    cache.mod1 = IPA_Mod_Of(const_cast<ipa::rgninf*>(one));
    cache.modp = IPA_Mod_Of(const_cast<ipa::rgninf*>(prev));
    cache.usep = IPA_Use_Of(const_cast<ipa::rgninf*>(prev));
    cache.euse1 = IPA_Reuse_Of(const_cast<ipa::rgninf*>(one));
    cache.eusea = IPA_Reuse_Of(const_cast<ipa::rgninf*>(all));
}

} // namespace

void IPS_ForgetRegionCache(void) { cache = RegionCache{}; }

// Decides an array's carried dependences from the regions touched by one iteration and by the
// earlier ones. For a(i) = a(i-1) from i = 1, the earlier iterations write a(1..i-1) and this one
// reads a(i-1): flow. For a(i) = a(i+1) they read a(2..i) and this one writes a(i): anti only.
// Outside the first pass the flags stay untouched.
void IPS_SetCarriedDepByRegions(ParVarInfo* var, const Loop* loop)
{
    if (Par_IpsPass != PAR_IPS_RDFN)
        return;
    Object* o = static_cast<Object*>(var->object);
    IPS_ParVarInfo* V = IPS_GetParVarInfoOfObject(loop, o);
    if (!V)
        LogicalError(SOURCE, __LINE__, 1, "対応する手続き間並列化用変数情報テーブルがない", nullptr);
    if (!has_regions(loop) || !IPA_Object_Takes_Part(o)) {
        /* the post-pass made no information for this loop, or the array
         * takes no part in it (an array of structures, one the compiler
         * made): what the calls do to it across the iterations is unknown,
         * so it carries a flow dependence */
        var->flags |= ParVarInfo::has_carried_dep | ParVarInfo::has_independent_dep;
        V->flags |= IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep | IPS_ParVarInfo::IPS_Has_Exposed_Use |
                    IPS_ParVarInfo::IPS_Has_Loop_Carried_Output_Dep;
        return;
    }
    // The loop is recognized by its address alone, which is why IPS_ForgetRegionCache has to run
    // before a scope's loops and regions go away.
    if (loop != cache.loop)
        fill_cache(loop);
    ipa::rgnwid* r1 = IPA_Region_Of_Object(cache.mod1, o);
    ipa::rgnwid* r2 = IPA_Region_Of_Object(cache.modp, o);
    ipa::rgnwid* r3 = IPA_Region_Of_Object(cache.usep, o);
    ipa::rgnwid* r4 = IPA_Region_Of_Object(cache.euse1, o);
    ipa::rgnwid* r5 = IPA_Region_Of_Object(cache.eusea, o);
    /* flow: written in an earlier iteration, read before written in this
     * one; anti: read earlier, written now; output: written in both */
    const bool flow = regions_overlap(r2, r4);
    const bool anti = regions_overlap(r3, r1);
    const bool output = regions_overlap(r2, r1);
    if (output)
        V->flags |= IPS_ParVarInfo::IPS_Has_Loop_Carried_Output_Dep;
    else
        V->flags &= ~IPS_ParVarInfo::IPS_Has_Loop_Carried_Output_Dep;
    // The parallelizer's record has one bit for all three kinds; flow and output are told apart
    // only in V.
    if (flow || anti || output) {
        var->flags |= ParVarInfo::has_carried_dep;
        if (flow)
            V->flags |= IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep;
    } else {
        var->flags &= ~ParVarInfo::has_carried_dep;
    }
    if (!IPS_RegionIsEmpty(r1))
        var->flags |= ParVarInfo::has_independent_dep;
    else
        var->flags &= ~ParVarInfo::has_independent_dep;
    if (!IPS_RegionIsEmpty(r5))
        V->flags |= IPS_ParVarInfo::IPS_Has_Exposed_Use;
}

// Only for loops IPS decides and variables passed to calls; a variable without an interprocedural
// record counts as having no such dependence.
bool IPS_HasCarriedOutputDepByCalls(const Loop* loop, const ParVarInfo* var)
{
    if (Par_IpsPass != PAR_IPS_RDFN || !(var->flags & ParVarInfo::has_dummy_ref) || !IPS_IsDecidedByIPS(loop))
        return false;
    const IPS_ParVarInfo* V = IPS_GetParVarInfoOfObject(loop, static_cast<Object*>(var->object));
    return V && (V->flags & IPS_ParVarInfo::IPS_Has_Loop_Carried_Output_Dep);
}

// The return value says whether the question could be answered, and *answer holds the result only
// when it is 1. With a carried flow dependence the function returns 0 and leaves *answer alone.
int IPS_HasExposedUseInLoop(Loop* loop, ParVarInfo* var, int* answer)
{
    Object* o = static_cast<Object*>(var->object);
    if (Par_IpsPass == PAR_IPS_RDFN && (var->flags & ParVarInfo::has_dummy_ref)) {
        const IPS_ParVarInfo* V = IPS_GetParVarInfoOfObject(loop, o);
        if (!V)
            LogicalError(SOURCE, __LINE__, 1, "対応する手続き間並列化用変数情報テーブルがない", nullptr);
        // Tested before the class, so a SHARED variable with a flow dependence gets "no answer"
        // and not the logical error.
        if (V->flags & IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep)
            return 0;
        if (var->var_type == SHARED)
            LogicalError(SOURCE, __LINE__, 1, "並列変数属性が異常", nullptr);
        *answer = (V->flags & IPS_ParVarInfo::IPS_Has_Exposed_Use) ? 1 : 0;
        return 1;
    }
    return Aflow_Has_Exposed_Use_In_Loop(loop, o, answer);
}

// Checks that the calls in the loop and its inner loops all reduce the variable in one kind.
// *kind_in_out brings in the kind found so far, 0 for none, and returns the agreed one; on failure
// it is 0. A first call that sums sets the kind to the sum, and a later one whose kind does not
// match ends with 0. A result of 1 with kind 0 means that no call contradicted and none reduced.
int IPS_CallReductionKind(ParVarInfo* var, const Loop* loop, int32_t* kind_in_out)
{
    if (Par_IpsPass != PAR_IPS_RDFN)
        return 0;
    int32_t kind = *kind_in_out;
    Object* o = static_cast<Object*>(var->object);
    const bool is_reduction = IPS_IsReductionVar(var);
    // Without a reduction in the loop's own statements, the calls may set the kind only if they
    // are the variable's sole references.
    const bool only_calls = IPS_RefsAreDummyOrAddress(var, loop);
    IPS_ParLoop* parloop = IPS_GetParLoop(loop);
    IPS_ParVarInfo* V = IPS_GetParVarInfoOfObject(loop, o);
    *kind_in_out = 0;
    IP_Object* ip = IPD_Get_IP_Object(o, 0);
    if (!ip)
        return 0;
    auto mismatch = [&] {
        if (parloop)
            parloop->flags |= IPS_CallReductionMismatch;
        if (V)
            V->flags |= IPS_ParVarInfo::IPS_ReductionKindDiffers;
    };
    // The object's blocks in inner loops are skipped here and reached through the recursion at the
    // end.
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !rb->BBlock->Ext || Cflow_LoopOfRefBlock(rb) != loop)
            continue;
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            LogicalError(SOURCE, __LINE__, 1, "参照テーブルが省略されている", nullptr);
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            // The chain is cut at the block's last reference, so the walk does not depend on
            // NextRef being null there.
            const bool last = r == rb->LastRefPoint;
            if (RP_Type(RP(r)) == DUMMY_REF) {
                const ILNode* call = IL_ParentThroughLinks(r);
                if (!call || IL_Kind(call) != IL_CALL || !IPS_CalleeIsOptimizable(call))
                    return 0;
                if (IPS_CheckCalleeBlocks(call, loop))
                    return 0;
                int32_t k = 0;
                if (is_reduction) {
                    if (kind == 0)
                        kind = var->var_type;
                    if (IPS_CallReducesSameKind(ip, call, &k, parloop, V)) {
                        if (!IPS_SameReductionKind(kind, k)) {
                            mismatch();
                            return 0;
                        }
                    } else if (IPS_CallMayReference(o, 0, r)) {
                        // Recorded for the loop and the variable, so that the reason for the
                        // refusal outlasts this call.
                        if (parloop)
                            parloop->flags |= IPS_CallNonReductionRef;
                        if (V)
                            V->flags |= IPS_ParVarInfo::IPS_NonReductionRefInCallee;
                        return 0;
                    }
                } else {
                    if (!only_calls)
                        return 0;
                    if (IPS_CallReducesSameKind(ip, call, &k, parloop, V)) {
                        if (kind == 0) {
                            kind = k;
                        } else if (!IPS_SameReductionKind(kind, k)) {
                            mismatch();
                            return 0;
                        }
                    } else if (IPS_CallMayReference(o, 0, r)) {
                        return 0;
                    }
                }
            }
            if (last)
                break;
        }
    }
    // Inner loops start from the kind found so far and must agree with it, or supply it if it is
    // still 0.
    for (const Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        if (!IPS_CallReductionKind(var, c, &kind))
            return 0;
    *kind_in_out = kind;
    return 1;
}
