/*
 * The loop queries of the interprocedural parallelization (see
 * ips_queries.h).
 */
#include "IPS_Parallelize/ips_queries.h"

#include <string>

#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "IP_DFLOW/ipd_utility.h"
#include "MEM/mem_mgr.h"
#include "IPS_Parallelize/ips_prepara.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "Parallelize/par_records.h"

namespace {

constexpr const char* MGR = "IPS_Parallelize/ips_parallel_mgr";

IPS_ParLoop* record_of(const Loop* loop)
{
    if (!loop)
        LogicalError("IPS_Parallelize/ips_query", __LINE__, 1, "ループがNULL", nullptr);
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    return info ? static_cast<IPS_ParLoop*>(info->ips_loop) : nullptr;
}

} // namespace

bool IPS_IsOn(void) { return Par_IpsPass != PAR_IPS_NONE; }

bool IPS_LoopHasCall(const Loop* loop)
{
    const IPS_ParLoop* r = record_of(loop);
    return IPS_IsOn() && (!r || (r->flags & IPS_Has_Call_In_Loop));
}

bool IPS_IsDecidedByIPS(const Loop* loop)
{
    const bool on = IPS_IsOn() && IPS_LoopHasCall(loop);
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    return on && !(info && (info->flags & IntraParLoopInfo::tested_locally));
}

void IPS_SetRestriction(const Loop* loop, int32_t n)
{
    if (IPS_ParLoop* r = record_of(loop))
        r->restriction = n;
}

bool IPS_IsReductionType(int32_t var_type) { return var_type >= REDUCTION_SUM && var_type <= REDUCTION_MAX_MIN_LOC; }

bool IPS_IsReductionVar(const ParVarInfo* par_var_info) { return IPS_IsReductionType(par_var_info->var_type); }

bool IPS_IsReductionGroup(const IPS_ParVarGroup* group) { return IPS_IsReductionType(group->var_type); }

bool IPS_SameReductionKind(int32_t a, int32_t b) { return IPS_IsReductionType(a) && a == b; }

bool IPS_RegionIsEmpty(ipa::rgnwid* region) { return !region || IPA_Region_Is_Empty(region); }

bool IPS_IsPPC(void) { return opt_ips_ppc != 0; }

bool IPS_IsCalledInParLoop(const FunctionRecord* function)
{
    if (!function)
        LogicalError(MGR, __LINE__, 1, "関数辞書がNULL", nullptr);
    if (!IPS_IsOn())
        return false;
    const ParProc* proc = IPS_CurrentParProc();
    return proc && proc->IPS_ProcLoop && proc->IPS_ProcLoop->IPS_ParallelizedLoopInfo;
}

bool IPS_RegionsOverlap(ipa::rgnwid* a, ipa::rgnwid* b)
{
    if (!a || !b)
        return true;
    if (IPA_Region_Is_Empty(a) || IPA_Region_Is_Empty(b))
        return false;
    return !IPA_Region_Is_Empty(IPA_Region_Intersection(a, b));
}

namespace {

bool is_call(const ILNode* n) { return n && (IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL); }

/* The name of the routine a call calls, or empty. */
std::string callee_name(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    const DictSymbol* sym = callee && IL_Kind(callee) == IL_ID ? IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL) : nullptr;
    return sym && sym->Ident ? std::string(sym->Ident->text, (size_t)sym->Ident->length) : std::string();
}

} // namespace

bool IPS_CalleeIsOptimizable(const ILNode* call)
{
    if (!is_call(call))
        LogicalError(MGR, __LINE__, 1, "CALL/LIB_CALL ノードでない", nullptr);
    if (IL_Kind(call) != IL_CALL)
        return false;
    const CG_Node* callee = IPS_CalleeOfCall(call);
    return callee && callee->type == OPT_PROC;
}

