#include "VectorExpand/vexp_routines.h"

#include <cfloat>
#include <cstring>

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "VectorExpand/vexp_reset.h"

namespace {

DictSymbol* auto_alloc_symbol = nullptr;
DictSymbol* auto_free_symbol = nullptr;
DictSymbol* count_symbol = nullptr;
DictSymbol* auto_realloc_symbol = nullptr;
DictSymbol* conjg_symbol = nullptr;

/* [0] maximum search, [1] minimum search */
Csym* int8_extreme[2] = {nullptr, nullptr};
Csym* float16_extreme[2] = {nullptr, nullptr};

DictSymbol* Routine(DictSymbol** cache, const char* name, int32_t code)
{
    if (*cache)
        return *cache;
    FunctionRecord* f = current_function;
    if (!f)
        LOGICAL_ERROR(1, "関数辞書がない。");
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    const TypePair t = PE_TypeOfCode(code);
    Dict_SetSymbolType(&s->Attribute, t);
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_STATIC);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    if (code == ATTR_POINTER) {
        s->ByteOrBitSize = PointerSize;
        s->Boundary = (uint8_t)PointerSize;
    }
    s->Ident = Dict_NewName(name);
    /* the unit's outside names: where the other runtime routines are */
    s->Next = f->ExternSymbolList;
    f->ExternSymbolList = s;
    *cache = s;
    return s;
}

Csym* Int8Extreme(int which)
{
    if (!int8_extreme[which]) {
        const uint64_t v = which == 0 ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
        Csym* c = Dict_NewCsym(ATTR_SIGNED_INT_8, 8);
        for (int i = 0; i < 8; ++i)
            c->ConstValue[i] = (unsigned char)(v >> (8 * i));
        c->Next = Dict_CurrentUnit->int_csym_chain;
        Dict_CurrentUnit->int_csym_chain = c;
        int8_extreme[which] = c;
    }
    return int8_extreme[which];
}

Csym* Float16Extreme(int which)
{
    if (!float16_extreme[which]) {
        const double v = which == 0 ? -DBL_MAX : DBL_MAX;
        Csym* c = Dict_NewCsym(ATTR_FLOAT_16, 16);
        std::memcpy(c->ConstValue, &v, sizeof v);
        c->Next = Dict_CurrentUnit->float_csym_chain;
        Dict_CurrentUnit->float_csym_chain = c;
        float16_extreme[which] = c;
    }
    return float16_extreme[which];
}

/* which: 0 the maximum search, 1 the minimum search */
ILNode* ExtremeInit(int32_t code, int which)
{
    const bool low = which == 0;
    Csym* c = nullptr;
    switch (code) {
    case ATTR_SIGNED_INT_2:
        c = low ? Dict_LookupIntConst(code, 0xFFFF8000u, 0xFFFFFFFFu) : Dict_LookupIntConst(code, 0x7FFF, 0);
        break;
    case ATTR_SIGNED_INT_4:
        c = low ? Dict_LookupIntConst(code, 0x80000000u, 0xFFFFFFFFu) : Dict_LookupIntConst(code, 0x7FFFFFFFu, 0);
        break;
    case ATTR_SIGNED_INT_8: c = Int8Extreme(which); break;
    case ATTR_FLOAT_4: c = Dict_LookupFloatConst(code, low ? -(double)FLT_MAX : (double)FLT_MAX); break;
    case ATTR_FLOAT_8: c = Dict_LookupFloatConst(code, low ? -DBL_MAX : DBL_MAX); break;
    case ATTR_FLOAT_16: c = Float16Extreme(which); break;
    default: LOGICAL_ERROR(1, "検索の初期値を作れない属性");
    }
    ILNode* n = IL_NewNode(IL_CONST);
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
    return n;
}

} // namespace

DictSymbol* VectorExpand_AutoAllocSymbol(void) { return Routine(&auto_alloc_symbol, "_tk_autoalloc", ATTR_VOID); }
DictSymbol* VectorExpand_AutoFreeSymbol(void) { return Routine(&auto_free_symbol, "_tk_autofree", ATTR_VOID); }
DictSymbol* VectorExpand_CountSymbol(void) { return Routine(&count_symbol, "_tk_count", ATTR_POINTER); }
DictSymbol* VectorExpand_AutoReallocSymbol(void) { return Routine(&auto_realloc_symbol, "_tk_autorealloc", ATTR_VOID); }
DictSymbol* VectorExpand_ConjgSymbol(void) { return Routine(&conjg_symbol, "_tk_conjg", ATTR_POINTER); }

ILNode* VectorExpand_MaxValInit(int32_t code) { return ExtremeInit(code, 0); }
ILNode* VectorExpand_MinValInit(int32_t code) { return ExtremeInit(code, 1); }

void VectorExpand_ResetAllocState(void) { auto_alloc_symbol = auto_free_symbol = nullptr; }
void VectorExpand_ResetShapeState(void) { count_symbol = nullptr; }
void VectorExpand_ResetConstructorState(void) { auto_realloc_symbol = nullptr; }

void VectorExpand_ResetLibCall(void)
{
    conjg_symbol = nullptr;
    int8_extreme[0] = int8_extreme[1] = nullptr;
    float16_extreme[0] = float16_extreme[1] = nullptr;
}
