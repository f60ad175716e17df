/*
 * Restrictions on what the middle-level optimizer may change, the tree and
 * data-flow questions its passes ask, the tests of a constant against a value
 * and the value ranges of integer expressions.
 */
#include <cstring>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

bool unoptimizable_leaf(const ILNode* n)
{
    if (Hopt_IsOptVarNode(n))
        return RP(n) && RP(n)->Object && RP(n)->Object->AnalysisLevel == UNOPTIMIZABLE;
    const int32_t k = IL_Kind(n);
    if (k == IL_ID || k == IL_LIL_ID)
        return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) != 0;
    return false;
}

} // namespace

bool TreeHasUnoptimizableRef(const ILNode* tree)
{
    if (!tree)
        return false;
    if (!IL_HasWalkableShape(tree)) return true; /* a node of no known shape is left alone */
    if (IL_Shape(tree) == IL_SHAPE_LEAF) return unoptimizable_leaf(tree);
    return IL_AnyChild(tree, TreeHasUnoptimizableRef);
}

/* --- definition and kill queries ------------------------------------------ */

namespace {

[[noreturn]] void util_fail(int line, const char* text) { LogicalError("MOPT/MOPT_Utility", line, 1, text, nullptr); }

bool is_opt_leaf(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP); }

Object* object_of(const ILNode* n) { return Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

/* The walk shared by the tree queries: the kind case first, then the operands. */
template <class Leaf> bool walk_tree(const ILNode* t, Leaf leaf, bool bad_shape_is_false)
{
    if (!t)
        return false;
    int32_t answer = leaf(t);
    if (answer >= 0)
        return answer != 0;
    if (!IL_HasWalkableShape(t)) {
        if (bad_shape_is_false)
            return false;
        util_fail(__LINE__, "オペランドまたは子の数が不正か、ノードの種類が不正。");
    }
    return IL_AnyChild(t, [&](const ILNode* c) { return walk_tree(c, leaf, bad_shape_is_false); });
}

bool defined_inside(const Object* o, const ILNode* n, const ILNode* bound)
{
    BBlock* b = IL_GetBBlockOfNode(n);
    if (!b)
        util_fail(__LINE__, "ノードがILに接続されていない。");
    RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
    if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
        rb = rb->RefBlockOfDummy;
    if (!rb)
        return false;
    const int32_t at = Get_StmtNo_Of_Node(n);
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const int32_t no = RP_StmtNo(r);
        if (no > at)
            return false;
        if (no != at || !RP_IsDef(RP(r)))
            continue;
        for (const ILNode* p = RP(r)->TrueRefPoint ? RP(r)->TrueRefPoint : r; p; p = IL_ParentThroughLinks(p)) {
            if (p == n)
                return true;
            if (p == bound)
                break;
            const int32_t k = IL_Kind(p);
            if (k == IL_STMT_HEAD || k == IL_LIL_STMT_HEAD)
                break;
        }
    }
    return false;
}

int32_t var_defined_leaf(const ILNode* t, const ILNode* n, const ILNode* bound)
{
    const int32_t k = IL_Kind(t);
    if (k == IL_ARRAY_BASE || k == IL_CONST)
        return 0;
    if (Hopt_IsOptVarNode(t)) {
        const Object* o = object_of(t);
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE)
            return 0;
        return defined_inside(o, n, bound) ? 1 : 0;
    }
    return -1;
}

} // namespace

bool IsObjectDefinedInsideNode(const Object* o, const ILNode* n) { return defined_inside(o, n, nullptr); }

bool IsObjectDefinedInsideNodeNotBelow(const Object* o, const ILNode* n, const ILNode* bound)
{
    return defined_inside(o, n, bound);
}

bool TreeHasVarDefinedInside(const ILNode* e, const ILNode* n)
{
    return walk_tree(e, [n](const ILNode* t) { return var_defined_leaf(t, n, nullptr); }, true);
}

bool TreeHasVarDefinedInsideNotBelow(const ILNode* e, const ILNode* n, const ILNode* bound)
{
    return walk_tree(e, [n, bound](const ILNode* t) { return var_defined_leaf(t, n, bound); }, true);
}

