/*
 * MAX/MIN/ABS conversion of a scope.  A conditional that only chooses which
 * of the two values it compares (or a value and its negation) goes to one
 * variable or to the function's result becomes that choice as an operation:
 *
 *   triangle  if (v > x) x = v;                      x = MAX(x, v)
 *             if (x < 0) x = -x;                     x = ABS(x)
 *   diamond   if (a < b) x = a; else x = b;          x = MIN(a, b)
 *   return    if (a > b) return a; return b;        return MAX(a, b)
 *
 * Each way of the conditional that assigns gets the operation in place of
 * its value, so both ways (the triangle's empty one keeps x, which is the
 * operation's value then) compute the same: the conditional is unnecessary.
 * With the delete-blocks flag it goes: the test's block falls into the way
 * that holds the operation, and the other way is emptied and left without
 * predecessor, as the blank-conditional elimination leaves the ways it cuts.
 *
 * Only integer words and long words are taken: the lowering of MAX keeps
 * the first operand on equal values and of ABS clears a floating sign, so a
 * NaN or a signed zero could choose differently from the test.  Every tree
 * involved is free of side effects and of volatile accesses (the test and
 * the values are read once instead of twice; that is only sound for plain
 * reads), and the values repeat the test's operands node by node.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "hopt/hopt_simplify.h"

#include <initializer_list>
#include <utility>

namespace {

enum Shape { SHAPE_TRIANGLE, SHAPE_DIAMOND, SHAPE_RETURN };

/* One way of the conditional: its block, its one statement and the value
 * that statement gives (an assignment's source, a return's result). */
struct Way {
    BBlock* block = nullptr;
    ILNode* statement = nullptr;
    ILNode* value = nullptr;
};

/* The choice found: the operation and its operands (trees of the test). */
struct Choice {
    int32_t kind = 0;
    const ILNode* first = nullptr;
    const ILNode* second = nullptr;
};


bool is_volatile_node(const ILNode* n)
{
    return IL_KindTable[IL_Kind(n)].typed && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) != 0;
}

/* No unoptimizable variable and no volatile access anywhere in the tree. */
bool no_volatile(const ILNode* tree)
{
    return tree && !TreeHasUnoptimizableRef(tree) &&
           !IL_AnyNode(tree, [](const ILNode* n) { return is_volatile_node(n); });
}

/* A tree that may be read once instead of twice: no definition in it
 * either. */
bool plain_read(const ILNode* tree) { return no_volatile(tree) && !Hopt_TreeHasDefNode(tree); }

bool simple_leaf(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    return k == IL_CONST || Hopt_IsOptVarNode(n) || k == IL_ID || k == IL_TEMP;
}

bool is_max_min(const ILNode* n) { return IL_Kind(n) == IL_MAX || IL_Kind(n) == IL_MIN; }

/* The integer codes taken; unsigned ones only with
 * max_conversion_unsigned_long_exp. */
bool taken_code(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_4:
    case ATTR_SIGNED_INT_8: return true;
    case ATTR_UNSIGNED_INT_4:
    case ATTR_UNSIGNED_INT_8: return opt_hopt_max_conversion_unsigned_long_exp != 0;
    default: return false;
    }
}

bool is_zero(const ILNode* n)
{
    int64_t v = 1;
    return n && Hopt_GetIntConstValue(n, &v) && v == 0;
}

/* The value is -x. */
bool is_negation_of(const ILNode* value, const ILNode* x)
{
    return value && IL_Kind(value) == IL_MINUS && Hopt_NodeAttrCode(value) == Hopt_NodeAttrCode(x) &&
           Hopt_IsSameAccess(IL_Op(value, 1), x);
}