bool IPS_LibCallMayReference(int32_t manner, const ILNode* reference, const ILNode* call)
{
    const std::string name = callee_name(call);
    const bool file_io = name == "_tk_fio" || name == "_tk_ufi";
    const int32_t kind = RP(reference) ? RP_Kind(RP(reference)) : REF_UNKNOWN;
    switch (manner) {
    case 0: case 1:
        return true;
    case 2: case 3:
        return file_io;
    case 4: case 5:
        return !file_io;
    case 6: case 7:
        if (kind == REF_DEFINE)
            return manner == 6;
        if (kind == REF_DEFINE_AND_USE)
            return true;
        LogicalError(MGR, __LINE__, 1, "処理追加して下さい", nullptr);
        return true;
    case 8: case 9:
        LogicalError(MGR, __LINE__, 1, "処理追加して下さい", nullptr);
        return true;
    default:
        LogicalError(MGR, __LINE__, 1, "参照の仕方が変", nullptr);
        return true;
    }
}

bool IPS_CallMayReference(const Object* object, int32_t manner, const ILNode* reference)
{
    if (!object)
        LogicalError(MGR, __LINE__, 1, "DFLOWの変数情報テーブルがNULL", nullptr);
    if (!reference)
        LogicalError(MGR, __LINE__, 1, "参照点がNULL", nullptr);
    if (IL_Kind(reference) == IL_ADDRESS)
        LogicalError(MGR, __LINE__, 1, "ダミー参照点でない", nullptr);
    const ILNode* call = IL_ParentThroughLinks(reference);
    if (!is_call(call))
        LogicalError(MGR, __LINE__, 1, "CALL/LIB_CALL ノードでない", nullptr);
    if (IL_Kind(call) == IL_LIB_CALL)
        return IPS_LibCallMayReference(manner, reference, call);
    CGCallSite* site = IPD_Current_Proc ? FW_Find_CallSite(IPD_Current_Proc, const_cast<ILNode*>(call)) : nullptr;
    const CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    /* a callee without a summary may modify and use the object, but it is
     * never known to kill it */
    if (!callee || callee->type != OPT_PROC)
        return manner != 6;
    IP_Object* o = IPD_Get_IP_Object(const_cast<Object*>(object), 0);
    return IPD_Query_CallSite(o, manner, site) != 0;
}

bool IPS_RefsOnlyAsArguments(const Loop* loop, const Object* object)
{
    if (!loop)
        LogicalError(MGR, __LINE__, 1, "ループがNULL", nullptr);
    if (!object)
        LogicalError(MGR, __LINE__, 1, "Objectがない", nullptr);
    for (const RefBlock* rb = object->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !rb->BBlock->Ext || Cflow_LoopOfRefBlock(rb) != loop)
            continue;
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            LogicalError(MGR, __LINE__, 1, "参照テーブルが省略されている", nullptr);
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (IPS_IsFlaggedAliasRef(r))
                return false;
            if (RP_Type(RP(r)) != DUMMY_REF && IL_Parent(r)) {
                const ILNode* p = IL_ParentThroughLinks(r);
                if (p && IL_Kind(p) == IL_SUBSCRIPT_INDEX)
                    p = IL_ParentThroughLinks(p);
                if (!p || IL_Kind(p) != IL_ARG)
                    return false;
            }
            if (r == rb->LastRefPoint)
                break;
        }
    }
    for (const Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        if (!IPS_RefsOnlyAsArguments(c, object))
            return false;
    return true;
}

bool IPS_IsFlaggedAliasRef(const ILNode* reference)
{
    if (RP_Type(RP(reference)) != ALIAS_REF)
        return false;
    constexpr uint32_t flagged = ALIAS_MAY | ALIAS_MUST | ALIAS_STATIC;
    /* the chain of an alias reference may come round to where it started */
    for (const ILNode* a = RP(reference)->AliasChain; a && a != reference; a = RP(a)->AliasChain) {
        const Object* o = RP(a)->Object;
        if (o && o->AliasObjects && (o->AliasObjects->AliasFlags & flagged))
            return true;
    }
    return false;
}

bool IPS_RefsAreDummyOrAddress(const ParVarInfo* var, const Loop* loop)
{
    if (var->flags & ParVarInfo::has_alias_ref)
        return false;
    const Object* o = static_cast<const Object*>(var->object);
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !rb->BBlock->Ext || Cflow_LoopOfRefBlock(rb) != loop)
            continue;
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            LogicalError(MGR, __LINE__, 1, "参照テーブルが省略されている", nullptr);
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const RefPoint* p = RP(r);
            if (RP_Type(p) != DUMMY_REF && RP_Kind(p) != REF_ADDRESS)
                return false;
            if (r == rb->LastRefPoint)
                break;
        }
    }
    for (const Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        if (!IPS_RefsAreDummyOrAddress(var, c))
            return false;
    return true;
}

