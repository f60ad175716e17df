/*
 * Bound checks of expanded array references.  The walk records one request
 * per checked reference; afterwards each becomes code before its statement:
 * the subscripts are evaluated into temporaries (leaves are used as they are),
 * each is compared with its dimension's lower and upper bound, and when any
 * comparison holds a new block calls _tk_subck with the array's name, the
 * number of subscripts and their values, first declared dimension first.  The
 * statement follows in its own block, reached either way.
 */
#include <cstring>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "MEM/mem_mgr.h"
#include "SubscriptExpand/subscript_expand.h"

#define CheckError(text) LogicalError("SubscriptExpand/make_subcheck", __LINE__, 1, (text), nullptr)

// The walk in subscript_expand.cpp creates this section before its first request and deletes it
// after the last check is made, so nothing allocated here may be kept beyond one run.
extern MemSection* subscriptMem;

namespace {

// `subscripts` is a copy the walk takes before it dismantles the original list, and the request
// owns it. `access` is the already expanded node, still in its tree, through which the statement
// to guard is found.
struct SubcheckRequest {
    const ArrayDict* array;
    const char* name;
    ILNode* subscripts;
    ILNode* access;
    SubcheckRequest* next;
};

// A first-in, first-out queue. Both pointers are null or both are set, because appending looks
// only at `last_request`.
SubcheckRequest *first_request, *last_request;
// Shared by all report calls of a unit. It is linked into the unit's extern list, so it must be
// forgotten when the unit changes.
DictSymbol* tk_subck;

void set_op(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    if (child)
        IL_SetParent(child, parent);
}

// Follows the walk's index code, a signed integer of 4 bytes, or of 8 in 64-bit mode, so
// comparisons have the width of the index arithmetic.
TypePair index_type()
{
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, SubscriptExpand_IndexAttr()) & TYPECODE_KIND_MASK;
    return t;
}

ILNode* typed(int32_t kind, TypePair t)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

// The constant is looked up by its two 32-bit halves, sign extension included: -1 is passed as
// 0xFFFFFFFF twice.
ILNode* int_const(int32_t code, int64_t value)
{
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code) & TYPECODE_KIND_MASK;
    ILNode* n = typed(IL_CONST, t);
    const uint64_t v = (uint64_t)value;
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(code, (uint32_t)v, (uint32_t)(v >> 32)));
    return n;
}

ILNode* id_of(DictSymbol* s)
{
    ILNode* n = IL_NewNode(IL_ID);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
    const TypePair t = Dict_GetSymbolType(&s->Attribute);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

// Both operands become children of the new node, so a tree needed in two places must be copied
// first.
ILNode* binary(int32_t kind, TypePair t, ILNode* a, ILNode* b)
{
    ILNode* n = typed(kind, t);
    set_op(n, 1, a);
    set_op(n, 2, b);
    return n;
}

ILNode* comp(int32_t condition, ILNode* a, ILNode* b)
{
    ILNode* n = binary(IL_COMP, index_type(), a, b);
    IL_SetWord32(n, 3, condition);
    return n;
}

ILNode* assign(ILNode* target, ILNode* value)
{
    ILNode* n = IL_NewNode(IL_ASSIGN);
    set_op(n, 1, target);
    set_op(n, 2, value);
    return n;
}

// Built on the first failed-check call of the unit and reused afterwards, so the extern list
// receives it once.
DictSymbol* subck_symbol()
{
    if (tk_subck)
        return tk_subck;
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    s->Ident = Dict_NewName("_tk_subck");
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_STATIC);
    Sym_SetDeclaredType(s, DT_POINTER);
    uint32_t attribute = 0;
    Sym_SetType(s, Attr_FromAttrCode(&attribute, ATTR_POINTER));
    s->Attribute = attribute;
    s->Boundary = 4;
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    tk_subck = s;
    return s;
}