bool IsExpKilledInStatement(const ILNode* e, const ILNode* n)
{
    if (!n)
        return false;
    const ILNode* top = n;
    const ILNode* call = nullptr;
    bool seen_arg = false;
    for (const ILNode* p = n;;) {
        const int32_t k = IL_Kind(p);
        if (k == IL_ASSIGN || k == IL_STMT_HEAD || k == IL_LIL_ASSIGN || k == IL_LIL_STMT_HEAD)
            break;
        top = p;
        const ILNode* parent = IL_ParentThroughLinks(p);
        if (!parent)
            return false;
        if (opt_mopt_propagate_to_arg && !seen_arg && IL_Kind(parent) == IL_ARG) {
            seen_arg = true;
            const ILNode* c = parent;
            while (c && IL_Kind(c) != IL_CALL)
                c = IL_ParentThroughLinks(c);
            if (!c)
                util_fail(__LINE__, "ARGの上にCALLがない。");
            call = c;
        }
        p = parent;
    }
    if (!call)
        return TreeHasVarDefinedInside(e, top);
    return TreeHasVarDefinedInside(e, IL_Op(call, 1)) || (IL_Op(call, 2) && TreeHasVarDefinedInside(e, IL_Op(call, 2))) ||
           TreeHasVarDefinedInsideNotBelow(e, top, call);
}

bool AreDisjointElements(const ILNode* a, const ILNode* b)
{
    if (!a || !b || !Hopt_IsSameExp(IL_Op(a, 1), IL_Op(b, 1)))
        return false;
    auto offset = [](const ILNode* x, int64_t* out) {
        const ILNode* c = IL_Op(x, 2);
        if (c && IL_Kind(c) != IL_CONST)
            return false;
        const int64_t v = c ? GetIntValueOfConst(c) : 0;
        const int64_t field = IL_Word32(x, IL_WORD_BYTE);
        if (IL_Kind(x) == IL_BYTE_INDEX) {
            *out = field + v;
            return true;
        }
        if (IL_Kind(x) == IL_SCALE_INDEX) {
            *out = (int64_t)(IL_Word32(x, IL_WORD_SHIFT) & 0xFF) * v + field;
            return true;
        }
        return false;
    };
    int64_t oa = 0, ob = 0;
    return offset(a, &oa) && offset(b, &ob) && oa != ob;
}

bool IsObjectKilledBetween(ILNode* p, ILNode* q, ILNode* r)
{
    if (!p || !q || !r)
        util_fail(__LINE__, "NULL pointer");
    BBlock* bp = IL_GetBBlockOfNode(p);
    BBlock* bq = IL_GetBBlockOfNode(q);
    if (!bp || !bq)
        util_fail(__LINE__, "ノードがILに接続されていない。");
    Object* o = object_of(r);
    if (!o)
        return true;
    if (bp != bq)
        return Def_Exists_Between_Nodes(o, p, q) != 0;
    /* in an innermost loop with array dependence information the distance of
     * the two references decides */
    const Loop* loop = CflowBelongingLoop(bp);
    const bool precise = loop && !(loop->LoopFlags & LOOP_IS_DUMMY_LOOP) && (loop->LoopFlags & LOOP_IS_INNER_MOST_LOOP) &&
                         Loop_Has_Array_DEP_Info(loop);
    const int32_t s1 = Get_StmtNo_Of_Node(p), s2 = Get_StmtNo_Of_Node(q);
    RefBlock* rb = Get_RefBlock_In_BBlock(bp, o);
    for (ILNode* d = rb ? rb->FirstRefPoint : nullptr; d; d = RP(d)->NextRef) {
        const int32_t no = RP_StmtNo(d);
        if (no < s1)
            continue;
        if (no >= s2)
            return false;
        if (!RP_IsDef(RP(d)))
            continue;
        ILNode* parent = IL_ParentThroughLinks(d);
        if (!parent || IL_Shape(parent) != IL_SHAPE_TERNARY || IL_Op(parent, 3) != d)
            return true;
        if (precise) {
            int64_t distance = 0;
            if (!Array_Dependence_Test(d, r, &distance) || distance == 0)
                return true;
            continue;
        }
        /* no array dependence information: the elements must be told apart */
        if (!AreDisjointElements(IL_ParentThroughLinks(r), parent))
            return true;
    }
    return false;
}