/* "if (a c b) then-value else else-value" as MAX, MIN or ABS. */
bool classify(const ILNode* a, int32_t c, const ILNode* b, const ILNode* then_value, const ILNode* else_value,
              Choice* out)
{
    if (c < 0)
        return false;
    if (Hopt_IsSameAccess(then_value, b) && Hopt_IsSameAccess(else_value, a)) {
        std::swap(a, b);
        c = MirroredMagnitudeCondition(c);
    }
    if (Hopt_IsSameAccess(then_value, a) && Hopt_IsSameAccess(else_value, b)) {
        if (c == COND_GT || c == COND_GE)
            *out = {IL_MAX, a, b};
        else if (c == COND_LT || c == COND_LE)
            *out = {IL_MIN, a, b};
        else
            return false;
        return true;
    }
    /* x against 0, x on the left */
    if (is_zero(a) && !is_zero(b)) {
        std::swap(a, b);
        c = MirroredMagnitudeCondition(c);
    }
    if (!is_zero(b) || Hopt_NodeAttrCode(a) == ATTR_UNSIGNED_INT_4 || Hopt_NodeAttrCode(a) == ATTR_UNSIGNED_INT_8)
        return false;
    const bool below = c == COND_LT || c == COND_LE;
    const bool above = c == COND_GT || c == COND_GE;
    if ((below && is_negation_of(then_value, a) && Hopt_IsSameAccess(else_value, a)) ||
        (above && Hopt_IsSameAccess(then_value, a) && is_negation_of(else_value, a))) {
        *out = {IL_ABS, a, nullptr};
        return true;
    }
    return false;
}

bool wanted(const Choice& c)
{
    switch (c.kind) {
    case IL_MAX: return opt_hopt_max_conversion_to_max != 0;
    case IL_MIN: return opt_hopt_max_conversion_to_min != 0;
    case IL_ABS: return opt_hopt_max_conversion_to_abs != 0;
    default: return false;
    }
}

/* The block is a way of its own: one predecessor, one statement, one
 * unconditional successor. */
bool own_way(const BBlock* w, const BBlock* test)
{
    return w && w != test && BBlock_NumPred(w) == 1 && BBlock_NumSucc(w) == 1 && Hopt_CountStmtsInBBlock(w) == 1 &&
           w->HeadSuccList->Kind == EDGE_UNCOND && w->HeadSuccList->BBlock_ != w;
}

/* The way's statement is an assignment to a scalar (or, for the return
 * shape, a return of a value); its parts. */
bool read_way(BBlock* w, bool returns, Way* out)
{
    ILNode* s = Hopt_GetNthStmtFromStart(w, 1);
    if (!s)
        return false;
    out->block = w;
    out->statement = s;
    if (returns) {
        if (IL_Kind(s) != IL_RETURN || !IL_Op(s, 1))
            return false;
        out->value = IL_Op(s, 1);
        return true;
    }
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    if (!Hopt_GetAssignOperands(s, &left, &right) || !left || !right || !Hopt_IsOptVarNode(left) || !RP(left) ||
        !RP(left)->Object || RP(left)->Object->AnalysisLevel == UNOPTIMIZABLE || !no_volatile(left))
        return false;
    out->value = right;
    return true;
}

ILNode* target_of(const Way& w) { return IL_Kind(w.statement) == IL_ASSIGN ? IL_Op(w.statement, 1) : nullptr; }

/* The operation as a new tree of copies of the test's operands. */
ILNode* build(const Choice& c, const ILNode* type_of)
{
    ILNode* first = IL_CopyTreeAlt(c.first);
    ILNode* second = c.second ? IL_CopyTreeAlt(c.second) : nullptr;
    return IL_NewOperationLike(c.kind, type_of, first, second);
}

/* The way's value becomes the operation. */
void rewrite_way(const Way& w, const Choice& c)
{
    ILNode* op = build(c, w.value);
    IL_SwapNodes(w.value, op);
    IL_FreeTree(w.value);
    Register_RefPoints_Of_Tree(op);
}

/* The way's statement goes, the block stays empty and loses its way in. */
void empty_way(BBlock* test, const Way& w)
{
    BBlock_DeleteStmt(w.statement, 1);
    BBlock_DeleteEdge(test, w.block);
}

bool shape_allowed(Shape s)
{
    switch (s) {
    case SHAPE_TRIANGLE: return opt_hopt_max_conversion_from_triangle_type != 0;
    case SHAPE_DIAMOND: return opt_hopt_max_conversion_from_diamond_type != 0;
    case SHAPE_RETURN: return opt_hopt_max_conversion_from_return_type != 0;
    }
    return false;
}

/* Every tree compared and chosen is of one taken integer code. */
bool one_code(std::initializer_list<const ILNode*> trees)
{
    int32_t code = -1;
    for (const ILNode* t : trees) {
        if (!t)
            continue;
        const int32_t k = Hopt_NodeAttrCode(t);
        if (code < 0)
            code = k;
        if (k != code)
            return false;
    }
    return code >= 0 && taken_code(code);
}

