/*
 * Builders of the parameter expansion: compiler symbols and their ID nodes,
 * integer constants, assignments inserted before the current statement or into
 * a prolog block, the symbol chains of the function being expanded, and the
 * incoming parameters that stand for dummy arguments.  Every rewrite of the
 * phase makes its new dictionary entries and statements through these, so that
 * they all carry the same marks (compiler-generated, owning function, chain).
 */
#include <cstdio>
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "ParamExpand/expand_tools.h"
#include "Storage/storage_literals.h"

#define ToolsError(text) LogicalError("ParamExpand/ExpandTools", __LINE__, 1, (text), nullptr)

namespace {

FunctionRecord* CurrentFunction(void)
{
    FunctionRecord* f = GetCurrentFunction();
    if (!f)
        ToolsError("展開中の関数が設定されていない。");
    return f;
}

/* The head of a chain of the current function; chain 7 only when removing. */
DictSymbol** ChainHead(int32_t chain, bool removing)
{
    FunctionRecord* f = CurrentFunction();
    switch (chain) {
    case PE_CHAIN_STATIC: return &f->StaticSymbolList;
    case PE_CHAIN_STATIC_INIT: return &f->StaticInitSymbolList;
    case PE_CHAIN_EXTERN: return &f->ExternSymbolList;
    case PE_CHAIN_AUTO: return &f->AutoSymbolList;
    case PE_CHAIN_TYPE: return &f->TypeSymbolList;
    case PE_CHAIN_LABEL: return &f->LabelSymbolList;
    case PE_CHAIN_TOTAL_DEF_PARAM:
        if (removing)
            return &f->TotalDefParamList;
        break;
    default: break;
    }
    if (removing)
        ToolsError("シンボルを削除するチェインの種別が異常。");
    ToolsError("追加すべきチェインを示す引数の値が異常");
}

/* Puts replacement in the place of node under its parent (a slot or a list link). */
void ReplaceInParent(ILNode* node, ILNode* replacement)
{
    ILNode* p = IL_Parent(node);
    if (IL_IsLink(p)) {
        IL_SetLinkElement(p, replacement);
    } else if (p) {
        IL_ForEachChildAt(p, [&](const ILNode* c, int operand) {
            if (operand && c == node)
                IL_SetOp(p, operand, replacement);
        });
    }
    IL_SetParent(replacement, p);
    IL_SetParent(node, nullptr);
}


/* Makes a dummy argument a local of the function: members follow its kind. */
void MakeLocal(DictSymbol* symbol)
{
    Sym_SetKind(symbol, KIND_OBJECT);
    PE_SetStorageClassDeep(symbol);
    Sym_SetClass(symbol, CLASS_AUTO);
    PE_RemoveSymbolFromChain(symbol, PE_CHAIN_TOTAL_DEF_PARAM);
    PE_AddSymbolToChain(symbol, PE_CHAIN_AUTO);
}

void CheckPrologBlock(const BBlock* block)
{
    if (!block)
        ToolsError("挿入するprologBBへのポインタがNULL。");
    if (block->Kind != BB_FUNC_PRO && block->Kind != BB_ENTRY_PRO)
        ToolsError("挿入先BBの種別がFUNC_PROLOGでもENTRY_PROLOGでもない。");
}

DictSymbol* pe_void_symbol = nullptr;
int32_t pe_c_base_counter = 0;
int32_t pe_e_base_counter = 0;

} // namespace

/* --- Symbols ------------------------------------------------------------------ */

DictSymbol* PE_NewCompilerSymbol(int32_t storage_class, int32_t chain)
{
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetClass(s, storage_class);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    s->FuncNo = CurrentFunction()->FuncNo;
    PE_PutSymbolOnChain(s, chain);
    return s;
}

ILNode* PE_MakeCompilerVariable(int32_t storage_class, int32_t chain, int32_t section)
{
    if (section != PE_SECTION_FUNCTION && section != PE_SECTION_STATIC)
        ToolsError("IDを作成する領域の属性が異常。");
    DictSymbol* s = PE_NewCompilerSymbol(storage_class, chain);
    ILNode* id = section == PE_SECTION_FUNCTION ? IL_NewNode(IL_ID) : IL_NewStaticNode(IL_ID);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
    return id;
}

