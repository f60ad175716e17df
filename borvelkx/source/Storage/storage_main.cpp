/*
 * The four storage phases.  At unit start every constant gets its literal
 * pool, the TOC and its section symbols are made, and the file-scope statics
 * are placed; per function (after the parameter expansion) its statics, its
 * automatic variables and its parameters are placed and the constants made
 * since are pooled; after the function's code the parameters of a function
 * with nested functions are moved by its frame base; at unit end the pools
 * are sorted and the dumps printed.  Common definitions of the whole unit are
 * collected into the last function dictionary first, so that they are placed
 * last among its statics.
 */
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "MDUMP/mdump.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "Storage/allocate_parameter.h"
#include "Storage/array_base_commonning.h"
#include "Storage/dump_storage.h"
#include "Storage/location.h"
#include "Storage/read_back_carriers.h"
#include "Storage/static_symbol.h"
#include "Storage/storage_main.h"
#include "Storage/toc_support.h"
#include "hopt/cache_conflict.h"

namespace {

bool unit_is_ppc;

bool optimizing_with_autolocation() { return opt_back_is_optimize && opt_storage_kx_autolocation; }

/* Steps that both the unit's and a function's statics end with. */
void pass_locations_and_members(FunctionRecord* d)
{
    Loc_PassLocationToMembersChain(d->StaticSymbolList);
    Loc_PassLocationToMembersChain(d->StaticInitSymbolList);
    if (!optimizing_with_autolocation())
        Loc_PassLocationToMembersChain(d->AutoSymbolList);
    Loc_AllocMembersChain(d->StaticSymbolList);
    Loc_AllocMembersChain(d->StaticInitSymbolList);
    Loc_AllocMembersChain(d->ExternSymbolList);
    if (!optimizing_with_autolocation())
        Loc_AllocMembersChain(d->AutoSymbolList);
    Loc_AllocMembersChain(d->TypeSymbolList);
}

void clear_constant_locations()
{
    UnitDict* u = Dict_CurrentUnit;
    if (!u)
        return;
    for (Csym* list : {u->int_csym_chain, u->float_csym_chain, u->string_csym_chain, u->bit_csym_chain,
                       u->aggregate_csym_chain})
        for (Csym* c = list; c; c = c->Next) {
            c->Location = 0;
            Csym_SetSectionKind(c, SK_NO_LOCATION);
        }
}

/* Takes every common definition off a chain, pushing it on the collected one. */
void collect_from(DictSymbol** head, int32_t chain)
{
    DictSymbol* kept = nullptr;
    DictSymbol* tail = nullptr;
    for (DictSymbol* s = *head; s;) {
        DictSymbol* next = s->Next;
        if (Sym_Class(s) == CLASS_COMMON_DEF) {
            Common_PushChain(s, chain);
        } else {
            s->Next = nullptr;
            (tail ? tail->Next : kept) = s;
            tail = s;
        }
        s = next;
    }
    *head = kept;
}

void visit_dicts(FunctionRecord* f, int depth, int* visited)
{
    if (depth > 1000)
        LogicalError("Storage/CommonSymbol", __LINE__, 1, "関数辞書の入れ子が深すぎる", nullptr);
    for (; f; f = f->NextDecl) {
        ++*visited;
        Common_SetOwner(f);
        collect_from(&f->StaticInitSymbolList, STATIC_CHAIN_STATIC_INIT);
        collect_from(&f->StaticSymbolList, STATIC_CHAIN_STATIC);
        visit_dicts(f->FirstNested, depth + 1, visited);
    }
}

void append_chain(DictSymbol** head, DictSymbol* extra)
{
    DictSymbol** p = head;
    while (*p)
        p = &(*p)->Next;
    *p = extra;
}

void collect_common_definitions()
{
    Common_ClearOwner();
    Common_ClearChains();
    int visited = 0;
    visit_dicts(unit_root, 0, &visited);
    if (visited == 0)
        LogicalError("Storage/CommonSymbol", __LINE__, 1, "トラバースした関数辞書がひとつもない。", nullptr);
    FunctionRecord* owner = Common_GetOwner();
    append_chain(&owner->StaticInitSymbolList, Common_GetChain(STATIC_CHAIN_STATIC_INIT));
    append_chain(&owner->StaticSymbolList, Common_GetChain(STATIC_CHAIN_STATIC));
}

void allocate_unit_statics(FunctionRecord* root)
{
    Loc_ResetData();
    if (!Storage_IsTargetPPC()) {
        Loc_ResetShortData();
        Loc_ResetShortBss();
    }
    Loc_ResetBss();
    Loc_ResetTaskLocalBss();
    AllocateStaticChain(root, STATIC_CHAIN_STATIC);
    AllocateStaticChain(root, STATIC_CHAIN_STATIC_INIT);
    Reallocation_for_Cache_Conflict_Reduction(root);
    pass_locations_and_members(root);
}

void mil_dump(const char* banner)
{
    std::printf("%s", banner);
    std::fflush(stdout);
    MDUMP_DumpFunction(current_function);
}

} // namespace