bool operands_allowed(const Choice& c)
{
    for (const ILNode* o : {c.first, c.second}) {
        if (!o)
            continue;
        if (opt_hopt_max_conversion_only_for_simple_node && !simple_leaf(o))
            return false;
        if (!opt_hopt_nest_max_min_at_max_conversion && is_max_min(o))
            return false;
    }
    return true;
}

/* One conditional at the end of the block: converted or left. */
bool convert_at(BBlock* b, int32_t delete_blocks)
{
    ILNode* test = Hopt_GetNthStmtFromEnd(b, 1);
    ILNode* a = nullptr;
    ILNode* bb = nullptr;
    int32_t c = -1;
    if (!test || IL_Kind(test) != IL_IF || BBlock_NumSucc(b) != 2 || !Hopt_DecomposeIfCondition(test, &a, &bb, &c) ||
        !a || !bb || !plain_read(Hopt_GetIfCondition(test)))
        return false;
    BBlock* taken = nullptr;
    BBlock* not_taken = nullptr;
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        if (e->Kind == EDGE_TAKEN)
            taken = e->BBlock_;
        else if (e->Kind == EDGE_NOT_TAKEN)
            not_taken = e->BBlock_;
    }
    if (!taken || !not_taken || taken == not_taken)
        return false;

    Shape shape;
    Way then_way;
    Way else_way;
    const ILNode* else_value = nullptr;
    if (own_way(taken, b) && own_way(not_taken, b) &&
        taken->HeadSuccList->BBlock_ == not_taken->HeadSuccList->BBlock_ && taken->HeadSuccList->BBlock_ != b) {
        const ILNode* first = Hopt_GetNthStmtFromStart(taken, 1);
        shape = first && IL_Kind(first) == IL_RETURN ? SHAPE_RETURN : SHAPE_DIAMOND;
        const bool returns = shape == SHAPE_RETURN;
        if (!read_way(taken, returns, &then_way) || !read_way(not_taken, returns, &else_way))
            return false;
        if (returns && taken->HeadSuccList->BBlock_->Kind != BB_FUNC_EPI)
            return false;
        if (!returns && !Hopt_IsSameExp(target_of(then_way), target_of(else_way)))
            return false;
        else_value = else_way.value;
    } else {
        /* the triangle: one way assigns, the other goes straight to the join */
        BBlock* arm = nullptr;
        /* a join that is the test's own block would make a loop of one way */
        if (own_way(taken, b) && taken->HeadSuccList->BBlock_ == not_taken && not_taken != b) {
            arm = taken;
        } else if (own_way(not_taken, b) && not_taken->HeadSuccList->BBlock_ == taken && taken != b) {
            arm = not_taken;
            c = NegatedMagnitudeCondition(c);
        } else {
            return false;
        }
        shape = SHAPE_TRIANGLE;
        if (!read_way(arm, false, &then_way))
            return false;
        else_value = target_of(then_way);
    }
    if (!shape_allowed(shape) || !plain_read(then_way.value) ||
        !(shape == SHAPE_TRIANGLE ? no_volatile(else_value) : plain_read(else_value)))
        return false;
    Choice choice;
    if (!classify(a, c, bb, then_way.value, else_value, &choice) || !wanted(choice) || !operands_allowed(choice) ||
        !one_code({a, bb, then_way.value, else_value, target_of(then_way)}))
        return false;

    rewrite_way(then_way, choice);
    if (shape != SHAPE_TRIANGLE)
        rewrite_way(else_way, choice);
    if (!delete_blocks)
        return true;
    /* the test's block falls into the way that holds the operation */
    if (shape == SHAPE_TRIANGLE) {
        BBlock* join = then_way.block->HeadSuccList->BBlock_;
        BBlock_DeleteEdge(b, join);
    } else {
        empty_way(b, else_way);
    }
    BBlock_DeleteEdge(b, then_way.block);
    BBlock_Connect(b, then_way.block, EDGE_UNCOND);
    BBlock_DeleteStmt(test, 1);
    return true;
}

} // namespace

void Max_Conversion(int32_t delete_blocks)
{
    if (!current_scope)
        return;
    bool changed = false;
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
        if (convert_at(b, delete_blocks))
            changed = true;
        b = next;
    }
    if (!changed)
        return;
    CflowUpdateScope(57);
    Analyze_Live_Vars_For_Scope();
    Init_ReachingRefs_For_Scope();
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
}
