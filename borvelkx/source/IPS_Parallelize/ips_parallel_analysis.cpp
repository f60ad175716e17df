/*
 * The interprocedural records of a loop's variables: made from the
 * parallelizer's records in the first pass, and refreshed and regrouped by
 * class each time the parallelizer has tested the loop again.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "Parallelize/par_records.h"

namespace {

constexpr const char* SOURCE = "IPS_Parallelize/ips_parallel_analysis";

/* The order in which classes new to a loop get their groups: the
 * reductions by kind after the plain classes, induction last. */
constexpr int32_t new_group_order[] = {SERIAL,          SHARED,         PRIVATE,         REDUCTION_SUM, REDUCTION_PRODUCT,
                                       REDUCTION_MAX,   REDUCTION_MIN,  REDUCTION_ALL,   REDUCTION_ANY, REDUCTION_ABS_MAX,
                                       REDUCTION_ABS_MIN, REDUCTION_MAX_MIN_LOC, INDUCTION};
constexpr int32_t CLASS_COUNT = REDUCTION_MAX_MIN_LOC + 1;

void check_class(int32_t t, int line)
{
    if (t < SERIAL || t > REDUCTION_MAX_MIN_LOC)
        LogicalError(SOURCE, line, 1, "並列化変数属性が異常", nullptr);
}

} // namespace

IPS_ParVarInfo* IPS_NewParVarInfo(ParVarInfo* par_object, const Loop* loop, IPS_ParVarGroup* group)
{
    if (!par_object)
        LogicalError(SOURCE, __LINE__, 1, "Parallelizeの並列化用変数情報テーブルがない", nullptr);
    auto* v = static_cast<IPS_ParVarInfo*>(AllocSectionMemZero(IPS_InCoreSection(), (int32_t)sizeof(IPS_ParVarInfo)));
    const IntraParLoopInfo* info = loop ? Par_LoopInfo(loop) : nullptr;
    v->ParLoop = info ? static_cast<IPS_ParLoop*>(info->ips_loop) : nullptr;
    v->IPObject = par_object->object ? IPD_Get_IP_Object(static_cast<Object*>(par_object->object), 0) : nullptr;
    v->Par_Object = par_object;
    v->flags = IPS_ParVarInfo::IPS_Has_ParVarInfo;
    v->ResultMaskSymbolNo = -1;
    IPS_ParVarInfo* tail = group->first;
    while (tail && tail->IPS_NextParVarOfSameType)
        tail = tail->IPS_NextParVarOfSameType;
    IPS_AppendParVarInfo(&group->first, &tail, v);
    return v;
}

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
            const struct {
                uint32_t from, to;
            } copies[] = {{ParVarInfo::need_init_value, IPS_ParVarInfo::IPS_NeedInitValue},
                          {ParVarInfo::need_final_value, IPS_ParVarInfo::IPS_NeedFinalValue},
                          {ParVarInfo::need_conditional_final_value, IPS_ParVarInfo::IPS_NeedConditionalFinalValue}};
            for (const auto& c : copies)
                v->flags = (p->flags & c.from) ? (v->flags | c.to) : (v->flags & ~c.to);
            /* an array's carried dependence is the region analysis's to say */
            const Object* o = static_cast<const Object*>(p->object);
            if ((!o || o->Kind != OBJ_ARRAY) && p->var_type == SERIAL) {
                if (p->flags & ParVarInfo::has_carried_dep)
                    v->flags |= IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep;
                else
                    v->flags &= ~IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep;
            }
        }

    IPS_ParVarInfo* head[CLASS_COUNT] = {};
    IPS_ParVarInfo* tail[CLASS_COUNT] = {};
    for (IPS_ParVarGroup* g = parloop->IPS_ParObjectList; g; g = g->next) {
        IPS_ParVarInfo* v = g->first;
        while (v) {
            IPS_ParVarInfo* next = v->IPS_NextParVarOfSameType;
            const int32_t t = v->Par_Object->var_type;
            check_class(t, __LINE__);
            IPS_AppendParVarInfo(&head[t], &tail[t], v);
            v = next;
        }
    }
    for (IPS_ParVarGroup* g = parloop->IPS_ParObjectList; g; g = g->next) {
        check_class(g->var_type, __LINE__);
        g->first = head[g->var_type];
        head[g->var_type] = tail[g->var_type] = nullptr;
    }
    for (int32_t t : new_group_order)
        if (head[t])
            IPS_NewParVarGroup(parloop, t)->first = head[t];
}
