/*
 * Compiler variables for values.  A rewrite that needs a value in a named place
 * moves the expression into a compiler variable by an assignment inserted
 * before the current statement and leaves an ID of the variable in its place.
 * Within the first pass of the phase, variables of the same shape are reused
 * across statements: a ring ordered from least to most recently used remembers
 * each variable with the statement that last used it, and a variable is never
 * given twice to one statement.
 */
#include "ParamExpand/temp_vars.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/allocatable_object.h"
#include "ParamExpand/expand_tools.h"

#define ToolsError(text) LogicalError("ParamExpand/ExpandTools", __LINE__, 1, (text), nullptr)

MemSection* expandMemSection = nullptr;

namespace {

struct TempRecord {
    DictSymbol* symbol;
    int32_t chain;
    ILNode* statement_head;
    TempRecord* prev;
    TempRecord* next;
};

TempRecord* ring = nullptr; /* the sentinel, while the section is open */

void Unlink(TempRecord* r)
{
    r->prev->next = r->next;
    r->next->prev = r->prev;
}

void AppendAtEnd(TempRecord* r)
{
    r->prev = ring->prev;
    r->next = ring;
    ring->prev->next = r;
    ring->prev = r;
}

bool IsAdjustableString(const ILNode* node)
{
    const TypePair t = IL_GetNodeType(node);
    return Attr_KindOfType(t) == ATTR_KIND_STRING && !(t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) &&
           t.Attribute == 0xFFFFFFFFu;
}

/* The symbol that holds a length: the length's own variable, or a new compiler
 * variable that the length expression is stored into first. */
DictSymbol* LengthSymbolOf(ILNode* length)
{
    if (IL_Kind(length) == IL_ID || IL_Kind(length) == IL_OPT_ID)
        return PE_SymbolOfName(length);
    ILNode* holder = IL_NewNode(IL_ARG);
    IL_SetOp(holder, 1, length);
    IL_SetParent(length, holder);
    PE_AssignToTemp(length, CLASS_AUTO, PE_CHAIN_AUTO);
    ILNode* id = IL_Op(holder, 1);
    DictSymbol* symbol = PE_SymbolOfName(id);
    IL_FreeNode(id);
    IL_FreeNode(holder);
    return symbol;
}

} // namespace

void PE_OpenExpandSection(void)
{
    CreateMemSection(&expandMemSection, "&expandMemSection");
    ring = static_cast<TempRecord*>(AllocSectionMemZero(expandMemSection, (int32_t)sizeof(TempRecord)));
    ring->prev = ring->next = ring;
}

void PE_CloseExpandSection(void)
{
    if (expandMemSection)
        DeleteMemSection(expandMemSection);
    expandMemSection = nullptr;
    ring = nullptr;
}

void PE_RecordTemp(DictSymbol* symbol, int32_t chain, ILNode* statement_head)
{
    if (!ring)
        return; /* outside the first pass nothing is reused */
    auto* r = static_cast<TempRecord*>(AllocSectionMemZero(expandMemSection, (int32_t)sizeof(TempRecord)));
    r->symbol = symbol;
    r->chain = chain;
    r->statement_head = statement_head;
    AppendAtEnd(r);
}