ILNode* name_argument(const char* name)
{
    const int32_t n = (int32_t)std::strlen(name);
    // The storage includes the terminating zero but ByteSize does not: "AB" has ByteSize 2 and a
    // made record of 3 bytes.
    Csym* c = Dict_NewCsym(ATTR_STRING, n + 1);
    c->ByteSize = n;
    std::memcpy(c->ConstValue, name, (size_t)n + 1);
    if (Dict_CurrentUnit) {
        c->Next = Dict_CurrentUnit->string_csym_chain;
        Dict_CurrentUnit->string_csym_chain = c;
    }
    /* the front end's initial values hold no record of it: its bytes are
     * given to the object writer as a record of the back end's own */
    MadeInitItem text{};
    text.core_type = INIT_CORE_STRING;
    text.bytes = reinterpret_cast<const uint8_t*>(c->ConstValue);
    text.length = (uint16_t)(n + 1);
    InitData_AddMadeConstant(c, &text, 1);
    TypePair t{(uint32_t)n, ATTR_KIND_STRING};
    ILNode* k = typed(IL_CONST, t);
    IL_SetWordPtr(k, IL_WORD_SYMBOL, c);
    ILNode* arg = typed(IL_ARG, t);
    IL_SetWord32(arg, 3, 1); /* passed by address */
    set_op(arg, 1, k);
    return arg;
}

ILNode* value_argument(ILNode* v)
{
    const TypePair t = IL_GetNodeType(v);
    ILNode* arg = typed(IL_ARG, t);
    set_op(arg, 1, v);
    return arg;
}

/* Where control goes once the report of a failed check returns: past the
 * checked statement, which must not run with a subscript out of its bounds.
 * A statement that ends its block continues along the block's fall-through
 * (its only successor, or the not-taken side of a branch). */
BBlock* after_checked_statement(BBlock* rest, ILNode* head)
{
    // The checked statement already heads `rest`, so splitting at its successor leaves it alone
    // there and yields the block that follows it.
    if (ILNode* next = IL_NextElement(head))
        return BBlock_Split(rest, IL_Op(next, 1));
    BBlockEdge* chosen = rest->HeadSuccList;
    for (BBlockEdge* e = rest->HeadSuccList; e; e = e->Next)
        if (e->Kind == EDGE_NOT_TAKEN) {
            chosen = e;
            break;
        }
    // With no successor at all, an empty split still gives the call block somewhere to go.
    if (!chosen)
        return BBlock_Split(rest, nullptr);
    return chosen->BBlock_;
}

} // namespace

void SubscriptExpand_ResetUnit(void)
{
    tk_subck = nullptr;
    first_request = last_request = nullptr;
}

void SubscriptExpand_AddCheckRequest(const ArrayDict* array, const char* name, ILNode* subscripts, ILNode* access)
{
    auto* r = static_cast<SubcheckRequest*>(AllocSectionMemZero(subscriptMem, (int32_t)sizeof(SubcheckRequest)));
    r->array = array;
    r->name = name;
    r->subscripts = subscripts;
    r->access = access;
    (last_request ? last_request->next : first_request) = r;
    last_request = r;
}

