/*
 * The loop queries of the interprocedural parallelization (see
 * ips_queries.h).
 */
#include "IPS_Parallelize/ips_queries.h"

#include "BackMain/logical_error.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "Parallelize/par_records.h"

namespace {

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
    return IPS_IsOn() && (!r || (r->flags & IPS_HAS_CALL_IN_LOOP));
}

bool IPS_IsDecidedByIPS(const Loop* loop)
{
    const bool on = IPS_IsOn() && IPS_LoopHasCall(loop);
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    return on && !(info && (info->flags & PAR_LOOP_TESTED_LOCALLY));
}

void IPS_SetRestriction(const Loop* loop, int32_t n)
{
    if (IPS_ParLoop* r = record_of(loop))
        r->restriction = n;
}

bool IPS_RegionsOverlap(ipa::rgnwid* a, ipa::rgnwid* b)
{
    if (!a || !b)
        return true;
    if (IPA_Region_Is_Empty(a) || IPA_Region_Is_Empty(b))
        return false;
    return !IPA_Region_Is_Empty(IPA_Region_Intersection(a, b));
}