ILNode* PE_ReuseTemp(const ILNode* expr, ILNode* type_node, int32_t storage_class, int32_t chain, int32_t section)
{
    if (!ring || ring->next == ring)
        return nullptr;
    const TypePair want = IL_GetNodeType(type_node);
    if ((want.TypeCode & TYPECODE_IS_ARRAY) || IsAdjustableString(type_node))
        return nullptr;
    ILNode* head = IL_GetStmtHead(expr);
    for (TempRecord* r = ring->next; r != ring; r = r->next) {
        DictSymbol* s = r->symbol;
        if (r->statement_head == head)
            continue;
        /* same type and byte size; the sizes of the type queries also tell
         * structures and character values of different lengths apart */
        if (Sym_Type(s) != Attr_KindOfType(want) || PE_SymbolAttrCode(s) != PE_NodeAttrCode(type_node) ||
            Dict_SymbolByteSize(s) != IL_NodeByteSize(type_node))
            continue;
        if (r->chain != chain || Sym_Class(s) != storage_class || Sym_Kind(s) != KIND_OBJECT ||
            Sym_DeclaredType(s) != DT_OTHER)
            continue;
        Unlink(r);
        AppendAtEnd(r);
        r->statement_head = IL_GetStmtHead(type_node);
        if (section == PE_SECTION_FUNCTION || section == PE_SECTION_STATIC) {
            ILNode* id = section == PE_SECTION_FUNCTION ? IL_NewNode(IL_ID) : IL_NewStaticNode(IL_ID);
            IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
            return id;
        }
        IL_SetWordPtr(type_node, IL_WORD_SYMBOL, s);
        return type_node;
    }
    return nullptr;
}

void PE_AssignToTempEx(ILNode* expr, const ILNode* type_node, int32_t storage_class, int32_t chain, int32_t section)
{
    ILNode* v = PE_ReuseTemp(expr, const_cast<ILNode*>(type_node), storage_class, chain, section);
    const bool is_new = v == nullptr;
    if (is_new)
        v = PE_MakeCompilerVariable(storage_class, chain, section);
    PE_SetIdType(type_node, v);
    ILNode* head = IL_GetStmtHead(expr);
    IL_SwapNodes(v, expr);
    ILNode* c = IL_CopyNode(v);
    if (IsAdjustableString(v)) {
        /* A value of run-time length: its variable is allocated for the block,
         * with the length held in a variable of its own. */
        if (!IsAdjustableString(expr))
            ToolsError("生成した無名シンボルの型が調整可能な文字型なのに、代入元ノードの型が調整可能な文字型でない。");
        DictSymbol* length = LengthSymbolOf(PE_StringLength(expr));
        DictSymbol* s = IL_WordPtr<DictSymbol>(v, IL_WORD_SYMBOL);
        s->StringLengthSymbol = length;
        s->SymbolForTotalSize = length;
        s->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
        DictSymbol* base = AllocatableObject_ExpandName(v);
        if (!base)
            ToolsError("調整可能な長さの文字型の一時変数にベースシンボルがない。");
        AllocatableObject_RegisterAllocation(base, length);
        ILNode* assign = PE_MakeAssign(c, expr);
        AllocatableObject_EmitAutoAlloc(base, length);
        PE_InsertBeforeCurrent(assign);
        AllocatableObject_ExpandName(c);
        return;
    }
    PE_InsertAssign(c, expr);
    if (is_new)
        PE_RecordTemp(IL_WordPtr<DictSymbol>(v, IL_WORD_SYMBOL), chain, head);
}

void PE_AssignToTemp(ILNode* expr, int32_t storage_class, int32_t chain)
{
    PE_AssignToTempEx(expr, expr, storage_class, chain, PE_SECTION_FUNCTION);
}

void PE_AssignToTempNode(ILNode* node, int32_t code)
{
    ILNode* t = IL_NewNode(IL_TEMP);
    TypePair type{0, 0};
    type.TypeCode = (uint32_t)Attr_FromAttrCode(&type.Attribute, code) & TYPECODE_KIND_MASK;
    if (code == ATTR_POINTER)
        type.TypeCode |= TYPECODE_IS_POINTER;
    if (code == ATTR_STRUCTURE)
        type.TypeCode |= TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(t, type.Attribute, type.TypeCode);
    ILNode* t2 = IL_CopyNode(t);
    IL_SwapNodes(t, node);
    PE_InsertAssign(t2, node);
    ReplaceLongTemp(t);
    ReplaceLongTemp(t2);
}

ILNode* PE_LengthConst(int64_t n) { return PE_MakeIntConst(opt_param_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4, n); }