DictSymbol* PE_NewPointerSymbol(int32_t storage_class, int32_t chain)
{
    DictSymbol* s = PE_NewCompilerSymbol(storage_class, chain);
    const TypePair t = PE_TypeOfCode(ATTR_POINTER);
    Dict_SetSymbolType(&s->Attribute, t);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetDeclaredType(s, DT_POINTER);
    s->ByteOrBitSize = PointerSize;
    s->Boundary = (uint8_t)PointerSize;
    s->SymbolFlags |= SF_IS_ACCESSED_BY_INTERNAL_FUNC;
    return s;
}

void PE_ForgetVoidSymbol(void)
{
    pe_void_symbol = nullptr;
}

DictSymbol* PE_VoidSymbol(void)
{
    if (!pe_void_symbol) {
        DictSymbol* s = PE_NewCompilerSymbol(CLASS_AUTO, PE_CHAIN_TYPE);
        Sym_SetType(s, ATTR_KIND_VOID);
        Sym_SetKind(s, KIND_TYPE_MEMBER);
        Sym_SetDeclaredType(s, DT_OTHER);
        pe_void_symbol = s;
    }
    return pe_void_symbol;
}

ILNode* PE_MakeIdOfSymbol(DictSymbol* symbol)
{
    ILNode* id = IL_NewNode(IL_ID);
    const TypePair t = Dict_GetSymbolType(&symbol->Attribute);
    uint32_t code = t.TypeCode & TYPECODE_KIND_MASK;
    if (Sym_Is(symbol, TI_IS_VOLATILE_QUALIFIED))
        code |= TYPECODE_IS_VOLATILE;
    if (Sym_Is(symbol, TI_IS_CONST_QUALIFIED))
        code |= TYPECODE_IS_CONSTANT;
    if (Sym_Is(symbol, TI_IS_ARRAY))
        code |= TYPECODE_IS_ARRAY;
    if (Sym_DeclaredType(symbol) == DT_POINTER)
        code |= TYPECODE_IS_POINTER;
    if (Sym_Is(symbol, TI_IS_STRUCT) || Sym_Is(symbol, TI_IS_UNION))
        code |= TYPECODE_IS_STRUCTURE;
    code |= ((symbol->ExtraFlags >> EF_DSP_SHIFT) & 0xF) << 13;
    IL_SetNodeType(id, t.Attribute, code);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, symbol);
    return id;
}

ILNode* PE_MakeRoutineId(const char* name)
{
    ILNode* id = PE_MakeCompilerVariable(CLASS_STATIC, PE_CHAIN_EXTERN, PE_SECTION_FUNCTION);
    const TypePair t = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    DictSymbol* s = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
    Dict_SetSymbolType(&s->Attribute, t);
    PE_CopyNodeAttrsToSymbol(id, s);
    Sym_SetKind(s, KIND_FUNCTION);
    s->Ident = Dict_NewName(name);
    return id;
}

ILNode* PE_MakeSymbolCopy(const DictSymbol* symbol, int32_t chain)
{
    DictSymbol* c = Dict_NewSymbol(symbol);
    c->TypeInfo |= TI_IS_COMPILER_GENERATED;
    PE_AddSymbolToChain(c, chain);
    return PE_MakeIdOfSymbol(c);
}

void PE_SetIdType(const ILNode* node, ILNode* id)
{
    if (!id || IL_Kind(id) != IL_ID)
        ToolsError("第2引数がIDノードでない。");
    const TypePair t = IL_GetNodeType(node);
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    if (DictSymbol* s = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL)) {
        Dict_SetSymbolType(&s->Attribute, t);
        PE_CopyNodeAttrsToSymbol(node, s);
    }
}

