/*
 * The last pass's carry-over of the interprocedural decisions into the new
 * parallelizer records (see ips_ppt.h).
 */
#include "IPS_Parallelize/ips_ppt.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_log.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_vars.h"

namespace {

// Binds the interprocedural records to the loops and variables of the current compilation and
// fills the new parallelizer records from them. IPS_PPTScope rebinds the whole loop tree first;
// IPS_PPTLoop then goes down it, carrying the loop's verdict, next the collected variables, and
// last those only the records know. IPS_RedecideInPPT steers both carriers: a loop to be tested
// again receives little more than its trip count, the others receive the old results. The flag
// IPS_Has_ParVarInfo joins the steps, since it tells IPS_AddIPSOnlyVars which variables already
// have a record.
constexpr const char* SOURCE = "IPS_Parallelize/ips_ppt_para";

[[noreturn]] void fail(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

void require_ppt(void)
{
    if (Par_IpsPass != PAR_IPS_PPT)
        fail(__LINE__, "本処理を呼び出したフェーズが不正");
}

} // namespace

void IPS_ClearHasParVarInfo(const Loop* loop)
{
    // IPS_CarryParVarInfo sets this mark and IPS_AddIPSOnlyVars skips a variable that has it, so a
    // mark left over from before would leave the variable without its record.
    IPS_ParLoop* r = IPS_GetParLoop(loop);
    for (IPS_ParVarGroup* g = r->IPS_ParObjectList; g; g = g->next)
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType)
            v->flags &= ~IPS_ParVarInfo::IPS_Has_ParVarInfo;
}

bool IPS_RedecideInPPT(const Loop* loop, const IPS_ParLoop* R)
{
    if (Par_IpsPass != PAR_IPS_PPT)
        LogicalError(SOURCE, __LINE__, 1, "not IPS_PPT phase", nullptr);
    if (IPS_IsDecidedByIPS(loop) || (Par_LoopInfo(loop)->flags & IntraParLoopInfo::parallelize_in_caller))
        return false;
    // Inside a parallelized outer loop the answer hangs on that outer loop: if it holds a call,
    // the carried results stand, and if it holds none, or is not recorded, the loop is tested
    // again.
    if (R->flags & IPS_ParallelizeOuterLoop)
        return !(R->IPS_ParallelizedLoopInfo && (R->IPS_ParallelizedLoopInfo->flags & IPS_Has_Call_In_Loop));
    return true;
}

