/*
 * The per-variable records of the array-region analysis, hung on the
 * interprocedural variable records.
 */
#include "IP_AFLOW/ipa_object_info.h"

#include <cstring>

#include "IP_DFLOW/ipd_object_mgr.h"

namespace ipa {

// Hangs a zeroed record from the current region-algebra pool on a variable's IPAInfo and reads it
// back, so a record lasts no longer than the pool that was current when it was made.
IPA_Object_Info* IPA_Object_Info_Of(void* ip_object)
{
    return ip_object ? static_cast<IPA_Object_Info*>(static_cast<IP_Object*>(ip_object)->IPAInfo) : nullptr;
}

IPA_Object_Info* IPA_New_Object_Info(IP_Object* object, ar_cell* dims)
{
    constexpr int32_t size = (static_cast<int32_t>(sizeof(IPA_Object_Info)) + 7) & ~7;
    auto* info = static_cast<IPA_Object_Info*>(wpnew(size, ar_current_pool()));
    std::memset(info, 0, sizeof *info);
    info->ip_object = object;
    info->ldimrlus = dims;
    // Each bound is held separately, and wndims ends as the list's length: three bounds give 3,
    // null gives 0.
    for (ar_cell* c = dims; c; c = c->next) {
        ar_hold(c->elem);
        ++info->wndims;
    }
    object->IPAInfo = info;
    return info;
}

} // namespace ipa
