/*
 * Complex symbol splitting.  A dictionary symbol of complex type becomes, in
 * place, a structure of the same size with two floating members, the real part
 * at the structure's location and the imaginary part right after it.  Storage
 * allocation then places it like any structure, and the expression expansion
 * names a member wherever one part is wanted.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ComplexExpand/complex_expand.h"
#include "Dict/dict_mgr.h"
#include "MilGen/cif_unit.h"

void Cx_Error(const char* module, int line, const char* text) { LogicalError(module, line, 1, text, nullptr); }

int32_t ComplexExpand_ByteSize(int32_t precision)
{
    switch (precision) {
    case 0: return 8;
    case 1: return 16;
    case 2: return 32;
    default: CX_IL_ERROR("複素数型のサイズが不正");
    }
}

int32_t Cx_PartSize(int32_t precision) { return precision == 0 ? 4 : precision == 1 ? 8 : 16; }
int32_t Cx_PartAttrCode(int32_t precision)
{
    return precision == 0 ? ATTR_FLOAT_4 : precision == 1 ? ATTR_FLOAT_8 : ATTR_FLOAT_16;
}

namespace {

/* The initial-value trees already expanded, each under its symbol.  The unit
 * record's lists are split again for every function, and an initializer,
 * once expanded, holds no complex value: expanding it again changes nothing
 * and would cost each function the whole of every table of the unit (a
 * table of n function pointers in a unit of n functions took n * n steps). */
std::unordered_map<const DictSymbol*, const void*> expanded_initializers;

/* Set when a split changed a symbol or its initializer (or removed a
 * member's), so that the unit's first split tells whether the unit holds
 * anything the splits act on. */
bool split_changed_something;

uint8_t PartBoundary(int32_t precision)
{
    switch (precision) {
    case 0: return 4;
    case 1:
    case 2: return 8;
    default: CX_DICT_ERROR("複素数型のサイズが不正");
    }
}

std::string NameOf(const DictSymbol* s)
{
    if (s->Ident && s->Ident->length > 0)
        return std::string(s->Ident->text, (size_t)s->Ident->length);
    return std::string();
}

void NamePart(DictSymbol* part, const char* prefix, const DictSymbol* s)
{
    std::string name = NameOf(s);
    char buffer[32];
    if (name.empty()) {
        /* the symbol number is unique within the unit */
        std::snprintf(buffer, sizeof buffer, "%s0x%08x", prefix, (unsigned)s->dict_no);
        name = buffer;
    } else {
        name = prefix + name;
    }
    part->Ident = Dict_NewIdent(name.c_str());
}

DictSymbol* NewPart(const DictSymbol* s)
{
    DictSymbol templ{};
    DictSymbol* p = Dict_NewSymbol(&templ);
    Sym_SetKind(p, Sym_Kind(s));
    Sym_SetClass(p, Sym_Class(s));
    p->FuncNo = s->FuncNo;
    return p;
}

void FixList(DictSymbol* chain) { ComplexExpand_FixSymbol(chain); }

void FixRecordLists(FunctionRecord* f)
{
    FixList(f->Symbol);
    FixList(f->ReturnSymbol);
    FixList(f->DeclParamList);
    FixList(f->StaticSymbolList);
    FixList(f->StaticInitSymbolList);
    FixList(f->ExternSymbolList);
    FixList(f->AutoSymbolList);
    FixList(f->TypeSymbolList);
    FixList(f->TotalDefParamList);
}

void FixEntries(FunctionRecord* f)
{
    for (DictEntry* e = f->FirstEntry; e; e = e->Next) {
        FixList(e->EntrySymbol);
        FixList(e->ReturnSymbol);
    }
}

void FixTree(FunctionRecord* f)
{
    for (; f; f = f->NextDecl) {
        FixRecordLists(f);
        if (f->FuncDeclList && f->FuncDeclList != f)
            FixTree(f->FuncDeclList);
        FixEntries(f);
        if (f->FirstNested)
            FixTree(f->FirstNested);
    }
}

} // namespace

void ComplexExpand_LayoutStruct(int32_t size, int32_t precision, DictSymbol* s, DictSymbol* r, DictSymbol* i)
{
    const uint8_t part_boundary = PartBoundary(precision);
    if (precision < 0 || precision > 2)
        CX_DICT_ERROR("");
    const int32_t part_size = Cx_PartSize(precision);
    Sym_SetType(s, ATTR_KIND_STRING);
    s->Attribute = (uint32_t)ComplexExpand_ByteSize(precision);
    s->ByteOrBitSize = size;
    s->Boundary = 8;
    s->MemberList = r;
    s->TypeInfo |= TI_IS_STRUCT;
    Sym_SetDeclaredType(s, DT_COMPLEX);
    DictSymbol* parts[2] = {r, i};
    for (int k = 0; k < 2; ++k) {
        DictSymbol* p = parts[k];
        Sym_SetType(p, ATTR_KIND_FLOAT);
        p->Attribute = (uint32_t)precision;
        p->ByteOrBitSize = part_size;
        p->Location = s->Location + (k == 1 ? r->ByteOrBitSize : 0);
        p->Boundary = part_boundary;
        p->Parent = s;
        p->Next = k == 0 ? i : nullptr;
        p->TypeInfo |= TI_IS_STRUCT_MEMBER | TI_IS_COMPILER_GENERATED;
        p->StructNestLevel = s->StructNestLevel + 1;
    }
    NamePart(r, "real_", s);
    NamePart(i, "imag_", s);
}

