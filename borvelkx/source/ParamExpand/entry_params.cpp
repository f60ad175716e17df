#include "ParamExpand/entry_params.h"

#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/type_sizes.h"
#include "MilGen/cif_unit.h"
#include "ParamExpand/expand_tools.h"

namespace {

/* A parameter array with the prolog block that receives its arguments. */
struct ParamArray {
    DictSymbol** params;
    int32_t count;
    BBlock* prolog;
};

/* The ENTRY_PROLOG block that MIL generation made for the entry. */
BBlock* EntryPrologOf(const FunctionRecord* f, const DictEntry* e)
{
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->Kind == BB_ENTRY_PRO && reinterpret_cast<const DictEntry*>(b->Func) == e)
            return b;
    return nullptr;
}

/* The function's own array first, then each entry's. */
std::vector<ParamArray> ParamArrays(const FunctionRecord* f)
{
    std::vector<ParamArray> arrays{{f->DefParams, f->NumOfParams, PE_FuncPrologBlock()}};
    for (DictEntry* e = f->FirstEntry; e; e = e->Next)
        arrays.push_back({e->Params, e->NumOfParams, EntryPrologOf(f, e)});
    return arrays;
}

bool IsPassedByValue(const DictSymbol* s) { return (s->SymbolFlags & SF_IS_PASSED_BY_VALUE) != 0; }

} // namespace

void ExpandEntryDummyParams(FunctionRecord* function)
{
    if (!function->FirstEntry)
        return;
    const std::vector<ParamArray> arrays = ParamArrays(function);
    /* a base left from an earlier expansion is not this function's */
    for (const ParamArray& a : arrays)
        for (int32_t i = 0; i < a.count; ++i)
            if (DictSymbol* p = a.params[i]; p && !IsPassedByValue(p)) {
                p->BaseSymbol = nullptr;
                p->StorageFlags &= ~(uint32_t)(SYM_HAS_BASE_SYMBOL | SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME);
            }
    for (const ParamArray& a : arrays)
        for (int32_t i = 0; i < a.count; ++i)
            if (a.params[i])
                a.params[i] = PE_MakeDummyArgBase(a.params[i], a.prolog);
}

void ExpandLongValueDummyParams(FunctionRecord* function)
{
    for (const ParamArray& a : ParamArrays(function))
        for (int32_t i = 0; i < a.count; ++i) {
            DictSymbol* p = a.params[i];
            if (!p || !IsPassedByValue(p) || Dict_SymbolByteSize(p) <= 8)
                continue;
            DictSymbol* pointer = PE_MakePointerParamForCopy(p, a.prolog);
            pointer->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
            p->BaseSymbol = pointer;
            p->SymbolFlags |= SF_HAS_VALUE_PARAM_POINTER;
            a.params[i] = pointer;
        }
}