bool IsTreeKilledBetween(ILNode* p, ILNode* q, const ILNode* tree)
{
    return walk_tree(
        tree,
        [p, q](const ILNode* t) -> int32_t {
            const int32_t k = IL_Kind(t);
            if (k == IL_ARRAY_BASE || k == IL_CONST)
                return 0;
            if (k == IL_CALL)
                return 1;
            if (!is_opt_leaf(t))
                return -1;
            Object* o = object_of(t);
            if (!o || o->AnalysisLevel == UNOPTIMIZABLE)
                return 1;
            const ILNode* parent = IL_ParentThroughLinks(t);
            if (parent && IL_Shape(parent) == IL_SHAPE_TERNARY && IL_Op(parent, 3) == t && o->Kind == OBJ_ARRAY)
                return IsObjectKilledBetween(p, q, const_cast<ILNode*>(t)) ? 1 : 0;
            return Def_Exists_Between_Nodes(o, p, q) ? 1 : 0;
        },
        false);
}

/* Whether the expression may change from the statement `from` (included) up
 * to `to` (excluded) of one block; in one statement, whether the statement
 * changes it.  Statements of two blocks count as a change. */
bool IsTreeChangedBetween(ILNode* from, ILNode* to, const ILNode* e)
{
    if (from == to)
        return TreeHasVarDefinedInside(e, from);
    BBlock* b = IL_GetBBlockOfNode(from);
    if (!b || b != IL_GetBBlockOfNode(to))
        return true;
    bool inside = false;
    for (ILNode* h : IL_Stmts(b)) {
        ILNode* s = IL_Op(h, 1);
        if (s == to)
            break;
        if (s == from)
            inside = true;
        if (inside && s && TreeHasVarDefinedInside(e, s))
            return true;
    }
    return IsTreeKilledBetween(from, to, e);
}

/* --- restrictions, comparison, frequency ----------------------------------- */

bool TreeHasGlobalObjectRef(const ILNode* tree)
{
    return walk_tree(
        tree,
        [](const ILNode* t) -> int32_t {
            if (!Hopt_IsOptVarNode(t))
                return -1;
            const Object* o = object_of(t);
            return o && Obj_Is(o, OF_IsGlobalObject) ? 1 : 0;
        },
        false);
}

bool RefBlockHasRealRef(const RefBlock* rb)
{
    if (!rb || RB_Is(rb, RBF_RefPointIsOmitted))
        return false;
    for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
        if (RP_Type(RP(r)) == TRUE_REF || RP_Type(RP(r)) == PARTIAL_REF)
            return true;
    return false;
}

bool IsSameNodeBody(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b))
        return false;
    const int32_t k = IL_Kind(a);
    if (IL_KindTable[k].typed) {
        const uint32_t flags = TYPECODE_IS_VOLATILE | TYPECODE_IS_CONSTANT;
        if ((IL_GetNodeType(a).TypeCode & flags) != (IL_GetNodeType(b).TypeCode & flags))
            return false;
    }
    if (k == IL_OPT_ID || k == IL_OPT_TEMP) {
        const RefPoint* ra = RP(a);
        const RefPoint* rb = RP(b);
        if (!ra || !rb)
            return ra == rb;
        return ra->SymbolWord == rb->SymbolWord;
    }
    const int32_t bytes = IL_BlockBytes(k) - 8 * IL_SlotCount(k);
    for (int32_t i = 0; i < bytes / 8; ++i)
        if (IL_Raw(a)[i] != IL_Raw(b)[i])
            return false;
    return true;
}

bool IsSameTreeStrict(const ILNode* a, const ILNode* b)
{
    if (!a && !b)
        return true;
    if (!IsSameNodeBody(a, b))
        return false;
    return IL_HasWalkableShape(a) &&
           IL_AllChildPairs(a, b, [](const ILNode* x, const ILNode* y) { return IsSameTreeStrict(x, y); });
}

bool IsRarelyExecutedBlock(const BBlock* block)
{
    if (!block || !block->HeadPredList || block->HeadPredList->Next)
        return false;
    const BBlock* pred = block->HeadPredList->BBlock_;
    for (const BBlockEdge* e = pred->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == block)
            return e->BranchProb != -1.0f && e->BranchProb <= 0.01f;
    util_fail(__LINE__, "後続リストに基本ブロックが見つからない。");
}

bool IsNodeInFrequentBlock(const ILNode* node) { return !IsRarelyExecutedBlock(IL_GetBBlockOfNode(node)); }

