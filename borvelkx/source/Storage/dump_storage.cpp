/*
 * The storage dumps.  Every name table prints a full-width question mark for a
 * value outside it, so a damaged field shows in the dump instead of ending it.
 */
#include "Storage/dump_storage.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "Storage/toc_support.h"

namespace {

// Walks the function dictionaries from unit_root and prints their symbols, constants and TOC pairs
// as text. Dump_Storage visits each record through dump_dicts; Dump_FuncDict hands its lists to
// Dump_Chain, which prints a symbol and then, through Dump_Member, the members below it.
// Dump_Symbol ends each of these paths and picks the short or the long form by
// opt_storage_kx_symbol_dump. Since the short form uses another stream than the headings, the
// callers flush at each change of stream, or the lines would come out in the wrong order when both
// go to one place.
const char* const kUnknown = "？";

// N is deduced from the table, so the bound follows its initializer. The negative test has to come
// before the cast, which would turn -1 into a huge index. With the seven class names, code 6 gives
// C_DEF and code 7 gives the question mark.
template <size_t N> const char* name_of(const char* const (&table)[N], int32_t code)
{
    return code >= 0 && (size_t)code < N ? table[code] : kUnknown;
}

// In this and the following tables the position is the code itself, so a name inserted in the
// middle renames every code after it.
const char* const kAttrNames[] = {"VOID", "SI_1", "UI_1",  "SI_2",   "UI_2",  "SI_4",  "UI_4",  "PTR",
                                  "SI_8", "F_4",  "F_8",   "F_16",   "C_8",   "C_16",  "C_32",  "STRING",
                                  "STRUCT", "SI_16", "UI_8", "FIX_2", "FIX_4", "ACC_4", "ACC_8", "OTHER"};
const char* const kSectionNames[] = {"NO_LOC", "DATA", "S_DATA", "S_BSS", "BSS",
                                     "STACK",  "F_LIT", "I_LIT", "S_LIT", "A_LIT"};
const char* const kClassNames[] = {"E_DEF", "E_DECL", "FORMAL", "STATIC", "AUTO", "REG", "C_DEF"};
const char* const kKindNames[] = {"FUNC", "ENTRY", "OBJ", "PARAM", "FUNC_RET", "LABEL", "MEMBER", "DEFINED",
                                  "NAMELIST"};
const char* const kConstKindNames[] = {"CONST_VALUE", "ALL_CONST", "AGGREGATE_LITERAL"};

bool is_aggregate(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION); }

// The declared type is tested before the aggregate flags, so a pointer to a structure shows as PTR
// and not as STRUCT. An array pointer with an adjustable total length is left out of that test and
// is named by what it holds.
int32_t symbol_attr_code(const DictSymbol* s)
{
    const int32_t dt = Sym_DeclaredType(s);
    if (dt == DT_POINTER || (dt == DT_ARRAY_POINTER && !(s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)))
        return ATTR_POINTER;
    if (is_aggregate(s))
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Sym_Type(s), s->Attribute);
}

const char* aggregate_form(const DictSymbol* s)
{
    const bool array = Sym_Is(s, TI_IS_ARRAY);
    if (Sym_Is(s, TI_IS_STRUCT))
        return array ? "構造体配列" : "構造体";
    if (Sym_Is(s, TI_IS_UNION))
        return array ? "共用体配列" : "共用体";
    return "スカラ";
}

