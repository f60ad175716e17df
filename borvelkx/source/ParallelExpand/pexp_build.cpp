/*
 * The parallel expansion's node builders: one node each, operands linked
 * both ways.
 */
#include "ParallelExpand/pexp_build.h"

#include <cstdio>
#include <cstring>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"

namespace {

constexpr const char* SOURCE = "ParallelExpand/ParallelExpandTool";
/* a loop record of a DO loop's block: its five trees */
constexpr int LOOP_RECORD_TREES = 5;

bool is_aggregate(const DictSymbol* s) { return (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) != 0; }

int32_t plain_code(const DictSymbol* s)
{
    if (Sym_DeclaredType(s) == DT_POINTER)
        return ATTR_POINTER;
    if (is_aggregate(s))
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Sym_Type(s), s->Attribute);
}

/* Each edge record of the list replaced by a new one with the same block,
 * kind and probability: the originals lie in the memory of the function the
 * block came from, which goes when that function has been compiled. */
void renew_edges(BBlockEdge** head, BBlockEdge** tail)
{
    BBlockEdge* prev = nullptr;
    for (BBlockEdge* e = *head; e; e = e->Next) {
        BBlockEdge* n = BBlock_AllocEdge();
        n->BBlock_ = e->BBlock_;
        n->Kind = e->Kind;
        n->BranchProb = e->BranchProb;
        n->Prev = prev;
        if (prev)
            prev->Next = n;
        else
            *head = n;
        prev = n;
    }
    *tail = prev;
}

/* The records of both ends were renewed: no mate hint may point at an old one. */
void clear_mates(BBlock* b)
{
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        e->Mate = nullptr;
    for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        e->Mate = nullptr;
}

void set_code(ILNode* n, int32_t code)
{
    const TypePair t = Par_TypePairOfAttr(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

ILNode* binary(int32_t kind, ILNode* a, ILNode* b) { return Par_NewBinaryNode(kind, a, b); }

ILNode* integer(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = binary(kind, a, b);
    set_code(n, Pexp_IntAttrCode());
    return n;
}

} // namespace

int32_t Pexp_IntAttrCode(void) { return opt_pexp_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

ILNode* Pexp_NewIntConst(int32_t value)
{
    /* a negative value of the 8-byte type keeps its sign in the high word */
    const int32_t code = Pexp_IntAttrCode();
    const uint32_t high = code == ATTR_SIGNED_INT_8 && value < 0 ? 0xFFFFFFFFu : 0u;
    ILNode* n = MakeConstNodeOfCsym(Dict_LookupIntConst(code, (uint32_t)value, high), code);
    set_code(n, code);
    return n;
}

ILNode* Pexp_NewTempNode(int32_t attr)
{
    ILNode* n = IL_NewNode(IL_TEMP);
    set_code(n, attr);
    return n;
}

ILNode* Pexp_NewAdd(ILNode* a, ILNode* b) { return integer(IL_ADD, a, b); }
ILNode* Pexp_NewSub(ILNode* a, ILNode* b) { return integer(IL_SUB, a, b); }
ILNode* Pexp_NewMul(ILNode* a, ILNode* b) { return integer(IL_MUL, a, b); }

ILNode* Pexp_NewIf(ILNode* a, ILNode* b, int32_t cmp)
{
    ILNode* comp = integer(IL_COMP, a, b);
    IL_SetWord32(comp, 3, (uint32_t)(cmp & 0xF));
    return Par_NewUnaryNode(IL_IF, comp);
}

ILNode* Pexp_NewAssign(ILNode* target, ILNode* value) { return binary(IL_ASSIGN, target, value); }
ILNode* Pexp_NewStrAssign(ILNode* target, ILNode* value) { return binary(IL_STR_ASSIGN, target, value); }

ILNode* Pexp_NewSubscriptIndex(int32_t attr, ILNode* base, ILNode* subscripts)
{
    ILNode* n = binary(IL_SUBSCRIPT_INDEX, base, subscripts);
    set_code(n, attr);
    return n;
}

ILNode* Pexp_NewArg(ILNode* e)
{
    ILNode* n = Par_NewUnaryNode(IL_ARG, e);
    set_code(n, Pexp_IntAttrCode());
    return n;
}

ILNode* Pexp_NewArgList(ILNode* e)
{
    ILNode* n = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(n, e);
    return n;
}

DictSymbol* Pexp_SymbolOfNode(const ILNode* node)
{
    if (!node || (IL_Kind(node) != IL_ID && IL_Kind(node) != IL_ARRAY_BASE))
        return nullptr;
    return IL_WordPtr<DictSymbol>(node, IL_WORD_SYMBOL);
}

int32_t Pexp_SymbolAttrCode(const DictSymbol* symbol)
{
    if (Sym_DeclaredType(symbol) != DT_COMPLEX)
        return plain_code(symbol);
    const DictSymbol* part = symbol->MemberList;
    switch (part ? Attr_ToAttrCode(Sym_Type(part), part->Attribute) : -1) {
    case ATTR_FLOAT_4: return ATTR_COMPLEX_8;
    case ATTR_FLOAT_8: return ATTR_COMPLEX_16;
    case ATTR_FLOAT_16: return ATTR_COMPLEX_32;
    default: LogicalError("ParallelExpand/ParallelAnalyze", __LINE__, 1, "COMPLEXのシンボル辞書がおかしい", nullptr);
    }
}

ILNode* Pexp_NewIDNode(DictSymbol* symbol)
{
    ILNode* n = IL_NewNode(IL_ID);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, symbol);
    set_code(n, plain_code(symbol));
    return n;
}

ILNode* Pexp_NewLibCall(DictSymbol* routine, ILNode* args)
{
    ILNode* n = binary(IL_LIB_CALL, args, Pexp_NewIDNode(routine));
    set_code(n, plain_code(routine));
    return n;
}

ILNode* Pexp_CopyTree(const ILNode* node)
{
    if (!node)
        return nullptr;
    if (!IL_HasWalkableShape(node))
        LogicalError(SOURCE, __LINE__, 1, "ノードの子供情報がおかしい", nullptr);
    ILNode* c = IL_CopyNode(node);
    /* the copy's operands and links are its own, not the original's */
    const int32_t shape = IL_Shape(node);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY)
        for (int i = 1; i < shape; ++i)
            IL_SetOp(c, i, nullptr);
    else if (shape == IL_SHAPE_LIST) {
        IL_SetListFirst(c, nullptr);
        IL_SetListLast(c, nullptr);
    }
    IL_SetParent(c, nullptr);
    IL_CopyChildren(node, c, [](const ILNode* child, int) { return Pexp_CopyTree(child); });
    return c;
}