void StorageStart(void)
{
    if (!opt_storage_run || !unit_root)
        return;
    unit_is_ppc = Storage_IsTargetPPC();
    clear_constant_locations();
    if (opt_storage_collect_common_def)
        collect_common_definitions();
    Toc_Init();
    if (unit_is_ppc) {
        Toc_CreateSectionSymbols();
        Toc_CreateEntries();
    }
    Loc_ResetLiterals();
    Loc_AllocAllConstants();
    Base_Init();
    allocate_unit_statics(unit_root);
    if (opt_storage_start_dump)
        Dump_Storage("[StorageStart]");
}

void Storage(void)
{
    FunctionRecord* f = current_function;
    if (!opt_storage_run || !f)
        return;
    if (opt_storage_mil_predump)
        mil_dump("\n<<Storage MIL PreDump>>\n");
    AllocateStaticChain(f, STATIC_CHAIN_STATIC);
    AllocateStaticChain(f, STATIC_CHAIN_STATIC_INIT);
    /* the outgoing area that calls and runtime routines write under the
     * fixed stack model lies at the bottom of the frame, below the autos */
    Loc_InitFrame(f->FrameBaseOffset + f->MaxArgAreaSize);
    Storage_LeaveReadBackCarriersOutOfFrame(f);
    AllocateAutoChain(f, f->AutoSymbolList);
    Loc_ResetFrame();
    Loc_AlignFrame4();
    Reallocation_for_Cache_Conflict_Reduction(f);
    pass_locations_and_members(f);
    Loc_ReserveLinkArea();
    AllocateParameters(f);
    if (UnitDict* u = Dict_CurrentUnit) {
        Loc_AllocConstantList(u->int_csym_chain, SK_INT_LITERAL);
        Loc_AllocConstantList(u->float_csym_chain, SK_FLOAT_LITERAL);
        Loc_AllocConstantList(u->string_csym_chain, SK_STRING_LITERAL);
        Loc_AllocConstantList(u->aggregate_csym_chain, SK_AGGREGATE_LITERAL);
    }
    Base_Reset();
    if (opt_storage_func_dump && *opt_storage_func_dump) {
        Dump_FuncDictByName(opt_storage_func_dump, f);
        Dump_TocChain();
    }
    if (opt_storage_mil_postdump)
        mil_dump("\n<<Storage MIL PostDump>>\n");
}

void StorageFuncEnd(void)
{
    FunctionRecord* f = current_function;
    if (!opt_storage_run || !f || !f->FirstNested)
        return;
    for (int32_t i = 0; i < f->NumOfParams; ++i)
        if (DictSymbol* p = f->DefParams[i])
            p->Location += f->FrameBaseOffset;
    for (DictEntry* e = f->FirstEntry; e; e = e->Next)
        for (int32_t i = 0; i < e->NumOfParams; ++i)
            if (e->Params[i])
                e->Params[i]->Location += f->FrameBaseOffset;
}

void StorageEnd(void)
{
    if (!opt_storage_run || !unit_root)
        return;
    Loc_DropSmallIntConstantsAll();
    Loc_SortConstantLists();
    Base_Term();
    if (opt_storage_minimum_toc)
        Toc_DropEmptyTaskLocalSection();
    if (unit_is_ppc) {
        if (opt_storage_toc_dump)
            Dump_TocChain();
        if (opt_storage_toc_symbol_dump)
            Dump_TocSymbols();
    }
    if (opt_storage_end_dump)
        Dump_Storage("[StorageEnd]");
}
