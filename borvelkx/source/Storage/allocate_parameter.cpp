/*
 * Parameters and automatic variables of a function.  The automatic chain goes
 * into the frame in chain order (a base-commoning group first moved together).
 * Parameters follow the KX calling convention that LIL generation applies in
 * the prologue: integers and pointers in R4 to R7, single floats in FR4 to FR11
 * where the CPU kind has them, doubles in the pairs DR4 to DR10 where it has
 * those, everything else on the stack.  Two passes take the same decisions:
 * the first gives register parameters their register (location -1) or, when
 * they must live in memory (addressed or volatile), a frame slot; the second
 * gives stack parameters their offsets in the incoming-argument area.  The
 * frame counter is saved around the parameters, so the automatic area that
 * follows stays in place.
 */
#include "Storage/allocate_parameter.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "MD/md_cpu.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "Storage/array_base_commonning.h"
#include "Storage/location.h"
#include "Storage/static_symbol.h"

#define ParamError(text) LogicalError("Storage/AllocateParameter", __LINE__, 1, (text), nullptr)

namespace {

struct RegisterState {
    int32_t ordinal;
    int32_t next_int;
    int32_t next_float;
    bool pending_odd;
};

RegisterState state;

void reset_state() { state = RegisterState{0, 4, 4, false}; }

bool passed_by_value(const DictSymbol* p) { return (p->SymbolFlags & SF_IS_PASSED_BY_VALUE) != 0; }

bool kept_in_memory(const DictSymbol* s)
{
    return Sym_Is(s, TI_ADDRESS_IS_TAKEN) || Sym_Is(s, TI_IS_VOLATILE_QUALIFIED);
}

} // namespace

/* A volatile object is read and written where it lies, and an addressed one
 * must have an address; either kind of parameter arriving in a register needs
 * a home in the frame.  The narrowed copy of a parameter (a char passed as an
 * int) lies in the parameter's own slot, so its qualifiers count as well. */
bool Param_NeedsFrameHome(const FunctionRecord* dict, const DictSymbol* p)
{
    if (kept_in_memory(p))
        return true;
    if (!dict)
        return false;
    for (const DictSymbol* alias = dict->DeclParamList; alias; alias = alias->Next)
        if (Sym_Kind(alias) == KIND_DEFINED && alias->DefinedSymbol == p && kept_in_memory(alias))
            return true;
    return false;
}

void AllocateAutoChain(FunctionRecord* dict, DictSymbol* first)
{
    if (!first)
        return;
    if (Base_HasAutoGroup()) {
        int32_t count = 0;
        for (DictSymbol* s = first; s; s = s->Next)
            ++count;
        MemSection* section = nullptr;
        CreateMemSection(&section, "&mem_sectionp");
        auto** array = static_cast<DictSymbol**>(AllocSectionMemArrayZero(section, count, (int32_t)sizeof(DictSymbol*)));
        int32_t i = 0;
        for (DictSymbol* s = first; s; s = s->Next)
            array[i++] = s;
        Base_PlaceGroup(array, STATIC_CHAIN_AUTO, count, section);
        dict->AutoSymbolList = nullptr;
        Static_Rechain(dict, STATIC_CHAIN_AUTO, array, count);
        DeleteMemSection(section);
        first = dict->AutoSymbolList;
    }
    for (DictSymbol* s = first; s; s = s->Next) {
        if (Sym_Is(s, TI_IS_ARRAY) && opt_storage_array_boundary != 0)
            s->Boundary = (uint8_t)opt_storage_array_boundary;
        else if ((Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION)) && Sym_DeclaredType(s) != DT_COMPLEX &&
                 s->Boundary < 4)
            s->Boundary = 4;
        AllocateStorageToSymbol(s, SK_STACK);
    }
}

void Param_AllocOnStack(DictSymbol* p)
{
    const bool ppc = Storage_IsTargetPPC();
    if (!ppc && !Storage_IsTargetPA())
        Storage_TargetError("Storage/AllocateParameter", __LINE__);
    if (!passed_by_value(p)) {
        const int32_t size = ppc ? Storage_PointerSize() : 4;
        p->Location = Loc_AllocDummyStack(Sym_Type(p), size, (uint32_t)size);
        Sym_SetSectionKind(p, SK_STACK);
        Loc_AllocMembers(p);
        return;
    }
    if (p->ByteOrBitSize > 8 && !ppc)
        ParamError("DefParams配列に8バイトを越える値渡し仮引数が現れた。ParamExpandフェーズが起動されていない可能性がある。");
    p->Location = Loc_AllocDummyStack(Sym_Type(p), p->ByteOrBitSize, p->Boundary);
    Sym_SetSectionKind(p, SK_STACK);
    Loc_PassLocationToMembers(p);
    Loc_AllocMembers(p);
}

