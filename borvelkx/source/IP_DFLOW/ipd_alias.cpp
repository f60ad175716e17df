/*
 * Static alias records.
 */
#include "IP_DFLOW/ipd_alias.h"

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "MEM/mem_mgr.h"

StaticAliasRec* IPD_New_Alias_Records(MemSection* section, int32_t n)
{
    if (n < 1) LogicalError("IP_DFLOW/ipd_alias", __LINE__, 1, "エントリ数が不正", nullptr);
    auto* block =
        static_cast<StaticAliasRec*>(AllocSectionMemArrayZero(section, n, static_cast<int32_t>(sizeof(StaticAliasRec))));
    for (int32_t i = 0; i + 1 < n; ++i) block[i].Next = &block[i + 1];
    return block;
}

StaticAliasRec* IPD_Insert_Static_Alias(StaticAliasRec** chain, MemSection* section, IP_Object* object,
                                        IP_Object* target)
{
    StaticAliasRec* r = IPD_New_Alias_Records(section, 1);
    r->Object = object;
    r->Target = target;
    r->Flags = IPD_ALIAS_DEFINITE;
    r->Offset = target->Key.Offset - object->Key.Offset;
    r->Stride = 0;
    StaticAliasRec** link = chain;
    while (*link && reinterpret_cast<uintptr_t>((*link)->Object) > reinterpret_cast<uintptr_t>(object))
        link = &(*link)->Next;
    r->Next = *link;
    *link = r;
    return r;
}