void IPS_RebindLoops(Loop* loop)
{
    require_ppt();
    for (Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        IPS_RebindLoops(c);
    IPS_GetParLoop(loop)->Loop_ = loop;
}

void IPS_CarryLoopInfo(Loop* loop)
{
    IntraParLoopInfo* now = Par_LoopInfo(loop);
    IPS_ParLoop* R = IPS_GetParLoop(loop);
    if (!R)
        fail(__LINE__, "手続き間並列化用ループ情報テーブルがNULL");
    const IntraParLoopInfo* old = R->IntraParLoopInfo_;
    now->ips_loop = R;
    // Without an old record there is nothing to copy, so such a loop is prepared for a new test
    // whatever the decision says.
    if (IPS_RedecideInPPT(loop, R) || !old) {
        now->flags &= ~(IntraParLoopInfo::is_parallel | IntraParLoopInfo::is_parallel_nest | IntraParLoopInfo::cost_computed);
        if (old) {
            // trip_count only means something together with its flag, so both come from the old
            // record; the mask also clears a kept bit that the old record lacks.
            constexpr uint32_t kept = IntraParLoopInfo::trip_count_known | IntraParLoopInfo::control_var_final_value;
            now->flags = (now->flags & ~kept) | (old->flags & kept);
            now->trip_count = old->trip_count;
        }
        R->IntraParLoopInfo_ = now;
        return;
    }
    now->granularity = old->granularity;
    now->iteration_cost = old->iteration_cost;
    now->overhead = old->overhead;
    now->sync_level = old->sync_level;
    now->predicted_loop_length = old->predicted_loop_length;
    now->division_type = old->division_type;
    now->stmt_kinds = old->stmt_kinds;
    constexpr uint32_t copied = 0xFFEu /* is_parallelizable .. has_all_no_parallel_var */ |
                                IntraParLoopInfo::cost_computed | 0xF8000u /* is_permuted .. parallelize_in_caller */;
    now->flags = (now->flags & ~copied) | (old->flags & copied);
    // The low ten bits come from old and the rest stay: now 0xC05 and old 0x412 give 0xC00 | 0x012
    // = 0xC12.
    now->reasons = (now->reasons & ~0x3FFu) | (old->reasons & 0x3FFu);
}

void IPS_CarryParVarInfo(Loop* loop, ParVarInfo* var)
{
    if (!loop)
        fail(__LINE__, "CFLOWのループテーブルがない");
    if (!var)
        fail(__LINE__, "手続き内の並列化用変数情報テーブルがない");
    Object* object = static_cast<Object*>(var->object);
    if (!object)
        fail(__LINE__, "DFLOWの並列化用変数情報テーブルがない");
    IPS_ParLoop* R = IPS_GetParLoop(loop);
    IPS_ParVarInfo* V = IPS_GetParVarInfoOfObject(loop, object);
    const bool redecide = IPS_RedecideInPPT(loop, R);
    if (!V) {
        /* a loop tested afresh needs nothing of the first pass */
        if (redecide)
            return;
        /* The verdicts carried into the loop were reached without this
         * variable (an Object this compilation made anew, or one the first
         * pass could not tie to an interprocedural record): none of them
         * may stand for it, so it stays shared and the loop serial. */
        var->var_type = SERIAL;
        IntraParLoopInfo* now = Par_LoopInfo(loop);
        now->flags = (now->flags & ~(IntraParLoopInfo::is_parallel | IntraParLoopInfo::is_parallel_nest)) |
                     IntraParLoopInfo::no_parallel;
        return;
    }
    if (!V->Par_Object)
        fail(__LINE__, "手続き内の並列化用変数情報テーブル(IPS用)がない");
    ParVarInfo* old = V->Par_Object;
    // The old record is tied to the object of this compilation, as IPS_RebindLoops does for the
    // loops.
    old->object = object;
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    // Under a caller's parallel loop the class comes from the group that holds the object in R; an
    // object not found there becomes SERIAL. t is filled before it is read, because the lookup is
    // evaluated before the choice.
    if (info->flags & IntraParLoopInfo::parallelize_in_caller) {
        int32_t t = 0;
        old->var_type = V->IPObject && IPS_FindParVarType(R, V->IPObject, &t) ? t : SERIAL;
    }
    var->var_type = old->var_type;
    // The class copied just above is dropped again: the new test starts from SERIAL, and V points
    // to the new record from here on.
    if (redecide) {
        var->var_type = SERIAL;
        V->Par_Object = var;
        V->flags |= IPS_ParVarInfo::IPS_Has_ParVarInfo;
        return;
    }
    // Counts and distances are taken over only when the loop is not run in parallel by its caller;
    // otherwise those of the new analysis stay.
    if (!(info->flags & IntraParLoopInfo::parallelize_in_caller)) {
        var->flags = (var->flags & ~0x3FFFFu) | (old->flags & 0x3FFFFu);
        var->ref_count = old->ref_count;
        var->def_count = old->def_count;
        var->min_distance = old->min_distance;
        var->max_distance = old->max_distance;
    } else {
        var->flags = (var->flags & ~ParVarInfo::need_conditional_final_value) |
                     (old->flags & ParVarInfo::need_conditional_final_value);
    }
    var->would_be_type = old->would_be_type;
    var->would_be_flags = (var->would_be_flags & ~PAR_WOULD_BE_RECORDED) | (old->would_be_flags & PAR_WOULD_BE_RECORDED);
    constexpr uint32_t kept = ParVarInfo::has_indirect_def | ParVarInfo::has_directive_no_private | ParVarInfo::is_unallocatable;
    var->flags = (var->flags & ~kept) | (old->flags & kept);
    var->comrt_index = old->comrt_index;
    var->slot_flags = old->slot_flags;
    V->flags |= IPS_ParVarInfo::IPS_Has_ParVarInfo;
    const uint32_t w = V->flags;
    const struct {
        uint32_t from, to;
    } marks[] = {{IPS_ParVarInfo::IsCommon, ParVarInfo::is_common},
                 {IPS_ParVarInfo::IsPrivate, ParVarInfo::is_private},
                 {IPS_ParVarInfo::HasEquivalence, ParVarInfo::has_equivalence},
                 {IPS_ParVarInfo::DifferentGPCLength, ParVarInfo::has_equivalence << 1},
                 {IPS_ParVarInfo::GPCsOverlap, ParVarInfo::has_equivalence << 2},
                 {IPS_ParVarInfo::HasMixedCallerAttr, ParVarInfo::has_equivalence << 3}};
    // Each mark is made equal to V's, set or cleared, so this must follow the flag copies above:
    // with IsCommon set and IsPrivate clear, is_common goes on and is_private off.
    for (const auto& m : marks)
        var->flags = (w & m.from) ? (var->flags | m.to) : (var->flags & ~m.to);
    var->priv_com = V->PrivCom;
    var->length = V->Length;
}

void IPS_AddIPSOnlyVars(Loop* loop)
{
    require_ppt();
    IPS_ParLoop* R = IPS_GetParLoop(loop);
    for (IPS_ParVarGroup* g = R->IPS_ParObjectList; g; g = g->next) {
        const bool reduction = IPS_IsReductionGroup(g);
        if (!reduction && g->var_type != PRIVATE)
            continue;
        constexpr uint32_t value_needs = IPS_ParVarInfo::IPS_NeedInitValue | IPS_ParVarInfo::IPS_NeedFinalValue |
                                         IPS_ParVarInfo::IPS_NeedConditionalFinalValue;
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType) {
            if ((v->flags & IPS_ParVarInfo::IPS_Has_ParVarInfo) || !v->IPObject)
                continue;
            /* a private variable the new analysis does not see needs a record
             * only for the values it carries in or out */
            if (!reduction && !(v->flags & value_needs))
                continue;
            // The variable may have no object in this procedure's data flow; then there is nothing
            // to attach a record to.
            Object* object = IPD_Find_Dflow_Object(v->IPObject);
            if (!object)
                continue;
            IPS_CarryParVarInfo(loop, Par_NewVarInfo(object, loop));
        }
    }
}

void IPS_PPTLoop(Loop* loop)
{
    IPS_ClearHasParVarInfo(loop);
    // The loop comes before its variables because IPS_CarryParVarInfo reads parallelize_in_caller
    // from the flags copied here.
    IPS_CarryLoopInfo(loop);
    Par_PrepareDependences(loop);
    Par_CollectVariables(loop);
    for (ParVarInfo* v = Par_LoopInfo(loop)->variables; v; v = v->next)
        IPS_CarryParVarInfo(loop, v);
    IPS_AddIPSOnlyVars(loop);
    for (Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        IPS_PPTLoop(c);
}

void IPS_PPTScope(void)
{
    Loop* root = Cflow_ScopeRootLoop();
    if (!root)
        return;
    IPS_RebindLoops(root);
    IPS_PPTLoop(root);
    // The order matters from here: in this pass IPS_BuildPrivateCommon takes only loops flagged
    // tested_locally, so the tests come first, and the copy symbols must exist before functions
    // are generated, since IPS_RewritePrivComRefs passes over a member without one.
    Par_TestScope();
    IPS_BuildPrivateCommon();
    Par_FormParallelRegions();
    Par_WriteLog();
    IPS_MakePrivComSymbols();
    Par_GenerateParallelFunctions();
}
