/*
 * The inliner's text dumps of a unit for the compiler's developers: the
 * function chain with each function's record and symbol lists, the symbols
 * with their fields by name, the dimension descriptors and the constant
 * chains, then the MIL of every function.  Dump file n is "dump<n>.inline"
 * in the current directory, opened the first time it is asked for.
 */
#include "MDUMP/inline_dump.h"

#include <cstring>
#include <string>

#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {

FILE* dump_files[4];

std::string prefix(int depth) { return std::string((size_t)(depth <= 0 ? 0 : depth > 5 ? 6 : depth), '\t'); }

const char* name_of(const char* const* names, int count, int value)
{
    return value >= 0 && value < count ? names[value] : "--undefined--";
}

const char* kind_name(int v)
{
    static const char* const n[]
        = { "FUNCTION", "ENTRY", "OBJECT", "PARAMETER", "FUNC_RETURN", "LABEL", "TYPE_MEMBER", "DEFINED", "NAMELIST" };
    return name_of(n, 9, v);
}

const char* class_name(int v)
{
    static const char* const n[]
        = { "EXTERN_DEF", "EXTERN_DECL", "FORMAL_EXTERN", "STATIC", "AUTO", "REGISTER", "COMMON_DEF" };
    return name_of(n, 7, v);
}

const char* section_name(int v)
{
    static const char* const n[] = { "NO_LOCATION", "DATA", "--undefined--", "SHORT_BSS", "BSS", "STACK" };
    return name_of(n, 6, v);
}

const char* type_name(int code)
{
    static const char* const n[] = { "VOID", "SIGNED_INT_1", "UNSIGNED_INT_1", "SIGNED_INT_2", "UNSIGNED_INT_2",
        "SIGNED_INT_4", "UNSIGNED_INT_4", "POINTER", "SIGNED_INT_8", "FLOAT_4", "FLOAT_8", "FLOAT_16", "COMPLEX_8",
        "COMPLEX_16", "COMPLEX_32", "STRING", "STRUCTURE", "--undefined--", "UNSIGNED_INT_8", "--undefined--",
        "--undefined--", "--undefined--", "--undefined--", "OTHER" };
    return name_of(n, 24, code);
}

std::string ident(const DictSymbol* s)
{
    return s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "(null)";
}

unsigned address(const void* p) { return (unsigned)(uintptr_t)p; }

void dump_dims(FILE* f, const ArrayDict* d, int depth)
{
    const std::string p = prefix(depth);
    std::fprintf(f, "%saddress: %x\n", p.c_str(), address(d));
    std::fprintf(f, "%sNumOfDims: %d\n", p.c_str(), d->NumOfDims);
    for (int32_t i = 0; i < d->NumOfDims && i < 64; ++i)
        std::fprintf(f, "%sdim %d: [%d..%d], multiplier: %d\n", p.c_str(), i + 1, (int)d->Dims[i].LowerBound,
            (int)d->Dims[i].UpperBound, (int)d->Dims[i].Multiplier);
    std::fflush(f);
}

} // namespace

FILE* Inline_DumpFile(int n)
{
    if (n < 0 || n > 3) return nullptr;
    if (!dump_files[n]) {
        const std::string name = "dump" + std::to_string(n) + ".inline";
        dump_files[n] = std::fopen(name.c_str(), "w");
    }
    return dump_files[n];
}