ILNode* MakeAssignToObject(Object* object, ILNode* value)
{
    ILNode* target = Make_Ref_Node_Of_Object(object, REF_DEFINE);
    ILNode* a = IL_NewNode(IL_ASSIGN);
    IL_SetOp(a, 1, target);
    IL_SetParent(target, a);
    IL_SetOp(a, 2, value);
    IL_SetParent(value, a);
    return a;
}

MoptListCell* AddUniqueListCell(void* value, MoptListCell* head, MemSection* section, int32_t at_front)
{
    MoptListCell* last = nullptr;
    for (MoptListCell* c = head; c; c = c->Next) {
        if (c->Value == value)
            return head;
        last = c;
    }
    auto* cell = static_cast<MoptListCell*>(AllocSectionMem(section, (int32_t)sizeof(MoptListCell)));
    cell->Value = value;
    cell->Next = nullptr;
    if (!head)
        return cell;
    if (at_front) {
        cell->Next = head;
        return cell;
    }
    last->Next = cell;
    return head;
}

/* --- constant comparisons, re-association and value ranges --------------- */

namespace {

[[noreturn]] void utility_fail(int line, const char* text) { LogicalError("MOPT/MOPT_Utility", line, 1, text, nullptr); }

bool integer_node(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER; }

bool signed_node(const ILNode* n) { return (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0; }

int64_t max_of_size(int32_t bytes, bool is_signed)
{
    const int bits = 8 * bytes;
    const uint64_t half = bits >= 64 ? (uint64_t)INT64_MAX : ((1ull << (bits - 1)) - 1);
    return is_signed ? (int64_t)half : (int64_t)(half * 2 + 1);
}

int64_t min_of_size(int32_t bytes, bool is_signed)
{
    if (!is_signed)
        return 0;
    return bytes >= 8 ? INT64_MIN : -(int64_t)(1ull << (8 * bytes - 1));
}

bool signed_code(int32_t code)
{
    return code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4 || code == ATTR_SIGNED_INT_8;
}

} // namespace

bool IsIntConstEqual(const ILNode* c, int32_t value)
{
    if (!c || IL_Kind(c) != IL_CONST || !integer_node(c))
        return false;
    const int32_t code = NodeAttrCode(c);
    const int64_t v = GetInt8ValueOfConst(c);
    switch (code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_SIGNED_INT_2:
    case ATTR_SIGNED_INT_4:
    case ATTR_SIGNED_INT_8:
        return v == (int64_t)value;
    case ATTR_UNSIGNED_INT_1:
        return opt_mopt_folding_for_char_short && v == (int64_t)(uint8_t)value;
    case ATTR_UNSIGNED_INT_2:
        return opt_mopt_folding_for_char_short && v == (int64_t)(uint16_t)value;
    case ATTR_UNSIGNED_INT_4:
        return opt_mopt_folding_for_unsigned_int && (uint32_t)v == (uint32_t)value;
    case ATTR_UNSIGNED_INT_8:
        return false; /* no option lets an unsigned long long constant match */
    default:
        return false;
    }
}

bool IsFloatConstEqual(const ILNode* c, double value)
{
    if (!c || IL_Kind(c) != IL_CONST || Attr_KindOfTypeCode(IL_GetNodeType(c).TypeCode) != ATTR_KIND_FLOAT)
        return false;
    const int32_t code = NodeAttrCode(c);
    double d = 0;
    if (!Hopt_GetConstNodeAsDouble(c, &d))
        return false;
    if (code == ATTR_FLOAT_4)
        return (float)d == (float)value;
    if (code == ATTR_FLOAT_8 || code == ATTR_FLOAT_16)
        return std::memcmp(&d, &value, sizeof d) == 0;
    return false;
}

bool MayReassociate(const ILNode* node)
{
    if (FoldPermutationLevel() <= 0)
        return false;
    if (FoldPermutationLevel() == 1 && !integer_node(node))
        return false;
    return MoptDisbracketAt(node) || !(IL_GetNodeType(node).TypeCode & TYPECODE_PARENTHESIZED);
}

int64_t MaxOfIntNodeType(const ILNode* node) { return max_of_size(Attr_ByteSize(IL_GetNodeType(node)), signed_node(node)); }

int64_t MinOfIntNodeType(const ILNode* node) { return min_of_size(Attr_ByteSize(IL_GetNodeType(node)), signed_node(node)); }

int64_t MaxOfAttrCode(int32_t code)
{
    if (!IsIntegerAttrCode(code) && code != ATTR_POINTER)
        utility_fail(__LINE__, "整数型でない。");
    return max_of_size(AttrByteSize(code), signed_code(code));
}

int64_t MinOfAttrCode(int32_t code)
{
    if (!IsIntegerAttrCode(code) && code != ATTR_POINTER)
        utility_fail(__LINE__, "整数型でない。");
    return min_of_size(AttrByteSize(code), signed_code(code));
}

bool IsValueInAttrRange(int64_t value, int32_t code)
{
    if (code < 1 || code > 6)
        utility_fail(__LINE__, "4バイト以下の整数型以外の入力である。");
    return MinOfAttrCode(code) <= value && value <= MaxOfAttrCode(code);
}

bool IsExpInRange(const ILNode* node, int64_t low, int64_t high)
{
    const int32_t code = NodeAttrCode(node);
    if (!integer_node(node) || code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8)
        utility_fail(__LINE__, "4バイト以内の整数型でない。");
    if (low > high)
        utility_fail(__LINE__, "指定された範囲が誤っている。");
    if (IL_Kind(node) == IL_CONST) {
        const int64_t v = GetInt8ValueOfConst(node);
        return low <= v && v <= high;
    }
    return low <= MinOfIntNodeType(node) && MaxOfIntNodeType(node) <= high;
}

bool IsOverflowFreeBinary(const ILNode* node)
{
    if (!node || IL_Shape(node) != IL_SHAPE_BINARY || !integer_node(node) || !IL_Op(node, 1) || !IL_Op(node, 2))
        utility_fail(__LINE__, "２項の整数式でない。");
    const ILNode* a = IL_Op(node, 1);
    const ILNode* b = IL_Op(node, 2);
    if (!integer_node(a) || !integer_node(b))
        return false;
    const int32_t code = NodeAttrCode(node);
    auto in = [&](int32_t range) {
        const int32_t ca = NodeAttrCode(a), cb = NodeAttrCode(b);
        if (ca == ATTR_SIGNED_INT_8 || ca == ATTR_UNSIGNED_INT_8 || cb == ATTR_SIGNED_INT_8 || cb == ATTR_UNSIGNED_INT_8)
            return false;
        return IsExpInRange(a, MinOfAttrCode(range), MaxOfAttrCode(range)) &&
               IsExpInRange(b, MinOfAttrCode(range), MaxOfAttrCode(range));
    };
    switch (IL_Kind(node)) {
    case IL_ADD:
    case IL_SUB:
        return code == ATTR_SIGNED_INT_4 && in(ATTR_SIGNED_INT_2);
    case IL_MUL:
        if (code == ATTR_SIGNED_INT_4)
            return in(ATTR_SIGNED_INT_2);
        return code == ATTR_UNSIGNED_INT_4 && in(ATTR_UNSIGNED_INT_2);
    default:
        return false;
    }
}

bool IsAttrCodeContained(int32_t a, int32_t b)
{
    if (!Hopt_IsIntegerTypeKind(a) || !Hopt_IsIntegerTypeKind(b))
        utility_fail(__LINE__, "4バイト以内の整数型専用の関数である。");
    if (a == b)
        return true;
    switch (a) {
    case ATTR_SIGNED_INT_2: return b == ATTR_SIGNED_INT_1 || b == ATTR_UNSIGNED_INT_1;
    case ATTR_SIGNED_INT_4: return b >= 1 && b <= 4;
    case ATTR_UNSIGNED_INT_4: return b == ATTR_UNSIGNED_INT_2 || b == ATTR_UNSIGNED_INT_1;
    case ATTR_UNSIGNED_INT_2: return b == ATTR_UNSIGNED_INT_1;
    default: return false;
    }
}

bool IsOperandTypeContained(const ILNode* node, const ILNode* operand)
{
    if (!Hopt_HasIntegerType(node) || !Hopt_HasIntegerType(operand))
        utility_fail(__LINE__, "4バイト以内の整数型専用の関数である。");
    return IsAttrCodeContained(NodeAttrCode(node), NodeAttrCode(operand));
}

int64_t BoundOfIntExp(const ILNode* e, bool want_maximum)
{
    if (!Hopt_HasIntegerType(e))
        utility_fail(__LINE__, "4バイト以内の整数型専用の関数である。");
    if (IL_Kind(e) == IL_CONST)
        return GetInt8ValueOfConst(e);
    const int32_t t = NodeAttrCode(e);
    const int64_t b = want_maximum ? MaxOfAttrCode(t) : MinOfAttrCode(t);
    if (t == ATTR_POINTER || t < 1 || t > 6)
        return b;
    bool have = false;
    int64_t c = 0;
    switch (IL_Kind(e)) {
    case IL_ADD:
    case IL_SUB: {
        const ILNode* x = IL_Op(e, 1);
        const ILNode* y = IL_Op(e, 2);
        if (!Hopt_HasIntegerType(x) || !Hopt_HasIntegerType(y))
            utility_fail(__LINE__, "オペランドも4バイト以内の整数型でなければならない。");
        if (IsOperandTypeContained(e, x) && IsOperandTypeContained(e, y) && IsOverflowFreeBinary(e)) {
            c = IL_Kind(e) == IL_ADD ? BoundOfIntExp(x, want_maximum) + BoundOfIntExp(y, want_maximum)
                                     : BoundOfIntExp(x, want_maximum) - BoundOfIntExp(y, !want_maximum);
            have = true;
        }
        break;
    }
    case IL_CONV: {
        const ILNode* x = IL_Op(e, 1);
        if (x && Hopt_HasIntegerType(x) && IsOperandTypeContained(e, x)) {
            c = BoundOfIntExp(x, want_maximum);
            have = true;
        }
        break;
    }
    default:
        break;
    }
    return have && IsValueInAttrRange(c, t) ? c : b;
}

/* --- questions of loop-invariant code motion ------------------------------ */

bool IsArithmeticIntNode(const ILNode* node)
{
    if (!node || IL_IsLilKind(IL_Kind(node)) || !IL_KindTable[IL_Kind(node)].typed ||
        IL_Shape(node) == IL_SHAPE_LEAF)
        return false;
    const int32_t k = Attr_KindOfTypeCode(IL_GetNodeType(node).TypeCode);
    return k == ATTR_KIND_INTEGER || k == ATTR_KIND_FLOAT || k == ATTR_KIND_COMPLEX;
}

bool MayRaiseDivisionException(const ILNode* node)
{
    if (!node || (IL_Kind(node) != IL_DIV && IL_Kind(node) != IL_MOD))
        return false;
    const ILNode* divisor = IL_Op(node, 2);
    if (!divisor || IL_Kind(divisor) != IL_CONST)
        return true;
    int64_t v = 0;
    if (Hopt_GetIntConstValue(divisor, &v))
        return v == 0;
    double d = 0;
    return Hopt_GetConstNodeAsDouble(divisor, &d) && d == 0.0;
}

bool IsDmulCandidate(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_MUL || !IL_KindTable[IL_MUL].typed)
        return false;
    const TypePair t = IL_GetNodeType(node);
    if ((t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) ||
        Attr_KindOfTypeCode(t.TypeCode) != ATTR_KIND_INTEGER || Attr_ByteSize(t) != 8)
        return false;
    const ILNode* a = IL_Op(node, 1);
    const ILNode* b = IL_Op(node, 2);
    if (!a || !b || IL_Kind(a) != IL_CONV || IL_Kind(b) != IL_CONV)
        return false;
    const ILNode* x = IL_Op(a, 1);
    const ILNode* y = IL_Op(b, 1);
    if (!x || !y || NodeAttrCode(a) != NodeAttrCode(node) || NodeAttrCode(b) != NodeAttrCode(node))
        return false;
    if (!IL_KindTable[IL_Kind(x)].typed || !IL_KindTable[IL_Kind(y)].typed)
        return false;
    const TypePair tx = IL_GetNodeType(x), ty = IL_GetNodeType(y);
    return Attr_KindOfTypeCode(tx.TypeCode) == ATTR_KIND_INTEGER && Attr_KindOfTypeCode(ty.TypeCode) == ATTR_KIND_INTEGER &&
           ((tx.Attribute ^ ty.Attribute) & 2) == 0 && Attr_ByteSize(tx) < 8 && Attr_ByteSize(ty) < 8;
}