void SubscriptExpand_MakeSubcheck(const ArrayDict* array, const char* name, ILNode* subscripts, ILNode* access)
{
    ILNode* head = IL_GetStmtHead(access);
    // Looked up anew for each request, since an earlier check of the same statement has moved it
    // to another block. Requests arrive in post-order, so for A(B(i)) the check of B comes before
    // the code that loads B(i) to check A.
    BBlock* block = IL_GetBBlockOfNode(access);
    if (!head || !block)
        CheckError("検査する参照が文の中にない");
    ILNode* statement = IL_Op(head, 1);
    std::vector<ILNode*> values;
    std::vector<ILNode*> tests;
    int32_t k = 0;
    // Element k of the list belongs to Dims[k], and record 0 is the rightmost declared dimension.
    for (ILNode* s = IL_ListFirst(subscripts); s; s = IL_NextElement(s), ++k) {
        if (k >= array->NumOfDims)
            CheckError("添字の数が次元数を超える");
        const ArrayDimension& d = array->Dims[k];
        ILNode* v;
        if (IL_Shape(s) == IL_SHAPE_LEAF) {
            v = IL_CopyNode(s);
        } else {
            // Evaluating once into a temporary gives the comparisons and the reported argument the
            // same value. The assignment goes in before the split below, so it stays ahead of the
            // branch.
            ILNode* temp = typed(IL_TEMP, IL_GetNodeType(s));
            ILNode* value = IL_CopyTree(s);
            BBlock_InsertStmt(statement, assign(temp, value), block, 1);
            v = IL_CopyNode(temp);
        }
        values.push_back(v);
        ILNode* lower;
        // Flag 4 means LowerBound holds a symbol pointer instead of a number; flag 2 says the same
        // of UpperBound.
        if (!(d.Flags & 4))
            lower = int_const(SubscriptExpand_IndexAttr(), d.LowerBound);
        else if (d.LowerBound)
            lower = id_of(reinterpret_cast<DictSymbol*>(d.LowerBound));
        else
            CheckError("可変の下限に記号がない");
        ILNode* test = comp(1, IL_CopyTree(v), IL_CopyTree(lower));
        ILNode* upper = nullptr;
        if (!(d.Flags & 2)) {
            upper = int_const(SubscriptExpand_IndexAttr(), d.UpperBound);
        } else if (d.UpperBound) {
            upper = id_of(reinterpret_cast<DictSymbol*>(d.UpperBound));
        } else if (d.ExtentSize) {
            // Only the extent is known, so the upper bound is computed as lower + extent - 1:
            // lower 0 and extent 10 give 9.
            DictSymbol* extent = reinterpret_cast<DictSymbol*>(d.ExtentSize);
            const TypePair et = Dict_GetSymbolType(&extent->Attribute);
            ILNode* u = typed(IL_TEMP, et);
            ILNode* sum = binary(IL_SUB, et, binary(IL_ADD, et, IL_CopyTree(lower), id_of(extent)),
                                 int_const(SubscriptExpand_IndexAttr(), 1));
            BBlock_InsertStmt(statement, assign(u, sum), block, 1);
            upper = IL_CopyNode(u);
        }
        // Every use above took a copy, so the original can go.
        IL_FreeTree(lower);
        // With neither an upper bound nor an extent symbol, as for an assumed-size dimension, only
        // the lower bound is tested.
        if (upper)
            test = binary(IL_BIT_OR, index_type(), test, comp(0, IL_CopyTree(v), upper));
        tests.push_back(test);
    }
    if (tests.empty())
        return;
    // Nests to the right, t0 | (t1 | t2), so one branch covers all dimensions.
    ILNode* condition = tests.back();
    for (size_t i = tests.size() - 1; i-- > 0;)
        condition = binary(IL_BIT_OR, index_type(), tests[i], condition);
    BBlock* rest = BBlock_Split(block, statement);
    // The edge left by the split becomes the not-taken side of the new branch, and it is marked in
    // the successor and the predecessor list alike so that both agree.
    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == rest)
            e->Kind = EDGE_NOT_TAKEN;
    for (BBlockEdge* e = rest->HeadPredList; e; e = e->Next)
        if (e->BBlock_ == block)
            e->Kind = EDGE_NOT_TAKEN;
    BBlock* call_block = BBlock_New();
    BBlock_Connect(block, call_block, EDGE_TAKEN);
    BBlock_Connect(call_block, after_checked_statement(rest, head), EDGE_UNCOND);
    // Added only after the split, so that the branch ends `block` and does not travel with the
    // statement into `rest`.
    ILNode* test = IL_NewNode(IL_IF);
    set_op(test, 1, condition);
    BBlock_InsertStmt(nullptr, test, block, 0);
    // For A(i,j) the values were gathered as j, i; reversing them restores the declared order.
    std::vector<ILNode*> declared(values.rbegin(), values.rend());
    BBlock_InsertStmt(nullptr, SubscriptExpand_ReportCall(name, declared.data(), (int32_t)declared.size()), call_block,
                      1);
}

// The value nodes are hung into the call and belong to it afterwards. The count is a 4-byte
// integer even when the subscripts are 8 bytes wide.
ILNode* SubscriptExpand_ReportCall(const char* name, ILNode* const* values, int32_t n)
{
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, name_argument(name));
    IL_ListAppend(list, value_argument(int_const(ATTR_SIGNED_INT_4, n)));
    for (int32_t i = 0; i < n; ++i)
        IL_ListAppend(list, value_argument(values[i]));
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    set_op(call, 1, list);
    set_op(call, 2, id_of(subck_symbol()));
    return call;
}

// Must run after the walk, as it splits the blocks being walked, and before the section is
// deleted.
void SubscriptExpand_MakeAllSubchecks(void)
{
    for (SubcheckRequest* r = first_request; r; r = r->next) {
        SubscriptExpand_MakeSubcheck(r->array, r->name, r->subscripts, r->access);
        IL_FreeTree(r->subscripts);
    }
    // The requests themselves go with their section, so the queue must be emptied here or the next
    // run would append to freed memory.
    first_request = last_request = nullptr;
}
