/*
 * Classifies library calls, builds index-typed nodes and places new statements for the vector
 * expansion. A call becomes a number when its callee's name is looked up in a sorted table, and
 * the class tests then work on that number. The index builders give their result the 4-byte or
 * 8-byte index type chosen by option and take over the operand nodes passed to them. A new
 * statement goes beside the innermost statement head or implied-DO item that holds the given node.
 * A line query walks back from a node through earlier statements and predecessor blocks, and keeps
 * its answer in a hash table when one exists.
 */
#include "VectorExpand/vexp_services.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_entry.h"

MemSection* VectorExpandPhaseWork = nullptr;

namespace {

// The id is what the class tests below and the shape selection for library calls compare against,
// as bare numbers. Changing an id here means changing those ranges and case labels too. A new name
// may be added at any place, because the table is sorted before its first use.
struct LibRoutine {
    const char* name;
    int32_t id;
};

/* Kept in byte order of the names, which the bisection below needs; the
 * order is checked once rather than trusted. */
LibRoutine lib_routines[] = {
    {"_tk_adjustl", 33}, {"_tk_adjustr", 34}, {"_tk_all", 12}, {"_tk_alloc", 29},
    {"_tk_any", 13}, {"_tk_associated", 7}, {"_tk_autoalloc", 31}, {"_tk_autofree", 32},
    {"_tk_code", 43}, {"_tk_conc", 35}, {"_tk_count", 14}, {"_tk_cshift", 25},
    {"_tk_date_and_time", 36}, {"_tk_dealloc", 30}, {"_tk_dot_product", 10}, {"_tk_drandom_number", 39},
    {"_tk_drandom_seed", 40}, {"_tk_eoshift", 26}, {"_tk_infl", 42}, {"_tk_lbound", 3},
    {"_tk_len", 2}, {"_tk_matmul", 11}, {"_tk_maxloc", 19}, {"_tk_maxval", 15},
    {"_tk_merge", 8}, {"_tk_minloc", 20}, {"_tk_minval", 16}, {"_tk_mvbits", 28},
    {"_tk_pack", 21}, {"_tk_product", 17}, {"_tk_random_number", 37}, {"_tk_random_seed", 38},
    {"_tk_reshape", 24}, {"_tk_rint", 41}, {"_tk_shape", 4}, {"_tk_size", 5},
    {"_tk_spread", 22}, {"_tk_sum", 18}, {"_tk_transfer", 9}, {"_tk_transpose", 27},
    {"_tk_ubound", 6}, {"_tk_unpack", 23},
};

bool NameBefore(const LibRoutine& a, const LibRoutine& b) { return std::strcmp(a.name, b.name) < 0; }

const LibRoutine* SortedRoutines()
{
    // The initializer of a function-local static runs once, on the first lookup, so later lookups
    // pay nothing for the sort. NameBefore compares with strcmp, the same order the bisection
    // uses.
    static const bool sorted = [] {
        std::sort(std::begin(lib_routines), std::end(lib_routines), NameBefore);
        return true;
    }();
    (void)sorted;
    return lib_routines;
}

bool IsLibCall(const ILNode* node) { return node && IL_Kind(node) == IL_LIB_CALL; }

} // namespace

// Null and unknown names both give VEXP_LIB_OTHER, so a caller needs no separate failure test. The
// comparison is exact, including case and the leading _tk_.
int32_t VectorExpand_LibRoutineIdOfName(const char* name)
{
    if (!name)
        return VEXP_LIB_OTHER;
    const LibRoutine* table = SortedRoutines();
    // The candidates are the half-open range lo to hi. With the 42 names, _tk_sum is compared
    // first with entry 21 (_tk_matmul), then 32 (_tk_reshape), then 37, where it matches and gives
    // 18.
    size_t lo = 0, hi = std::size(lib_routines);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(name, table[mid].name);
        if (c == 0)
            return table[mid].id;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return VEXP_LIB_OTHER;
}