void Inline_DumpSymbol(FILE* f, const DictSymbol* s, int depth)
{
    if (!s || depth > 64) return;
    const std::string p = prefix(depth);
    const char* P = p.c_str();
    std::fprintf(f, "%sIdent: %s\n", P, ident(s).c_str());
    std::fprintf(f, "%saddress: %x\n", P, address(s));
    std::fprintf(f, "%sdict_no: %d\n", P, s->dict_no);
    std::fprintf(f, "%sKind: %s\n", P, kind_name(Sym_Kind(s)));
    std::fprintf(f, "%sClass: %s\n", P, class_name(Sym_Class(s)));
    std::fprintf(f, "%sType: %s\n", P, type_name(Attr_ToAttrCode(Sym_Type(s), s->Attribute)));
    std::fprintf(f, "%sSectionKind: %s\n", P, section_name(Sym_SectionKind(s)));
    static const struct {
        uint32_t bit;
        const char* name;
    } flags[] = { { TI_IS_VOLATILE_QUALIFIED, "IsVolatileQualified" }, { TI_IS_CONST_QUALIFIED, "IsConstQualified" },
        { TI_IS_STRUCT, "IsStruct" }, { TI_IS_UNION, "IsUnion" }, { TI_IS_STRUCT_MEMBER, "IsStructMember" },
        { TI_IS_UNION_MEMBER, "IsUnionMember" }, { TI_IS_ARRAY, "IsArray" }, { TI_IS_BIT_FIELD, "IsBitField" },
        { TI_IS_COMPILER_GENERATED, "IsCompilerGenerated" }, { TI_HAS_INIT_VALUE, "HasInitValue" },
        { TI_ADDRESS_IS_TAKEN, "AddressIsTaken" } };
    for (const auto& flag : flags)
        if (s->TypeInfo & flag.bit) std::fprintf(f, "%s%s\n", P, flag.name);
    if (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) std::fprintf(f, "%sIsAdjustableTotalLength\n", P);
    if (s->Parent) std::fprintf(f, "%sParent: %x\n", P, address(s->Parent));
    if (opt_inline_dump_detailed_dict) {
        std::fprintf(f, "%sBoundary: %d\n", P, s->Boundary);
        std::fprintf(f, "%sBitOffset: %d\n", P, s->BitOffset);
        std::fprintf(f, "%sStructNestLevel: %d\n", P, s->StructNestLevel);
        std::fprintf(f, "%sBlockNo: %d\n", P, s->BlockNo);
        std::fprintf(f, "%sBlockNestLevel: %d\n", P, s->BlockNestLevel);
        std::fprintf(f, "%sLocation: %d\n", P, s->Location);
        std::fprintf(f, "%sByteOrBitSize: %d\n", P, s->ByteOrBitSize);
        std::fprintf(f, "%sLabelNo: %d\n", P, s->LabelNo);
        std::fprintf(f, "%sFuncNo: %d\n", P, s->FuncNo);
        std::fprintf(f, "%snext_dict: %x\n", P, address(s->next_dict));
        std::fprintf(f, "%sFrt_No: %x\n", P, (unsigned)s->Frt_No);
    }
    if (!(s->StorageFlags & SYM_HAS_BASE_SYMBOL) && s->Init_IL_Tree) {
        std::fprintf(f, "%sInit_IL_Tree: ", P);
        Hopt_PrintInitTree(f, static_cast<const ILNode*>(s->Init_IL_Tree));
        std::fputs("\n", f);
    }
    if ((s->TypeInfo & TI_IS_ARRAY) && s->Array) {
        std::fprintf(f, "%sArrayDict:\n", P);
        dump_dims(f, s->Array, depth + 1);
    }
    if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) {
        std::fprintf(f, "%sMemberList:\n", P);
        Inline_DumpSymbolList(f, s->MemberList, depth + 1);
    }
    if (Sym_Kind(s) == KIND_DEFINED && s->DefinedSymbol) {
        std::fprintf(f, "%sDefinedSymbol:\n", P);
        Inline_DumpSymbol(f, s->DefinedSymbol, depth + 1);
    }
    std::fflush(f);
}

void Inline_DumpSymbolList(FILE* f, const DictSymbol* s, int depth)
{
    for (int guard = 0; s && guard < 1000000; s = s->Next, ++guard) {
        Inline_DumpSymbol(f, s, depth);
        std::fprintf(f, "%s--------------------------------\n", prefix(depth).c_str());
    }
    std::fflush(f);
}

void Inline_DumpConst(FILE* f, const Csym* c, int depth)
{
    const std::string p = prefix(depth);
    const char* P = p.c_str();
    std::fprintf(f, "%saddress: %x\n", P, address(c));
    std::fprintf(f, "%sKind: ", P);
    if (Csym_Kind(c) == CSYM_CONST_VALUE)
        std::fputs("CONST_VALUE\n", f);
    else if (Csym_Kind(c) == CSYM_AGGREGATE_LITERAL)
        std::fputs("AGGREGATE_LITERAL\n", f);
    const int32_t code = Csym_AttrCode(c);
    std::fprintf(f, "%sType: %s\n", P, type_name(code));
    std::fprintf(f, "%sByteSize: %d\n", P, c->ByteSize);
    std::fprintf(f, "%sValue: ", P);
    const unsigned char* v = c->ConstValue;
    if (Csym_Kind(c) == CSYM_AGGREGATE_LITERAL) {
        Hopt_PrintInitTree(f, static_cast<const ILNode*>(c->Init_IL_Tree));
    } else if ((code == 1 || code == 2) && c->ByteSize >= 1) {
        std::fprintf(f, "%d", v[0]);
    } else if ((code == 3 || code == 4) && c->ByteSize >= 2) {
        std::fprintf(f, "%d", v[0] | (v[1] << 8));
    } else if ((code == 5 || code == 6) && c->ByteSize >= 4) {
        std::fprintf(f, "%d", (int32_t)Csym_Low(c));
    } else if (code == 8 && c->ByteSize >= 8) {
        std::fprintf(f, "%lld", (long long)((uint64_t)Csym_Low(c) | ((uint64_t)Csym_High(c) << 32)));
    } else if (code == 18 && c->ByteSize >= 8) {
        std::fprintf(f, "%llu", (unsigned long long)((uint64_t)Csym_Low(c) | ((uint64_t)Csym_High(c) << 32)));
    } else if (code == 9 && c->ByteSize >= 4) {
        float x;
        std::memcpy(&x, v, 4);
        std::fprintf(f, "%g", (double)x);
    } else if ((code == 10 || code == 11) && c->ByteSize >= 8) {
        double x;
        std::memcpy(&x, v, 8);
        std::fprintf(f, "%g", x);
    } else if (code == 15) {
        for (int32_t i = 0; i < c->ByteSize; ++i) std::fprintf(f, "%c", v[i]);
    } else {
        std::fputs("---", f);
    }
    std::fputs("\n", f);
    std::fprintf(f, "%sLocation: %d\n", P, c->Location);
    std::fprintf(f, "%sSectionKind: %s\n", P, section_name((int)(c->CsymFlags & 0x1F)));
    std::fprintf(f, "%sFrt_No: %d\n", P, (int)c->Word13);
    std::fflush(f);
}