bool IPS_IsSaveVariable(const IP_Object* object)
{
    if (!object)
        LogicalError(MGR, __LINE__, 1, "Objectがない", nullptr);
    return object->Key.Location == IPD_LOC_STATIC && object->Key.Scope == IPD_SCOPE_PROC;
}

bool IPS_CheckCalleeBlocks(const ILNode* call, const Loop* loop)
{
    if (!call)
        LogicalError(MGR, __LINE__, 1, "コールサイトノードがない", nullptr);
    if (IL_Kind(call) != IL_CALL)
        LogicalError(MGR, __LINE__, 1, "コールサイトノードでない", nullptr);
    const CG_Node* callee = IPS_CalleeOfCall(call);
    const ParProc* proc = callee ? static_cast<const ParProc*>(callee->ParProcTable) : nullptr;
    IPS_ParLoop* r = IPS_GetParLoop(loop);
    if (!proc) {
        r->flags |= IPS_CalleeNotAnalysed;
        return true;
    }
    if (proc->flags & ParProc::no_parallel_stmt) {
        r->flags |= IPS_CalleeNoParallelStmt;
        return true;
    }
    if (proc->flags & ParProc::all_no_parallel_stmt) {
        r->flags |= IPS_CalleeAllNoParallelStmt;
        return true;
    }
    return false;
}

bool IPS_SiteReducesSameKind(IP_Object* object, CGCallSite* site, int32_t* kind_in_out, IPS_ParLoop* parloop,
                             IPS_ParVarInfo* var)
{
    const int32_t remembered = *kind_in_out;
    int32_t kind = 0;
    bool result = false;
    CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    const ParProc* proc = callee ? static_cast<const ParProc*>(callee->ParProcTable) : nullptr;
    if (!callee)
        return false;
    MemSection* temp = IPS_CreateTempSection();
    const IPD_List* mapped = IPD_Map_Caller_Object(object, callee, site, 0, temp);
    if (mapped && mapped->count && proc) {
        bool first = true;
        for (const IPS_ReductionSummary* s = proc->reduction_summaries; s; s = s->next) {
            if (!IPS_ListsIntersect(s->objects, mapped))
                continue;
            if (first) {
                kind = s->kind;
                first = false;
            } else if (!IPS_SameReductionKind(kind, s->kind)) {
                kind = 0;
                if (parloop)
                    parloop->flags |= IPS_CallReductionMismatch;
                if (var)
                    var->flags |= IPS_ParVarInfo::IPS_ReductionKindDiffers;
                break;
            }
        }
        if (IPS_IsReductionType(kind)) {
            result = true;
            *kind_in_out = kind;
            for (const IPS_NonReductionRef* r = proc->non_reduction_refs; r; r = r->next)
                if (IPS_ListsIntersect(r->objects, mapped)) {
                    result = false;
                    *kind_in_out = remembered;
                    if (parloop)
                        parloop->flags |= IPS_CallNonReductionRef;
                    if (var)
                        var->flags |= IPS_ParVarInfo::IPS_NonReductionRefInCallee;
                    break;
                }
        }
    }
    DeleteMemSection(temp);
    return result;
}

bool IPS_CallReducesSameKind(IP_Object* object, const ILNode* call, int32_t* kind_in_out, IPS_ParLoop* parloop,
                             IPS_ParVarInfo* var)
{
    if (!IL_GetBBlockLoop(call))
        LogicalError(MGR, __LINE__, 1, "ループがない", nullptr);
    CGCallSite* site = IPD_Current_Proc ? FW_Find_CallSite(IPD_Current_Proc, const_cast<ILNode*>(call)) : nullptr;
    if (!site)
        LogicalError(MGR, __LINE__, 1, "コールサイトノードがない", nullptr);
    return IPS_SiteReducesSameKind(object, site, kind_in_out, parloop, var);
}