int32_t VectorExpand_LibRoutineId(const ILNode* call)
{
    // Each step that fails, from a node that is no LIB_CALL to a callee without an identifier,
    // ends in VEXP_LIB_OTHER instead of an error. That answer therefore does not prove that the
    // node is a library call.
    if (!IsLibCall(call))
        return VEXP_LIB_OTHER;
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_ID)
        return VEXP_LIB_OTHER;
    const DictSymbol* routine = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    if (!routine || !routine->Ident)
        return VEXP_LIB_OTHER;
    // The text is copied by its recorded length, so the lookup gets a terminated string without
    // relying on a terminator in the identifier.
    const std::string name(routine->Ident->text, (size_t)routine->Ident->length);
    return VectorExpand_LibRoutineIdOfName(name.c_str());
}

bool VectorExpand_IsExpandedLibId(int32_t id)
{
    // The unknown id is refused, and so are 29 to 35 (allocation, adjustment and concatenation)
    // and 41 to 43. For instance _tk_sum (18) passes and _tk_alloc (29) does not.
    return id != VEXP_LIB_OTHER && !(id >= 29 && id <= 35) && !(id >= 41 && id <= 43);
}

bool VectorExpand_IsElementalLibId(int32_t id)
{
    // A routine outside the table counts as elemental: its result takes the shape of its array
    // argument. This is why the call forms of these tests check for a LIB_CALL node first;
    // otherwise any other node would pass here through VEXP_LIB_OTHER.
    switch (id) {
    case VEXP_LIB_OTHER: case 8: case 28: case 33: case 34: case 35: case 37: case 39: return true;
    default: return false;
    }
}

// The range runs from _tk_all (12) to _tk_sum (18) and relies on these ids staying consecutive.
bool VectorExpand_IsReductionLibId(int32_t id) { return id >= 12 && id <= 18; }

bool VectorExpand_IsExpandedLibCall(const ILNode* node)
{
    return IsLibCall(node) && VectorExpand_IsExpandedLibId(VectorExpand_LibRoutineId(node));
}

bool VectorExpand_IsElementalLibCall(const ILNode* node)
{
    return IsLibCall(node) && VectorExpand_IsElementalLibId(VectorExpand_LibRoutineId(node));
}

bool VectorExpand_IsReductionCall(const ILNode* node)
{
    return IsLibCall(node) && VectorExpand_IsReductionLibId(VectorExpand_LibRoutineId(node));
}

/* --- Index-typed nodes ------------------------------------------------------ */

int32_t VectorExpand_IndexCode(void) { return opt_vexp_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

ILNode* VectorExpand_IndexConst(int64_t value)
{
    const int32_t code = VectorExpand_IndexCode();
    // Narrowing to 32 bits and widening again makes the high word a copy of the sign. In 4-byte
    // mode -1 gives the words FFFFFFFF and FFFFFFFF, and 0x100000005 becomes 5.
    if (code == ATTR_SIGNED_INT_4)
        value = (int32_t)value;
    const uint64_t bits = (uint64_t)value;
    ILNode* n = IL_NewNode(IL_CONST);
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(code, (uint32_t)bits, (uint32_t)(bits >> 32)));
    return n;
}

namespace {

// Dimension numbers start at 1 while Dims starts at 0. A null record or a number outside 1 to the
// rank is an internal error, so the callers use the result without a test.
const ArrayDimension* DimensionRecord(const ArrayDict* type, int32_t d)
{
    if (!type || d < 1 || d > type->NumOfDims)
        LOGICAL_ERROR(1, "次元番号が配列の次元数を超えた。");
    return &type->Dims[d - 1];
}

ILNode* IndexId(intptr_t symbol) { return VectorExpand_IndexId(reinterpret_cast<const DictSymbol*>(symbol)); }

} // namespace