DictSymbol* PE_FindSymbolOfName(const ILNode* node)
{
    if (node && (IL_Kind(node) == IL_ID || IL_Kind(node) == IL_ARRAY_BASE))
        return IL_WordPtr<DictSymbol>(node, IL_WORD_SYMBOL);
    /* An OPT_ID reaches its symbol through the data-flow Object of its variable. */
    if (node && IL_Kind(node) == IL_OPT_ID) {
        const RefPoint* r = RP(node);
        if (r && r->Object && r->Object->Symbol)
            return r->Object->Symbol;
    }
    return nullptr;
}

DictSymbol* PE_SymbolOfName(const ILNode* node)
{
    if (node && (IL_Kind(node) == IL_ID || IL_Kind(node) == IL_ARRAY_BASE))
        return IL_WordPtr<DictSymbol>(node, IL_WORD_SYMBOL);
    if (DictSymbol* s = PE_FindSymbolOfName(node))
        return s;
    ToolsError("処理対象がIDでもOPT_IDでもない。");
}

ILNode* PE_LengthSymbolIdOf(const ILNode* name)
{
    if (!name || (IL_Kind(name) != IL_ID && IL_Kind(name) != IL_ARRAY_BASE))
        ToolsError("処理対象がシンボル辞書へのリンクをもたない。");
    DictSymbol* s = PE_SymbolOfName(name);
    if (!s || !s->StringLengthSymbol)
        ToolsError("処理対象がシンボル辞書へのリンクをもたない。");
    return PE_MakeIdOfSymbol(s->StringLengthSymbol);
}

void PE_PutSymbolOnChain(DictSymbol* symbol, int32_t chain)
{
    if (chain == PE_CHAIN_NONE)
        return;
    DictSymbol** head = ChainHead(chain, false);
    symbol->Next = *head;
    *head = symbol;
    symbol->FuncNo = CurrentFunction()->FuncNo;
}

void PE_AddSymbolToChain(DictSymbol* symbol, int32_t chain)
{
    if (chain == PE_CHAIN_NONE)
        return;
    for (DictSymbol* s = *ChainHead(chain, false); s; s = s->Next)
        if (s == symbol) {
            symbol->FuncNo = CurrentFunction()->FuncNo;
            return;
        }
    PE_PutSymbolOnChain(symbol, chain);
}

int32_t PE_RemoveSymbolFromChain(DictSymbol* symbol, int32_t chain)
{
    DictSymbol** link = ChainHead(chain, true);
    for (; *link; link = &(*link)->Next)
        if (*link == symbol) {
            *link = symbol->Next;
            symbol->Next = nullptr;
            return 1;
        }
    return 0;
}

void PE_SetStorageClassDeep(DictSymbol* symbol)
{
    if (!Sym_Is(symbol, TI_IS_STRUCT) && !Sym_Is(symbol, TI_IS_UNION))
        return;
    for (DictSymbol* m = symbol->MemberList; m; m = m->Next) {
        Sym_SetKind(m, Sym_Kind(symbol));
        PE_SetStorageClassDeep(m);
    }
}

/* --- Constants ---------------------------------------------------------------- */

/* the value's 64 bits as they are, the node typed as the code */
ILNode* PE_MakeIntConst(int32_t code, int64_t value)
{
    return MakeIntConstNode(code, (uint64_t)value, INT_CONST_TYPE_OF_CODE);
}

/* --- Statements --------------------------------------------------------------- */

ILNode* PE_MakeAssign(ILNode* target, ILNode* source)
{
    const int32_t code = PE_NodeAttrCode(target);
    const bool whole = code == ATTR_STRING || code == ATTR_STRUCTURE || code == ATTR_OTHER;
    ILNode* a = IL_NewNode(whole ? IL_STR_ASSIGN : IL_ASSIGN);
    IL_SetOperand(a, 1, target);
    IL_SetOperand(a, 2, source);
    return a;
}