// Copies by the stored length instead of looking for a terminator; a symbol without an identifier
// gives an empty string.
std::string name_text(const DictSymbol* s)
{
    return s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

// The table is indexed directly here, so the range is tested first, and a kind outside it goes to
// LogicalError instead of being printed as unknown.
const char* kind_name(const DictSymbol* s)
{
    const int32_t k = Sym_Kind(s);
    if (k < 0 || k > KIND_NAMELIST)
        LogicalError("Storage/DumpStorage", __LINE__, 1, "シンボルのKindがおかしい", nullptr);
    return kKindNames[k];
}

// Gives -1 when the total length is adjustable, which the short form's %04d prints as -001. For
// bit fields, aggregates, arrays and strings the stored size is shown as it stands; other symbols
// ask the dictionary for the size of their type.
int32_t symbol_size(const DictSymbol* s)
{
    if (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
        return -1;
    if (Sym_Is(s, TI_IS_BIT_FIELD) || is_aggregate(s) || Sym_Is(s, TI_IS_ARRAY) ||
        Sym_Type(s) == ATTR_KIND_STRING)
        return s->ByteOrBitSize;
    return Dict_SymbolByteSize(s);
}

// Prints a record before the ones nested in it. Siblings are taken by the loop and nesting by
// recursion, so the depth limit bounds the nesting, not the number of siblings.
void dump_dicts(FunctionRecord* f, int depth)
{
    for (; f && depth < 1000; f = f->NextDecl) {
        Dump_FuncDict(f);
        dump_dicts(f->FirstNested, depth + 1);
    }
}

} // namespace

void Dump_Symbol(DictSymbol* s)
{
    if (opt_storage_kx_symbol_dump) {
        std::printf("Sec:%04d-", (int)s->MapSectionNo);
        std::printf("Map:%08x-", s->MapAddress);
        std::printf("Loc:%08x-", (uint32_t)s->Location);
        std::printf("Bnd:%02d-", s->Boundary);
        std::printf(" Class:%s", name_of(kClassNames, Sym_Class(s)));
        std::printf(" Kind:%s ", kind_name(s));
        std::printf("Siz:%04d : ", symbol_size(s));
        // Written character by character up to the stored length, so no terminator is needed.
        if (!s->Ident)
            std::printf("<nul>");
        else
            for (int32_t i = 0; i < s->Ident->length; ++i)
                std::putchar(s->Ident->text[i]);
        std::putchar('\n');
        return;
    }
    if (Sym_Kind(s) == KIND_LABEL)
        std::fprintf(stderr, "[L%d] ", s->LabelNo);
    const std::string name = name_text(s);
    // The address serves to tell symbols apart within one dump; on a 64-bit host just the low half
    // is shown, so 0x7f0012345678 prints as 0x12345678.
    std::fprintf(stderr, "0x%08x", (uint32_t)reinterpret_cast<uintptr_t>(s));
    std::fprintf(stderr, "  NAME:%s", s->Ident ? name.c_str() : kUnknown);
    std::fprintf(stderr, "  ATTR:%s", name_of(kAttrNames, symbol_attr_code(s)));
    std::fprintf(stderr, "  SECTION:%s", name_of(kSectionNames, Sym_SectionKind(s)));
    std::fprintf(stderr, "  CLASS:%s", name_of(kClassNames, Sym_Class(s)));
    std::fprintf(stderr, "  KIND:%s", kind_name(s));
    std::fprintf(stderr, "  LOC:%d", s->Location);
    std::fprintf(stderr, "  BND:%d", s->Boundary);
    std::fprintf(stderr, "  BIT:%d", s->BitOffset);
    std::fprintf(stderr, "  TOC:%d", (s->StorageFlags & SYM_IS_TOC_DATA) ? 1 : 0);
    std::fprintf(stderr, "  INIT_VALUE:%d", Sym_Is(s, TI_HAS_INIT_VALUE) ? 1 : 0);
    std::fprintf(stderr, "  SIZE:%d", symbol_size(s));
    std::fprintf(stderr, "  %s\n", aggregate_form(s));
}

void Dump_Member(DictSymbol* s, const char* indentation)
{
    // The indentation goes to stderr while the symbol may follow on stdout, so both are flushed
    // around it to keep the two parts on one line.
    std::fflush(stdout);
    std::fprintf(stderr, "%s", indentation);
    std::fflush(stderr);
    Dump_Symbol(s);
    if (!is_aggregate(s))
        return;
    // The bar runs on beside the members while this symbol still has a sibling to come; below the
    // last sibling blanks take its place.
    const std::string deeper = std::string(indentation) + (s->Next ? "│" : "  ");
    for (DictSymbol* m = s->MemberList; m; m = m->Next)
        Dump_Member(m, deeper.c_str());
}

void Dump_SymbolTree(DictSymbol* s)
{
    Dump_Symbol(s);
    // A function or defined symbol of aggregate type gets its own line and no member list.
    if (!is_aggregate(s) || Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_DEFINED)
        return;
    for (DictSymbol* m = s->MemberList; m; m = m->Next)
        Dump_Member(m, "");
}

void Dump_Chain(DictSymbol* first, const char* title)
{
    std::fflush(stdout);
    std::fprintf(stderr, "---------------- %s ----------------\n", title);
    std::fflush(stderr);
    // Ends the walk of a chain that has been linked back into itself.
    int32_t guard = 0;
    for (DictSymbol* s = first; s && guard < 10000000; s = s->Next, ++guard)
        Dump_SymbolTree(s);
    std::fflush(stdout);
}

void Dump_Params(DictSymbol** params, int32_t count, const char* title)
{
    std::fflush(stdout);
    std::fprintf(stderr, "---------------- %s ----------------\n", title);
    std::fflush(stderr);
    // A null array or a null slot is skipped, so a count above zero is accepted with no parameters
    // present.
    for (int32_t i = 0; i < count; ++i)
        if (params && params[i])
            Dump_SymbolTree(params[i]);
    std::fflush(stdout);
}

void Dump_FuncDict(FunctionRecord* f)
{
    if (!f)
        LogicalError("Storage/DumpStorage", __LINE__, 1, "ダンプする関数辞書へのポインタがNULL。", nullptr);
    // A record with no symbol or no identifier is still dumped, under a fixed title.
    const std::string name = f->Symbol && f->Symbol->Ident ? name_text(f->Symbol) : "Func0_Dict";
    std::fflush(stdout);
    std::fprintf(stderr, "================ func dict [ %s ] ================\n", name.c_str());
    Dump_Chain(f->StaticSymbolList, "Static Symbol");
    Dump_Chain(f->StaticInitSymbolList, "Static Init Symbol");
    Dump_Chain(f->ExternSymbolList, "Extern Symbol");
    Dump_Chain(f->AutoSymbolList, "Auto Symbol");
    // Needs no flush before it, because Dump_Chain leaves stdout flushed.
    std::fprintf(stderr, "< AutoAreaSize > %d Byte\n", f->AutoAreaSize);
    Dump_Chain(f->TypeSymbolList, "Type Symbol");
    Dump_Chain(f->LabelSymbolList, "Label Symbol");
    Dump_Params(f->DefParams, f->NumOfParams, "Param Symbol");
    if (f->ReturnSymbol)
        std::fprintf(stderr, "  ReturnSymbol attr:%s\n", name_of(kAttrNames, symbol_attr_code(f->ReturnSymbol)));
    std::fflush(stderr);
}

void Dump_Const(Csym* c)
{
    std::fprintf(stderr, "0x%08x", (uint32_t)reinterpret_cast<uintptr_t>(c));
    std::fprintf(stderr, "  KIND:%-18s", name_of(kConstKindNames, Csym_Kind(c)));
    std::fprintf(stderr, "  BYTE:%8d", c->ByteSize);
    std::fprintf(stderr, "  LOCATION:%8d", c->Location);
    std::fprintf(stderr, "  ALIGNED:%-5s", (c->CsymFlags & CSYM_IS_ALIGNED) ? "TRUE" : "FALSE");
    std::fprintf(stderr, "  SECTION:%-6s\n", name_of(kSectionNames, Csym_SectionKind(c)));
}

void Dump_ConstList(Csym* first, const char* title)
{
    std::fprintf(stderr, "---------------- %s ----------------\n", title);
    for (Csym* c = first; c; c = c->Next)
        Dump_Const(c);
}

void Dump_Storage(const char* title)
{
    std::fflush(stdout);
    std::fprintf(stderr, "<<<<<<<<<<<<<<<< dump after %s >>>>>>>>>>>>>>>>\n", title);
    dump_dicts(unit_root, 0);
    // The constant lists have no short form, so they are left out when that form is chosen, and
    // also while no unit is current.
    if (!opt_storage_kx_symbol_dump && Dict_CurrentUnit) {
        UnitDict* u = Dict_CurrentUnit;
        Dump_ConstList(u->int_csym_chain, "Integer Csymbol");
        Dump_ConstList(u->float_csym_chain, "Float Csymbol");
        Dump_ConstList(u->string_csym_chain, "String Csymbol");
        Dump_ConstList(u->bit_csym_chain, "Bit String Csymbol");
        Dump_ConstList(u->aggregate_csym_chain, "Aggregate Csymbol");
    }
    std::fflush(stderr);
}

void Dump_FuncDictByName(const char* name, FunctionRecord* f)
{
    // The whole name must match. On a match the entire unit is dumped, not just this record, so a
    // call can be left in place for every function and speaks up for one.
    if (!f || !f->Symbol || !f->Symbol->Ident || name_text(f->Symbol) != name)
        return;
    const std::string title = std::string("FUNC_DICT( ") + name + " )";
    Dump_Storage(title.c_str());
}

void Dump_TocChain(void) { Dump_Chain(Toc_GetChain(), "toc_chain"); }

namespace {
void dump_pair(DictSymbol* s, int depth)
{
    if (depth > 1000)
        return;
    // A symbol without a TOC symbol prints nothing itself, but its members are still searched
    // below, as a member can have one of its own.
    if (DictSymbol* toc = Toc_GetAddressingSymbol(s)) {
        std::fflush(stdout);
        std::fprintf(stderr, "元のシンボル\n");
        Dump_SymbolTree(s);
        std::fflush(stdout);
        std::fprintf(stderr, "TOCシンボル\n");
        Dump_SymbolTree(toc);
    }
    if (is_aggregate(s) && Sym_Kind(s) != KIND_FUNCTION && Sym_Kind(s) != KIND_DEFINED)
        for (DictSymbol* m = s->MemberList; m; m = m->Next)
            dump_pair(m, depth + 1);
}

// Labels hang on the record of their function, so all records are walked, nested ones included.
void label_pairs(FunctionRecord* f, int depth)
{
    for (; f && depth < 1000; f = f->NextDecl) {
        for (DictSymbol* s = f->LabelSymbolList; s; s = s->Next)
            dump_pair(s, 0);
        label_pairs(f->FirstNested, depth + 1);
    }
}

void function_pairs(FunctionRecord* f, int depth)
{
    for (; f && depth < 1000; f = f->NextDecl) {
        if (f->Symbol)
            dump_pair(f->Symbol, 0);
        function_pairs(f->FirstNested, depth + 1);
    }
}
} // namespace

void Dump_TocSymbols(void)
{
    FunctionRecord* root = unit_root;
    if (!root)
        return;
    // These are the lists of the root record alone; statics held by other records are not visited.
    for (DictSymbol* list : {root->ExternSymbolList, root->StaticSymbolList, root->StaticInitSymbolList})
        for (DictSymbol* s = list; s; s = s->Next)
            dump_pair(s, 0);
    label_pairs(root, 0);
    if (UnitDict* u = Dict_CurrentUnit)
        for (Csym* list : {u->int_csym_chain, u->float_csym_chain, u->string_csym_chain, u->aggregate_csym_chain})
            for (Csym* c = list; c; c = c->Next) {
                std::fflush(stdout);
                std::fprintf(stderr, "元の定数シンボル\n");
                Dump_Const(c);
                std::fprintf(stderr, "TOCシンボル\n");
                // The heading above is printed either way, so a heading with nothing under it
                // means the constant has no TOC symbol.
                if (DictSymbol* toc = Toc_GetSymbol(c))
                    Dump_SymbolTree(toc);
            }
    // Begins after the root record, whose own symbol is therefore not looked up.
    function_pairs(root->NextDecl, 0);
    std::fflush(stdout);
    std::fflush(stderr);
}