// Changes the node in place and replaces whatever type it had; no conversion node is added.
ILNode* VectorExpand_IndexTyped(ILNode* n)
{
    const TypePair t = PE_TypeOfCode(VectorExpand_IndexCode());
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* VectorExpand_IndexId(const DictSymbol* s)
{
    return VectorExpand_IndexTyped(PE_MakeIdOfSymbol(const_cast<DictSymbol*>(s)));
}

// Both operands are linked under the new node without copying. A tree that is still in use
// elsewhere has to be copied by the caller first.
ILNode* VectorExpand_IndexBinary(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = VectorExpand_IndexTyped(IL_NewNode(kind));
    IL_SetOperand(n, 1, a);
    IL_SetOperand(n, 2, b);
    return n;
}

ILNode* VectorExpand_LowerBoundNode(const ArrayDict* type, int32_t d)
{
    const ArrayDimension* r = DimensionRecord(type, d);
    // Bit 2 of Flags tells how to read LowerBound: set, the field holds the address of a symbol;
    // clear, it holds the number itself. Reading it the wrong way would turn an address into a
    // constant.
    if (r->Flags & (1u << 2))
        return IndexId(r->LowerBound);
    return VectorExpand_IndexConst((int64_t)r->LowerBound);
}

ILNode* VectorExpand_ExtentNode(const ArrayDict* type, int32_t d)
{
    const ArrayDimension* r = DimensionRecord(type, d);
    // Either a run-time upper or a run-time lower bound makes the extent a run-time value, held as
    // a symbol address. A field of 0 then means that no symbol is recorded, and the node is the
    // constant 0.
    if (r->Flags & ((1u << 1) | (1u << 2)))
        return r->ExtentSize ? IndexId(r->ExtentSize) : VectorExpand_IndexConst(0);
    /* extents are never negative: the high word is zero, never a sign */
    const int32_t code = VectorExpand_IndexCode();
    ILNode* n = IL_NewNode(IL_CONST);
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(code, (uint32_t)r->ExtentSize, 0));
    return n;
}

ILNode** VectorExpand_NewIndexTemps(int32_t rank)
{
    // The work section must exist, so this can be called only while the phase runs. Rank 0 is
    // allowed and gives an array that holds just the closing null.
    if (!VectorExpandPhaseWork || rank < 0)
        LOGICAL_ERROR(1, "作業領域がない。");
    ILNode** temps = static_cast<ILNode**>(AllocMem(VectorExpandPhaseWork, (int32_t)sizeof(ILNode*) * (rank + 1)));
    const TypePair t = PE_TypeOfCode(VectorExpand_IndexCode());
    for (int32_t i = 0; i < rank; ++i) {
        temps[i] = IL_NewNode(IL_TEMP);
        IL_SetNodeType(temps[i], t.Attribute, t.TypeCode);
    }
    temps[rank] = nullptr;
    return temps;
}

ILNode* VectorExpand_MakeIncrement(ILNode* index, ILNode* step)
{
    const TypePair t = PE_TypeOfCode(VectorExpand_IndexCode());
    ILNode* add = IL_NewNode(IL_ADD);
    IL_SetNodeType(add, t.Attribute, t.TypeCode);
    // The index appears twice in index = index + step, and a node has one parent, so the ADD gets
    // a copy and the original becomes the target. Both index and step belong to the new tree
    // afterwards.
    ILNode* copy = IL_CopyTree(index);
    IL_SetOp(add, 1, copy);
    IL_SetParent(copy, add);
    IL_SetOp(add, 2, step);
    IL_SetParent(step, add);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    const TypePair it = IL_GetNodeType(index);
    IL_SetNodeType(assign, it.Attribute, it.TypeCode);
    IL_SetOp(assign, 1, index);
    IL_SetParent(index, assign);
    IL_SetOp(assign, 2, add);
    IL_SetParent(add, assign);
    return assign;
}

bool VectorExpand_TreeAny(const ILNode* tree, bool (*predicate)(const ILNode*))
{
    if (!tree)
        return false;
    if (!IL_HasWalkableShape(tree))
        LOGICAL_ERROR(1, "ノードコード不正");
    // The predicate sees leaves only; an inner node is searched through its children and is never
    // tested itself. A null tree gives false.
    if (IL_Shape(tree) == IL_SHAPE_LEAF)
        return predicate(tree);
    return IL_AnyChild(tree, [&](const ILNode* c) { return VectorExpand_TreeAny(c, predicate); });
}

/* --- Wide values of integer constants ---------------------------------------- */

