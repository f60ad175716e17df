/*
 * The interprocedural parallelization's records and their lookups (see
 * ips_records.h).
 */
#include "IPS_Parallelize/ips_records.h"

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "Parallelize/par_records.h"

namespace {

MemSection* in_core;

[[noreturn]] void fail(int line, const char* text) { LogicalError("IPS_Parallelize/ips_table", line, 1, text, nullptr); }

} // namespace

MemSection* IPS_InCoreSection(void)
{
    if (!in_core)
        CreateMemSection(&in_core, "&IPS_In_Core_MemSection");
    return in_core;
}

ParProc* IPS_GetParProcTable(CG_Node* node)
{
    if (!node)
        fail(__LINE__, "CG_NodeがNULL");
    if (!node->ParProcTable)
        node->ParProcTable = AllocSectionMemZero(IPS_InCoreSection(), (int32_t)sizeof(ParProc));
    return static_cast<ParProc*>(node->ParProcTable);
}

ParProc* IPS_CurrentParProc(void)
{
    if (Par_IpsPass == PAR_IPS_NONE || !IPD_Current_Proc)
        return nullptr;
    return static_cast<ParProc*>(IPD_Current_Proc->ParProcTable);
}

IPS_ParVarInfo* IPS_FindParVarInfo(IPS_ParLoop* parloop, const IP_Object* object)
{
    if (!parloop)
        fail(__LINE__, "IPS_ParLoopがNULL");
    if (!object)
        fail(__LINE__, "IP_ObjectがNULL");
    for (IPS_ParVarGroup* g = parloop->IPS_ParObjectList; g; g = g->next)
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType)
            if (v->IPObject == object)
                return v;
    return nullptr;
}

IPS_ParVarInfo* IPS_GetParVarInfoOfObject(const Loop* loop, Object* object)
{
    const IntraParLoopInfo* info = loop ? Par_LoopInfo(loop) : nullptr;
    IPS_ParLoop* parloop = info ? static_cast<IPS_ParLoop*>(info->ips_loop) : nullptr;
    const IP_Object* ip = object ? IPD_Get_IP_Object(object, 0) : nullptr;
    return parloop && ip ? IPS_FindParVarInfo(parloop, ip) : nullptr;
}

IPS_ParLoop* IPS_GetParallelizedLoopInfo(const Loop* loop)
{
    if (!loop)
        fail(__LINE__, "ループがNULL");
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    IPS_ParLoop* parloop = info ? static_cast<IPS_ParLoop*>(info->ips_loop) : nullptr;
    if (!parloop)
        fail(__LINE__, "IPS_ParLoopがNULL");
    return parloop->IPS_ParallelizedLoopInfo;
}