DictSymbol* ComplexExpand_NewStructVariable(int32_t precision, DictSymbol** r, DictSymbol** i)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    Sym_SetDeclaredType(s, DT_COMPLEX);
    FunctionRecord* f = current_function;
    s->FuncNo = f ? f->FuncNo : 0;
    DictSymbol* re = NewPart(s);
    DictSymbol* im = NewPart(s);
    re->TypeInfo |= TI_IS_COMPILER_GENERATED;
    im->TypeInfo |= TI_IS_COMPILER_GENERATED;
    ComplexExpand_LayoutStruct(ComplexExpand_ByteSize(precision), precision, s, re, im);
    if (f) {
        s->Next = f->AutoSymbolList;
        f->AutoSymbolList = s;
    }
    if (r)
        *r = re;
    if (i)
        *i = im;
    return s;
}

void ComplexExpand_FixSymbol(DictSymbol* symbol)
{
    for (DictSymbol* s = symbol; s; s = s->Next) {
        const bool has_base = (s->StorageFlags & SYM_HAS_BASE_SYMBOL) != 0;
        if (Sym_Is(s, TI_IS_ARRAY) && s->Array && s->Array->ArrayDescriptorSymbol && !has_base) {
            s->BaseSymbol = s->Array->ArrayDescriptorSymbol->MemberList;
            s->StorageFlags |= SYM_HAS_BASE_SYMBOL;
            split_changed_something = true;
        }
        if (Sym_Type(s) == ATTR_KIND_COMPLEX && Sym_DeclaredType(s) != DT_POINTER) {
            DictSymbol* r = NewPart(s);
            DictSymbol* i = NewPart(s);
            ComplexExpand_LayoutStruct(s->ByteOrBitSize, (int32_t)(s->Attribute & 7), s, r, i);
            Sym_SetDeclaredType(s, DT_COMPLEX);
            split_changed_something = true;
        }
        /* The first word holds the base symbol instead of a tree once one is set. */
        if (Sym_Is(s, TI_HAS_INIT_VALUE) && !(s->StorageFlags & SYM_HAS_BASE_SYMBOL) && s->Init_IL_Tree) {
            if (s->Parent) {
                s->Init_IL_Tree = nullptr;
                split_changed_something = true;
            } else {
                const auto done = expanded_initializers.find(s);
                if (done == expanded_initializers.end() || done->second != s->Init_IL_Tree) {
                    const bool changed = Cx.changed;
                    Cx.changed = false;
                    s->Init_IL_Tree = ComplexExpand_ExpandInitializer(static_cast<ILNode*>(s->Init_IL_Tree));
                    expanded_initializers[s] = s->Init_IL_Tree;
                    split_changed_something = split_changed_something || Cx.changed;
                    Cx.changed = changed || Cx.changed;
                }
            }
        }
        if (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION))
            ComplexExpand_FixSymbol(s->MemberList);
    }
}

void ComplexExpand_ForgetExpandedInitializers(void)
{
    expanded_initializers.clear();
    split_changed_something = false;
}

bool ComplexExpand_SplitChangedSomething(void) { return split_changed_something; }

bool ComplexExpand_SymbolMaySplit(const DictSymbol* s)
{
    return (Sym_Is(s, TI_IS_ARRAY) && s->Array && s->Array->ArrayDescriptorSymbol) ||
           Sym_Type(s) == ATTR_KIND_COMPLEX || Sym_DeclaredType(s) == DT_COMPLEX || Sym_Is(s, TI_HAS_INIT_VALUE) ||
           Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION);
}

void ComplexExpand_DropComplexConsts(void)
{
    if (!Dict_CurrentUnit)
        return;
    Csym** link = &Dict_CurrentUnit->float_csym_chain;
    while (*link) {
        if (Csym_Type(*link) == ATTR_KIND_COMPLEX)
            *link = (*link)->Next;
        else
            link = &(*link)->Next;
    }
}

void ComplexExpand_FixSymbolsOfFunction(FunctionRecord* record, int32_t tree_mode)
{
    if (!record)
        return;
    if (tree_mode) {
        FixTree(record);
    } else {
        FixRecordLists(record);
        if (record->FuncDeclList)
            FixTree(record->FuncDeclList);
        FixEntries(record);
    }
    if (!CmdLine_DebugInfo)
        ComplexExpand_DropComplexConsts();
}