LongDouble VectorExpand_CsymValueWide(const Csym* c)
{
    if (!c || Csym_Kind(c) != CSYM_CONST_VALUE)
        LOGICAL_ERROR(1, "定数値を持たない定数が指定された。");
    const uint32_t low = Csym_Low(c);
    // The low word is cut to the constant's own width before it is widened, so bits above that
    // width have no effect. A low word of 0xFF gives -1 for the signed 1-byte code and 255 for the
    // unsigned one.
    switch (Csym_AttrCode(c)) {
    case ATTR_SIGNED_INT_1: return (LongDouble)(int8_t)low;
    case ATTR_UNSIGNED_INT_1: return (LongDouble)(uint8_t)low;
    case ATTR_SIGNED_INT_2: return (LongDouble)(int16_t)low;
    case ATTR_UNSIGNED_INT_2: return (LongDouble)(uint16_t)low;
    case ATTR_SIGNED_INT_4: return (LongDouble)(int32_t)low;
    case ATTR_UNSIGNED_INT_4: return (LongDouble)low;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8: {
        /* the constant holds its low word first; the conversion wants the
         * high word first */
        const uint32_t words[2] = {Csym_High(c), low};
        return Int64ToLongDouble(words);
    }
    default: LOGICAL_ERROR(1, "8byte以上の定数が指定された。");
    }
}

LongDouble VectorExpand_ConstValueWide(const ILNode* node)
{
    if (!node)
        LOGICAL_ERROR(1, "ノードがNULL。");
    // The kind of the type is tested as well as the node kind, since a CONST may also hold a
    // floating value whose words would be misread as an integer.
    if (IL_Kind(node) != IL_CONST || Attr_KindOfType(IL_GetNodeType(node)) != ATTR_KIND_INTEGER)
        LOGICAL_ERROR(1, "整数定数ノードでない。");
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    if (!c)
        LOGICAL_ERROR(1, "定数値を持たない定数が指定された。");
    return VectorExpand_CsymValueWide(c);
}

/* --- Statement insertion and lines ------------------------------------------- */

bool VectorExpandInserted = false;
bool VectorExpandRefused = false;
ILNode* VectorExpandWalkAnchor = nullptr;

namespace {

bool IsImpliedDoItem(const ILNode* n)
{
    const ILNode* list = IL_ParentThroughLinks(n);
    if (!list || IL_Kind(list) != IL_ITEM_LIST)
        return false;
    const ILNode* owner = IL_ParentThroughLinks(list);
    return owner && IL_Kind(owner) == IL_IMPLIED_DO;
}

/* The list element that stands for the statement holding node. */
ILNode* InsertPosition(ILNode* node)
{
    // The climb stops at the first match, so for a node inside an implied-DO the item wins over
    // the enclosing statement. A statement placed there stays within the item list.
    for (ILNode* n = node; n; n = IL_ParentThroughLinks(n))
        if (IL_Kind(n) == IL_STMT_HEAD || IsImpliedDoItem(n))
            return n;
    LOGICAL_ERROR(1, "文に属さないノード。");
}

void Insert(ILNode* node, ILNode* stmt, bool before)
{
    if (!node || !stmt)
        LOGICAL_ERROR(1, "ノードがNULL。");
    ILNode* pos = InsertPosition(node);
    ILNode* element = stmt;
    // Only a position in a statement list needs a head around the new statement. In an implied-DO
    // item list the statement is linked bare, as an item, which is why counting constructor
    // elements has to skip assignments.
    if (IL_Kind(pos) == IL_STMT_HEAD) {
        element = IL_NewNode(IL_STMT_HEAD);
        IL_SetOp(element, 1, stmt);
        IL_SetParent(stmt, element);
        /* the first of the two carries the position's line */
        IL_SetWord32(element, IL_WORD_STMT_NO, IL_Word32(pos, IL_WORD_STMT_NO));
        IL_SetWord32(pos, IL_WORD_STMT_NO, 0);
    }
    if (before)
        IL_ListInsertBefore(pos, element);
    else
        IL_ListInsertAfter(pos, element);
}

int32_t LineWord(const ILNode* head) { return head && IL_Kind(head) == IL_STMT_HEAD ? IL_Word32(head, IL_WORD_STMT_NO) : 0; }

/* The last line word of a block's statements, from its last backwards. */
int32_t LastLineOf(const BBlock* b)
{
    if (!b->Stmt)
        return 0;
    for (ILNode* h = IL_ListLast(b->Stmt); h; h = IL_PrevElement(h))
        if (const int32_t line = LineWord(h))
            return line;
    return 0;
}

int32_t SearchLine(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    // A line word of 0 means that the statement has no line of its own, so the search steps back.
    // With heads carrying 12, 0 and 0, the third one yields 12.
    for (ILNode* h = head; h; h = IL_PrevElement(h))
        if (const int32_t line = LineWord(h))
            return line;
    BBlock* cur = IL_GetBBlockOfNode(node);
    // Blocks already followed are remembered, so a loop in the flow graph cannot keep the search
    // running.
    std::vector<const BBlock*> visited{cur};
    auto seen = [&](const BBlock* b) { return std::find(visited.begin(), visited.end(), b) != visited.end(); };
    while (cur) {
        BBlock* next = nullptr;
        // The unseen direct predecessors are tried in list order and the first line found is
        // returned. When none has a line, the search goes on from the first unseen predecessor
        // alone, not from all of them.
        for (BBlockEdge* e = cur->HeadPredList; e; e = e->Next) {
            BBlock* p = e->BBlock_;
            if (seen(p))
                continue;
            if (const int32_t line = LastLineOf(p))
                return line;
            if (!next)
                next = p;
        }
        if (next)
            visited.push_back(next);
        cur = next;
    }
    return 0;
}

} // namespace