void Param_AssignRegister(FunctionRecord* dict, DictSymbol* p, bool first_pass)
{
    bool in_register = false;
    if (passed_by_value(p)) {
        ++state.ordinal;
        const bool variadic = (dict->ItemFlags & FR_ITEM_VARIADIC) != 0 && dict->DeclParamList;
        const bool stacked_variadic =
            variadic && dict->FirstStackParamPos > 0 && state.ordinal >= dict->FirstStackParamPos;
        int32_t kind = Sym_Type(p);
        if (kind == ATTR_KIND_FLOAT && p->ByteOrBitSize == 4 && !MD_CpuHasFpu()) kind = ATTR_KIND_INTEGER;
        if (stacked_variadic) {
            in_register = false;
        } else if (kind == ATTR_KIND_INTEGER) {
            if (p->ByteOrBitSize <= 4 && state.next_int <= 7) {
                ++state.next_int;
                in_register = true;
            }
        } else if (kind == ATTR_KIND_FLOAT && p->ByteOrBitSize == 8) {
            if (state.next_float <= 10 && MD_CpuHasDoubleFpu()) {
                if (state.next_float & 1) {
                    state.pending_odd = true;
                    state.next_float += 3;
                } else {
                    state.next_float += 2;
                }
                in_register = true;
            }
        } else if (kind == ATTR_KIND_FLOAT) {
            if (state.pending_odd) {
                state.pending_odd = false;
                in_register = true;
            } else if (state.next_float <= 11) {
                ++state.next_float;
                in_register = true;
            }
        }
    }
    if (in_register) {
        if (!first_pass)
            return;
        p->Location = Param_NeedsFrameHome(dict, p) ? Loc_AllocStack(p->ByteOrBitSize, p->Boundary ? p->Boundary : 1)
                                                    : LOC_IN_REGISTER;
        Sym_SetSectionKind(p, SK_STACK);
        Sym_SetKind(p, KIND_OBJECT);
        return;
    }
    if (!first_pass)
        Param_AllocOnStack(p);
}

/* The narrowed copy of a parameter passed in a wider type (a char passed as
 * an int) can come from the unit without its link to the parameter; it names
 * the parameter it stands for, and left unplaced it would share the frame's
 * first bytes with the automatic variables and the stacked arguments.  A
 * parameter kept in its register becomes an object: every entry of the
 * definition's parameter list is a parameter all the same. */
static DictSymbol* parameter_named(const FunctionRecord* dict, const DictSymbol* alias)
{
    for (int32_t i = 0; i < dict->NumOfParams; ++i) {
        DictSymbol* p = dict->DefParams ? dict->DefParams[i] : nullptr;
        if (p && p != alias && Sym_Kind(p) != KIND_DEFINED && p->Ident && p->Ident == alias->Ident)
            return p;
    }
    return nullptr;
}

void AllocateParameters(FunctionRecord* dict)
{
    /* the narrowed copies are linked first: whether a register parameter
     * needs a home depends on them */
    for (DictSymbol* alias = dict->DeclParamList; alias; alias = alias->Next)
        if (Sym_Kind(alias) == KIND_DEFINED && !alias->DefinedSymbol)
            alias->DefinedSymbol = parameter_named(dict, alias);
    Loc_PushFrame();
    for (int pass = 0; pass < 2; ++pass) {
        reset_state();
        for (int32_t i = 0; i < dict->NumOfParams; ++i)
            if (DictSymbol* p = dict->DefParams[i])
                Param_AssignRegister(dict, p, pass == 0);
    }
    Loc_PopFrame();
    for (DictEntry* e = dict->FirstEntry; e; e = e->Next) {
        Loc_PushFrame();
        for (int32_t i = 0; i < e->NumOfParams; ++i)
            if (e->Params[i])
                Param_AllocOnStack(e->Params[i]);
        Loc_PopFrame();
    }
    for (DictSymbol* alias = dict->DeclParamList; alias; alias = alias->Next) {
        if (Sym_Kind(alias) != KIND_DEFINED || !alias->DefinedSymbol)
            continue;
        const DictSymbol* p = alias->DefinedSymbol;
        if (p->Location == LOC_IN_REGISTER) {
            alias->Location = LOC_IN_REGISTER;
        } else if (Storage_IsTargetPPC() && opt_storage_compati_aix_stack_layout) {
            alias->Location = p->Location;
        } else if (Storage_IsTargetPPC() || Storage_IsTargetPA()) {
            int32_t shift = 0;
            if (!KX_Option_Is_EndianLittle() && Sym_Type(alias) == ATTR_KIND_INTEGER) {
                if (alias->ByteOrBitSize == 1)
                    shift = 3;
                else if (alias->ByteOrBitSize == 2)
                    shift = 2;
            }
            alias->Location = p->Location + shift;
        } else {
            Storage_TargetError("Storage/AllocateParameter", __LINE__);
        }
        Sym_SetSectionKind(alias, Sym_SectionKind(p));
    }
}