void PE_InsertBeforeCurrent(ILNode* statement)
{
    ILNode* head = GetCurrentStmtHead();
    BBlock* block = head ? IL_GetBBlockOfNode(head) : nullptr;
    if (!block)
        ToolsError("挿入位置の文が基本ブロックにない。");
    BBlock_InsertStmt(head, statement, block, 1);
}

void PE_InsertAssign(ILNode* target, ILNode* source) { PE_InsertBeforeCurrent(PE_MakeAssign(target, source)); }

void PE_InsertPrologAssign(ILNode* target, ILNode* source, BBlock* block)
{
    CheckPrologBlock(block);
    BBlock_InsertStmt(nullptr, PE_MakeAssign(target, source), block, 1);
}

void PE_MakeIndirectAssign(ILNode* target, ILNode* pointer_id, BBlock* block)
{
    CheckPrologBlock(block);
    ILNode* indirect = IL_NewNode(IL_INDIRECT);
    const TypePair t = IL_GetNodeType(target);
    IL_SetNodeType(indirect, t.Attribute, t.TypeCode);
    IL_SetOperand(indirect, 1, pointer_id);
    BBlock_InsertStmt(nullptr, PE_MakeAssign(target, indirect), block, 1);
}

BBlock* PE_FuncPrologBlock(void)
{
    BBlock* start = CurrentFunction()->FirstBBlock;
    if (!start)
        ToolsError("関数のSTART BBへのポインタがNULL。");
    if (start->Kind != BB_START)
        ToolsError("関数辞書のBBlockHeadが指すBBの種別がSTART BBでない。");
    if (BBlock_NumSucc(start) <= 0)
        ToolsError("startBBのサクセッサの数が0以下。");
    BBlock* prolog = start->HeadSuccList ? start->HeadSuccList->BBlock_ : nullptr;
    if (!prolog)
        ToolsError("startBBの最初のサクセッサへのポインタがNULL。");
    if (prolog->Kind != BB_FUNC_PRO)
        ToolsError("関数辞書のBBlockHeadが指すBBの最初のプレディセッサBBの種別がFUNC_PROLOGでない。");
    return prolog;
}

BBlock* PE_EntryPrologBlock(const EntryRecord* entry)
{
    BBlock* prolog = entry ? entry->PrologueBBlock : nullptr;
    if (!prolog)
        ToolsError("Entry辞書のBBlockHeadがNULL。");
    if (prolog->Kind != BB_ENTRY_PRO)
        ToolsError("Entry辞書のBBlockHeadが指すBBの種別がENTRY_PROLOGでない。");
    return prolog;
}

/* --- Dummy arguments ------------------------------------------------------------ */

DictSymbol* PE_MakeDummyArgBase(DictSymbol* symbol, BBlock* block)
{
    if (symbol->SymbolFlags & SF_IS_PASSED_BY_VALUE) {
        ILNode* copy_id = PE_MakeSymbolCopy(symbol, PE_CHAIN_NONE);
        DictSymbol* c = IL_WordPtr<DictSymbol>(copy_id, IL_WORD_SYMBOL);
        c->Ident = nullptr;
        Sym_SetKind(c, KIND_PARAMETER);
        c->Array = symbol->Array;
        c->ByteOrBitSize = symbol->ByteOrBitSize;
        c->BaseSymbol = symbol->BaseSymbol;
        MakeLocal(symbol);
        PE_InsertPrologAssign(PE_MakeIdOfSymbol(symbol), copy_id, block);
        return c;
    }
    if (!(symbol->StorageFlags & SYM_HAS_BASE_SYMBOL)) {
        DictSymbol* base = PE_NewPointerSymbol(CLASS_AUTO, PE_CHAIN_AUTO);
        base->Ident = Dict_NewName(PE_NumberedName("#c_base", pe_c_base_counter++));
        base->StorageFlags |= 1u << 11;
        symbol->BaseSymbol = base;
        symbol->StorageFlags |= SYM_HAS_BASE_SYMBOL | SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME;
        PE_RemoveSymbolFromChain(symbol, PE_CHAIN_TOTAL_DEF_PARAM);
    }
    DictSymbol* incoming = PE_NewPointerSymbol(CLASS_AUTO, PE_CHAIN_NONE);
    incoming->Ident = Dict_NewName(PE_NumberedName("#e_base", pe_e_base_counter++));
    incoming->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    Sym_SetKind(incoming, KIND_PARAMETER);
    PE_InsertPrologAssign(PE_MakeIdOfSymbol(symbol->BaseSymbol), PE_MakeIdOfSymbol(incoming), block);
    return incoming;
}