void Inline_DumpConstList(FILE* f, const Csym* c, int depth)
{
    for (int guard = 0; c && guard < 1000000; c = c->Next, ++guard) {
        Inline_DumpConst(f, c, depth);
        std::fprintf(f, "%s--------------------------------\n", prefix(depth).c_str());
    }
    std::fflush(f);
}

void Inline_DumpFuncRecord(FILE* f, const FunctionRecord* r, int depth)
{
    if (!r || depth > 64) return;
    const std::string p = prefix(depth);
    const char* P = p.c_str();
    std::fprintf(f, "%sFuncNo: %d\n", P, r->FuncNo);
    std::fprintf(f, "%sdict_no: %d\n", P, r->dict_no);
    std::fprintf(f, "%saddress: %x\n", P, address(r));
    std::fprintf(f, "%sFuncSymbol:\n", P);
    Inline_DumpSymbol(f, r->Symbol, depth + 1);
    /* storage allocation has not run yet: the areas are empty */
    std::fprintf(f, "%sStaticAreaSize: %d\n", P, 0);
    std::fprintf(f, "%sStaticInitAreaSize: %d\n", P, 0);
    std::fprintf(f, "%sAutoAreaSize: %d\n", P, 0);
    std::fprintf(f, "%sNumOfLabels: %d\n", P, r->LabelCounter);
    std::fprintf(f, "%sNumOfParams: %d\n", P, r->NumOfParams);
    std::fprintf(f, "%sTotalNumOfDefParams: %d\n", P, r->NumOfParams);
    std::fprintf(f, "%snext_dict: %x\n", P, address(r->next_dict));
    static const struct {
        int bit;
        const char* name;
    } flags[] = { { 16, "IsMain" }, { 18, "IsExternal" }, { 19, "HasVariableNumOfDeclParams" },
        { 20, "HasVariableNumOfDefParams" }, { 24, "StoresParamsOnStack" }, { 25, "IsRecursive" },
        { -1, "HasInlinedCode" }, { 27, "IsPragmaInline" } };
    for (const auto& flag : flags)
        if (flag.bit >= 0 && (r->ItemFlags >> flag.bit) & 1) std::fprintf(f, "%s%s\n", P, flag.name);
    if (r->ReturnSymbol) {
        std::fprintf(f, "%sReturnSymbol:\n", P);
        Inline_DumpSymbol(f, r->ReturnSymbol, depth + 1);
    }
    const struct {
        const char* title;
        const DictSymbol* list;
    } lists[] = { { "DeclParamList", r->DeclParamList }, { "StaticSymbolList", r->StaticSymbolList },
        { "StaticInitSymbolList", r->StaticInitSymbolList }, { "ExternSymbolList", r->ExternSymbolList },
        { "AutoSymbolList", r->AutoSymbolList }, { "TypeSymbolList", r->TypeSymbolList },
        { "LabelSymbolList", r->LabelSymbolList } };
    for (const auto& l : lists)
        if (l.list) {
            std::fprintf(f, "%s%s:\n", P, l.title);
            Inline_DumpSymbolList(f, l.list, depth + 1);
        }
    if (r->FuncDeclList) {
        std::fprintf(f, "%sFuncDeclList\n", P);
        Inline_DumpFuncChain(f, r->FuncDeclList, depth + 1);
    }
    if (r->TotalDefParamList) {
        std::fprintf(f, "%sTotalDefParamList:\n", P);
        Inline_DumpSymbolList(f, r->TotalDefParamList, depth + 1);
    }
    std::fputs("\n", f);
    std::fflush(f);
}

void Inline_DumpFuncChain(FILE* f, const FunctionRecord* r, int depth)
{
    for (int guard = 0; r && guard < 1000000; r = r->NextDecl, ++guard) {
        Inline_DumpFuncRecord(f, r, depth);
        std::fprintf(f, "%s================================\n", prefix(depth).c_str());
    }
    std::fflush(f);
}

void Inline_DumpUnit(FILE* f)
{
    if (!f) return;
    std::fprintf(f, ">> CIF_Name:\t%s\n", CmdLine_UnitFileName ? CmdLine_UnitFileName : "");
    std::fprintf(f, ">> Source_Name:\t%s\n", UnitSourceName ? UnitSourceName : "");
    Inline_DumpFuncChain(f, unit_root, 0);
    if (MilGen_FileInfo)
        for (int i : { 0, 3, 4, 6 }) Inline_DumpConstList(f, MilGen_FileInfo->Const[i], 0);
    Hopt_DumpUnitFunctions(f);
    std::fflush(f);
}

void Inline_CloseDumpFiles(void)
{
    for (FILE*& f : dump_files)
        if (f) {
            std::fclose(f);
            f = nullptr;
        }
}
