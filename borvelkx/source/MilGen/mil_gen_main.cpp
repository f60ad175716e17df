/*
 * MIL generation of the unit named by -f: the unit is read, its functions'
 * option texts applied, the per-function section tables made and the
 * dictionary prepared for MIL; then every function of the unit is lowered,
 * from the last of the chain to the first, each after the functions nested
 * in it.
 */
#include "MilGen/mil_gen.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_entries.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"
#include "Option/kx_option.h"

MemSection* MilGenMemSection;
int32_t MilGen_HighestTemp;

namespace {

/* True when every function of the chain (and the functions nested in it)
 * carries the same option text as `text`, or all none. */
bool same_options(const FunctionRecord* f, const char*& text, bool& first)
{
    for (; f; f = f->NextDecl) {
        const char* t = f->Options ? f->Options->text : nullptr;
        if (first) {
            text = t;
            first = false;
        } else if ((t == nullptr) != (text == nullptr) || (t && std::strcmp(t, text) != 0)) {
            return false;
        }
        if (!same_options(f->FirstNested, text, first))
            return false;
    }
    return true;
}

void make_function_tables()
{
    const int32_t n = MilGen_NumOfFunctions > 0 ? MilGen_NumOfFunctions : 1;
    IL_TreeMemTbl = static_cast<MemSection**>(AllocSectionMemArrayZero(BackMainMemSection, n, (int32_t)sizeof(MemSection*)));
    BBlockMemTbl = static_cast<MemSection**>(AllocSectionMemArrayZero(BackMainMemSection, n, (int32_t)sizeof(MemSection*)));
    MaxFncdfNo = n;
}

/* Prepares the dictionary for MIL.  Initializer trees are CIL until they are
 * converted; the CIL sections are deleted at the end of MIL generation, so a
 * tree that is not converted here must not be left behind as a pointer. */
void forget_init_trees()
{
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        if (!(s->StorageFlags & SYM_HAS_BASE_SYMBOL))
            s->Init_CIL_Tree = nullptr;
    for (Csym* c = Dict_FirstCsym; c; c = c->next_csym)
        c->Init_IL_Tree = nullptr;
}

} // namespace

void MilGen_MapUnitDicts(void)
{
    /* Only the unit's records that still hold CIL trees are concerned. */
    bool has_initializers = false;
    for (DictSymbol* s = Dict_FirstSymbol; s && !has_initializers; s = s->next_dict)
        has_initializers = s->Init_CIL_Tree != nullptr && !(s->StorageFlags & SYM_HAS_BASE_SYMBOL);
    for (Csym* c = Dict_FirstCsym; c && !has_initializers; c = c->next_csym)
        has_initializers = c->Init_IL_Tree != nullptr;
    if (has_initializers)
        LogicalError(__FILE__, __LINE__, 1,
                     "MIL generation is not available: initializers cannot be lowered to MIL yet", nullptr);
    forget_init_trees();
}

namespace {

/* The lowering order: the rest of the chain first, then the nested functions,
 * then the function itself. */
void lowering_order(FunctionRecord* f, std::vector<FunctionRecord*>& order)
{
    std::vector<FunctionRecord*> chain;
    for (; f; f = f->NextDecl)
        chain.push_back(f);
    for (size_t i = chain.size(); i-- > 0;) {
        if (chain[i]->FirstNested)
            lowering_order(chain[i]->FirstNested, order);
        order.push_back(chain[i]);
    }
}

void lower_function(FunctionRecord* f)
{
    if (!f->FuncTree)
        LogicalError(__FILE__, 458, 1, "FNCDFノードが無い", nullptr);
    CreateMemSection(&IL_TreeMemTbl[f->FuncNo], "&IL_TreeMemTbl[FUNC_DICT_PART(funcDict, FuncNo)]");
    CreateMemSection(&BBlockMemTbl[f->FuncNo], "&BBlockMemTbl[FUNC_DICT_PART(funcDict, FuncNo)]");
    IL_TreeMemSection = IL_TreeMemTbl[f->FuncNo];
    BBlockMemSection = BBlockMemTbl[f->FuncNo];
    current_function = f;
    current_function_name = Function_Name(f);
    CmdLine_ResetInnerOptions();
    CmdLine_SetRetryOptions(CmdLine_CommandLineBuffer(), 0);
    if (!opt_back_only_commandline && f->Options && f->Options->text)
        CmdLine_SetRetryOptions(f->Options->text, 0);
    LogicalErrorf(__FILE__, __LINE__, 1, "MIL generation is not available: the body of %s cannot be lowered to MIL yet",
                  current_function_name && *current_function_name ? current_function_name : "a function");
}

} // namespace

void MilGenFunction(FunctionRecord* f)
{
    std::vector<FunctionRecord*> order;
    lowering_order(f, order);
    for (FunctionRecord* g : order)
        lower_function(g);
}

void MilGenMain(void)
{
    if (opt_mil_gen_dump)
        std::fputs("** MilGen Start **\n", stderr);
    CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
    CreateMemSection(&CIL_StaticInitTreeMemSection, "&CIL_StaticInitTreeMemSection");
    CreateMemSection(&MilGenMemSection, "&MilGenMemSection");
    MilGen_NumOfFunctions = 1;
    CIF_Read(CmdLine_UnitFileName);

    FunctionRecord* first = unit_root ? unit_root->NextDecl : nullptr;
    const char* text = nullptr;
    bool none_yet = true;
    const bool all_same = same_options(first, text, none_yet);
    CmdLine_ApplyFunctionOptions(first != nullptr, all_same, text);
    if (unit_root && unit_root->Options && unit_root->Options->text)
        CmdLine_AppendUnitOptions(unit_root->Options->text);

    make_function_tables();
    MilGen_MapUnitDicts();
    if (first)
        MilGenFunction(first);
    if (CIL_SerialCounter > MilGen_HighestTemp)
        MilGen_HighestTemp = CIL_SerialCounter;

    DeleteMemSection(MilGenMemSection);
    DeleteMemSection(CIL_TreeMemSection);
    DeleteMemSection(CIL_StaticInitTreeMemSection);
    MilGenMemSection = CIL_TreeMemSection = CIL_StaticInitTreeMemSection = nullptr;
    CIL_ClearNodeFreeLists();
    if (opt_mil_gen_dump)
        std::fputs("** MilGen End **\n", stderr);
}