void VectorExpand_InsertBefore(ILNode* node, ILNode* stmt)
{
    // The flag is raised here and not by VectorExpand_InsertAfter; it asks for a rescan of the
    // statement in hand.
    VectorExpandInserted = true;
    Insert(node, stmt, true);
}

void VectorExpand_InsertAfter(ILNode* node, ILNode* stmt) { Insert(node, stmt, false); }

void VectorExpand_SetStmtLine(const ILNode* node, Csym* line)
{
    // The first line recorded for a node stays, and without a cache nothing is recorded. The key
    // is the node's address.
    if (VectorExpandLineCache && !HashLookupEntry(VectorExpandLineCache, (HashWord)node, nullptr))
        HashInsert(VectorExpandLineCache, (HashWord)node, (HashWord)line);
}

Csym* VectorExpand_StmtLine(const ILNode* node)
{
    if (VectorExpandLineCache)
        if (HashEntry* e = HashLookupEntry(VectorExpandLineCache, (HashWord)node, nullptr))
            return reinterpret_cast<Csym*>(e->value);
    // The result is stored even when it is 0, so later statement insertions do not change the
    // answer for this node while the cache lasts.
    const int32_t line = SearchLine(node);
    Csym* c = Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)line, line < 0 ? 0xFFFFFFFFu : 0);
    VectorExpand_SetStmtLine(node, c);
    return c;
}

ILNode* VectorExpand_MakeConstAssign(ILNode* lhs, int32_t value)
{
    if (!lhs)
        LOGICAL_ERROR(1, "ノードがNULL。");
    TypePair t = IL_GetNodeType(lhs);
    // The array mark comes off the value's type, so an array target is given one scalar constant.
    // The assignment node itself keeps the full type of lhs.
    t.TypeCode &= ~(uint32_t)TYPECODE_IS_ARRAY;
    const int32_t code = Attr_CodeOfType(t);
    int32_t kind = IL_ASSIGN;
    ILNode* rhs = nullptr;
    switch (Attr_KindOfType(t)) {
    case ATTR_KIND_INTEGER:
        rhs = IL_NewNode(IL_CONST);
        IL_SetWordPtr(rhs, IL_WORD_SYMBOL, Dict_LookupIntConst(code, (uint32_t)value, value < 0 ? 0xFFFFFFFFu : 0));
        break;
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_COMPLEX:
        rhs = IL_NewNode(IL_CONST);
        IL_SetWordPtr(rhs, IL_WORD_SYMBOL, Dict_LookupFloatConst(code, (double)value));
        break;
    case ATTR_KIND_STRING:
        // For a string target the value is not used: the right side is a TEMP of length 0, and the
        // string form of the assignment is chosen.
        kind = IL_STR_ASSIGN;
        rhs = IL_NewNode(IL_TEMP);
        t.Attribute = 0; /* a string of no length */
        break;
    default: LOGICAL_ERROR(1, "ありえない属性");
    }
    IL_SetNodeType(rhs, t.Attribute, t.TypeCode);
    ILNode* assign = IL_NewNode(kind);
    const TypePair lt = IL_GetNodeType(lhs);
    IL_SetNodeType(assign, lt.Attribute, lt.TypeCode);
    IL_SetOp(assign, 1, lhs);
    IL_SetParent(lhs, assign);
    IL_SetOp(assign, 2, rhs);
    IL_SetParent(rhs, assign);
    return assign;
}