DictSymbol* PE_MakePointerParamForCopy(DictSymbol* symbol, BBlock* block)
{
    DictSymbol* p = PE_NewPointerSymbol(CLASS_AUTO, PE_CHAIN_NONE);
    Sym_SetKind(p, KIND_PARAMETER);
    MakeLocal(symbol);
    PE_MakeIndirectAssign(PE_MakeIdOfSymbol(symbol), PE_MakeIdOfSymbol(p), block);
    return p;
}

/* --- Miscellaneous -------------------------------------------------------------- */

const char* PE_NumberedName(const char* prefix, int32_t n)
{
    static char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s%04d", prefix, n);
    return buffer;
}

int32_t PE_NameInList(const char* text, const char* const* list)
{
    if (!text || !list)
        ToolsError("引数がNULL。");
    for (; *list; ++list)
        if (std::strcmp(text, *list) == 0)
            return 1;
    return 0;
}

bool PE_HasAddress(const ILNode* node)
{
    switch (IL_Kind(node)) {
    case IL_BITFIELD:
    case IL_BIT_INDEX:
    case IL_BYTE_INDEX:
    case IL_ELEMENT:
    case IL_ID:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_OPT_ID:
    case IL_SCALE_INDEX:
    case IL_SUBSTR:
    case IL_TYPE_CAST:
        return true;
    case IL_CONST: {
        const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
        return c && Storage_ConstNeedsLiteral(c);
    }
    case IL_SUBSCRIPT_INDEX:
        ToolsError("SUBSCRIPT_INDEXがParamExpandに現われた。");
    default:
        return false;
    }
}

ILNode* PE_CallArgList(ILNode* call)
{
    ILNode* list = IL_Op(call, 1);
    if (!list) {
        list = IL_NewNode(IL_ARG_LIST);
        IL_SetOperand(call, 1, list);
    }
    return list;
}

void PE_TakePlaceOf(ILNode* node, ILNode* by)
{
    if (IL_Parent(by))
        IL_DetachNode(by);
    ReplaceInParent(node, by);
    IL_SetParent(node, nullptr);
}

void PE_InsertConvForInt8(ILNode* parent, ILNode* operand)
{
    const TypePair tp = IL_GetNodeType(parent);
    const TypePair to = IL_GetNodeType(operand);
    if (Attr_KindOfType(tp) != ATTR_KIND_INTEGER || Attr_KindOfType(to) != ATTR_KIND_INTEGER)
        return;
    const int32_t sp = Attr_IntByteSize(tp.Attribute);
    const int32_t so = Attr_IntByteSize(to.Attribute);
    if (!((sp == 8 && so < 8) || (so == 8 && sp < 8)))
        return;
    ILNode* conv = IL_NewNode(IL_CONV);
    IL_SetNodeType(conv, tp.Attribute, tp.TypeCode);
    ReplaceInParent(operand, conv);
    IL_SetOperand(conv, 1, operand);
    IL_SetHeader(operand, IL_Header(operand) & ~(1u << 17));
}

/* The kinds that name a storage place or a constant: a leaf, a member or
 * element of one, or a cast of one. */
bool PE_IsNameKind(int32_t kind)
{
    switch (kind) {
    case IL_BITFIELD:
    case IL_BIT_INDEX:
    case IL_BYTE_INDEX:
    case IL_CONST:
    case IL_ELEMENT:
    case IL_ID:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX:
    case IL_SUBSTR:
    case IL_TEMP:
    case IL_TYPE_CAST:
        return true;
    default:
        return false;
    }
}