DictSymbol* Pexp_NewTempSymbol(const ILNode* temp)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    const TypePair t = IL_GetNodeType(temp);
    Dict_SetSymbolType(&s->Attribute, t);
    Sym_SetClass(s, CLASS_AUTO);
    Sym_SetKind(s, KIND_OBJECT);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    s->FuncNo = current_function ? current_function->FuncNo : 0;
    if (current_function) {
        s->Next = current_function->AutoSymbolList;
        current_function->AutoSymbolList = s;
    }
    s->ByteOrBitSize = Attr_ByteSize(t);
    s->Boundary = (uint8_t)(s->ByteOrBitSize >= 8 ? 8 : 4);
    if ((t.TypeCode & TYPECODE_KIND_MASK) == 6 && t.Attribute == 0xFFFFFFFFu)
        s->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    return s;
}

DictSymbol* Pexp_NewDspSymbol(void)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent("_tk_dsp");
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_STATIC);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    return s;
}

void Pexp_CopyBBlockEdges(BBlock* c)
{
    renew_edges(&c->HeadSuccList, &c->TailSuccList);
    renew_edges(&c->HeadPredList, &c->TailPredList);
    /* the far ends name the copy through records of their own, which the
     * moves kept: they point at this block already */
    clear_mates(c);
    for (BBlockEdge* e = c->HeadSuccList; e; e = e->Next)
        clear_mates(e->BBlock_);
    for (BBlockEdge* e = c->HeadPredList; e; e = e->Next)
        clear_mates(e->BBlock_);
}

BBlock* Pexp_CopyBBlock(BBlock* block)
{
    BBlock* c = BBlock_New();
    c->Kind = block->Kind;
    c->Number = block->Number;
    if (block->DoLoop) {
        auto** from = static_cast<ILNode**>(block->DoLoop);
        auto** to = static_cast<ILNode**>(
            AllocSectionMemZero(BBlockMemSection, (int32_t)(LOOP_RECORD_TREES * sizeof(ILNode*))));
        for (int i = 0; i < LOOP_RECORD_TREES; ++i)
            to[i] = Pexp_CopyTree(from[i]);
        c->DoLoop = to;
    }
    for (ILNode* head : IL_Stmts(block))
        BBlock_InsertStmt(nullptr, Pexp_CopyTree(head), c, 0);
    if (block->Label)
        for (ILNode* l : IL_Elements(block->Label))
            BBlock_AddLabel(IL_CopyTree(l), c, 0);
    BBlock_MovePredEdges(block, c);
    BBlock_MoveSuccEdges(block, c);
    Pexp_CopyBBlockEdges(c);
    BBlock_NoteGraphChange();
    return c;
}

DictSymbol* Pexp_RootSymbol(DictSymbol* symbol)
{
    while (symbol && symbol->Parent)
        symbol = symbol->Parent;
    return symbol;
}

const char* Pexp_NameOf(const DictSymbol* symbol, char* buffer, int size)
{
    buffer[0] = 0;
    if (symbol && symbol->Ident && symbol->Ident->length > 0)
        std::snprintf(buffer, (size_t)size, "%.*s", (int)symbol->Ident->length, symbol->Ident->text);
    return buffer;
}

Pexp_FunctionScope::Pexp_FunctionScope(FunctionRecord* f)
    : saved_function(current_function), saved_trees(IL_TreeMemSection), saved_blocks(BBlockMemSection)
{
    /* the function's trees and blocks live in its own sections, which stay
     * when the function it came from has been compiled */
    IL_ClearNodeFreeLists();
    if (f && IL_TreeMemTbl && BBlockMemTbl && f->FuncNo >= 0 && f->FuncNo < MaxFncdfNo && IL_TreeMemTbl[f->FuncNo]) {
        IL_TreeMemSection = IL_TreeMemTbl[f->FuncNo];
        BBlockMemSection = BBlockMemTbl[f->FuncNo];
    }
    current_function = f;
}

Pexp_FunctionScope::~Pexp_FunctionScope()
{
    IL_ClearNodeFreeLists();
    IL_TreeMemSection = static_cast<MemSection*>(saved_trees);
    BBlockMemSection = static_cast<MemSection*>(saved_blocks);
    current_function = saved_function;
}
