/*
 * Division of large statements.  The preload count of a tree is the number
 * of distinct floating array elements it reads; a statement over the limit
 * gets a first operand of its right-hand side moved into an assignment of
 * its own in front of it.  The moved part's result is kept in the assigned
 * element (the statement then reads the element in its place) or in a new
 * temporary.  Where the loop allows a change of evaluation order, sums and
 * products are commuted or re-associated to bring a part of the right size
 * to the front.
 */
#include "hopt/hopt_divide.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_divide", line, 1, text, nullptr); }

const char* const kDivided = "大きい文の分割";

/* Expressions already counted, up to the limit less one (never more than
 * the room). */
struct PreloadTable {
    const ILNode* entries[HOPT_PRELOAD_TABLE_ROOM];
    int32_t count = 0;
    int32_t room = 0;
};

bool assigned(const ILNode* n)
{
    const ILNode* p = IL_ParentThroughLinks(n);
    if (!p || IL_Kind(p) != IL_ASSIGN)
        return false;
    const ILNode* first = IL_Op(p, 1);
    if (first && IL_IsLink(first))
        first = IL_Op(first, 1);
    return first == n;
}

int32_t element_weight(const ILNode* n)
{
    const int32_t code = Hopt_NodeAttrCode(n);
    if (code == ATTR_FLOAT_4 || code == ATTR_FLOAT_8)
        return 1;
    if (code == ATTR_COMPLEX_8 || code == ATTR_COMPLEX_16 || code == ATTR_COMPLEX_32)
        return 2;
    return 0;
}

int32_t count_in(const ILNode* n, bool reads_only, PreloadTable* table)
{
    if (!n)
        return 0;
    if (!IL_HasWalkableShape(n))
        fail(__LINE__, "オペランド数がおかしい");
    int32_t c = 0;
    if (IL_Kind(n) == IL_SUBSCRIPT_INDEX && (!reads_only || !assigned(n))) {
        bool seen = false;
        for (int32_t i = 0; i < table->count && !seen; ++i)
            seen = Hopt_IsSameAccess(table->entries[i], n);
        if (!seen) {
            c += element_weight(n);
            if (table->count < table->room)
                table->entries[table->count++] = n;
        }
    }
    IL_ForEachChild(n, [&](const ILNode* child) { c += count_in(child, reads_only, table); });
    return c;
}

int32_t count(const ILNode* tree, bool reads_only)
{
    PreloadTable table;
    const int32_t limit = opt_hopt_max_preload - 1;
    table.room = limit < 0 ? 0 : limit > HOPT_PRELOAD_TABLE_ROOM ? HOPT_PRELOAD_TABLE_ROOM : limit;
    return count_in(tree, reads_only, &table);
}

/* A limit the table cannot hold is refused: nothing is divided. */
bool limit_refused() { return opt_hopt_max_preload > HOPT_PRELOAD_TABLE_ROOM + 1; }

bool reordering_allowed(const Loop* loop)
{
    const LoopOptimizeOptions* o = loop ? loop->LoopOptimizeOptions_ : nullptr;
    if (o && o->disbracket.given)
        return o->disbracket.value == 1;
    return opt_hopt_disbracket != 0;
}

/* An element with a base the loop leaves alone and subscripts that move
 * with it, none of them an element itself. */
bool element_target(const ILNode* lhs, const Loop* loop)
{
    if (!lhs || IL_Kind(lhs) != IL_SUBSCRIPT_INDEX || !IL_Op(lhs, 1) || !Hopt_IsLoopInvariantExp(IL_Op(lhs, 1), loop))
        return false;
    const ILNode* list = IL_Op(lhs, 2);
    if (!list || IL_Kind(list) != IL_SUBSCRIPT_LIST)
        return false;
    bool varies = false;
    for (const ILNode* sub : IL_Elements(list)) {
        if (IL_AnyNode(sub, [](const ILNode* n) { return IL_Kind(n) == IL_SUBSCRIPT_INDEX; }))
            return false;
        varies = varies || !Hopt_IsLoopInvariantExp(sub, loop);
    }
    return varies;
}

enum Mode { ACCUMULATE, TEMPORARIES };

struct Division {
    ILNode* statement;
    Loop* loop;
    Mode mode;
    bool permission;
};

ILNode* lhs_of(const Division& d) { return IL_Op(d.statement, 1); }

/* The node refers to what the left-hand side assigns: the same Object, or
 * without data flow the same variable or an element of the same array. */
bool refers_to_lhs(const ILNode* n, const ILNode* lhs)
{
    const Object* o = Get_Object_Of_Node(lhs);
    if (o)
        return Dflow_IsRefNode(n) && RP(n) && RP(n)->Object == o;
    if (IL_Kind(lhs) == IL_SUBSCRIPT_INDEX)
        return IL_Kind(n) == IL_SUBSCRIPT_INDEX && Hopt_IsSameExp(IL_Op(n, 1), IL_Op(lhs, 1));
    return Hopt_IsSameExp(n, lhs);
}

bool used_outside(const ILNode* tree, const ILNode* part, const ILNode* lhs)
{
    if (!tree || tree == part)
        return false;
    if (refers_to_lhs(tree, lhs))
        return true;
    return IL_AnyChild(tree, [&](const ILNode* c) { return used_outside(c, part, lhs); });
}

/* The left-hand side's variable is read in the right-hand side outside the
 * part. */
bool lhs_used_outside(const Division& d, const ILNode* part)
{
    return used_outside(IL_Op(d.statement, 2), part, lhs_of(d));
}

bool same_attr(const ILNode* a, const ILNode* b) { return Hopt_NodeAttrCode(a) == Hopt_NodeAttrCode(b); }

bool temporary_type(const ILNode* e)
{
    switch (Hopt_NodeAttrCode(e)) {
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER:
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8:
    case ATTR_COMPLEX_8:
    case ATTR_COMPLEX_16: return true;
    default: return false;
    }
}

ILNode* first_operand(const ILNode* p)
{
    ILNode* a = IL_Op(p, 1);
    return a && IL_IsLink(a) ? IL_Op(a, 1) : a;
}

/* Moves x into an assignment in front of the statement; the new
 * assignment. */
ILNode* hoist(Division& d, ILNode* x)
{
    ILNode* target = nullptr;
    ILNode* in_place = nullptr;
    if (d.mode == ACCUMULATE) {
        target = IL_CopyTree(lhs_of(d));
        in_place = IL_CopyTree(lhs_of(d));
    } else {
        Object* t = Create_Temp_Object(IL_GetNodeType(x), 1);
        target = Make_Ref_Node_Of_Object(t, REF_DEFINE);
        RP_SetType(RP(target), TRUE_REF);
        RP(target)->RefFlagWord |= RF_IsKillingDef;
        in_place = Make_Ref_Node_Of_Object(t, REF_USE);
        RegisterObjectToReanalyze(t);
    }
    Detach_RefPoints_Of_Tree(d.statement);
    IL_SwapNodes(x, in_place);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(assign, 1, target);
    IL_SetOperand(assign, 2, x);
    Hopt_InsertStmtBefore(assign, d.statement);
    Register_RefPoints_Of_Tree(assign);
    Register_RefPoints_Of_Tree(d.statement);
    Hopt_RegisterTreeToReanalyze(d.statement);
    Hopt_ReportTransformation(kDivided, true, d.loop, d.statement);
    return assign;
}

void swap_operands(ILNode* e)
{
    ILNode* a = IL_DetachNode(IL_Op(e, 1));
    ILNode* b = IL_DetachNode(IL_Op(e, 2));
    IL_SetOperand(e, 1, b);
    IL_SetOperand(e, 2, a);
}

/* a op (b1 op b2) becomes (a op b1) op b2, the inner node reused. */
void reassociate(ILNode* e)
{
    ILNode* a = IL_DetachNode(IL_Op(e, 1));
    ILNode* b = IL_DetachNode(IL_Op(e, 2));
    ILNode* b1 = IL_DetachNode(IL_Op(b, 1));
    ILNode* b2 = IL_DetachNode(IL_Op(b, 2));
    IL_SetOperand(b, 1, a);
    IL_SetOperand(b, 2, b1);
    IL_SetOperand(e, 1, b);
    IL_SetOperand(e, 2, b2);
}

bool add_or_mul(const ILNode* n) { return n && (IL_Kind(n) == IL_ADD || IL_Kind(n) == IL_MUL); }

/* One division step below e; the new assignment through made. */
bool divide_step(Division& d, ILNode* e, ILNode** made)
{
    const int32_t max = opt_hopt_max_preload;
    /* commuting back and forth is cut short */
    for (int32_t guard = 0; e && guard < 1000; ++guard) {
        const int32_t t = count(e, true);
        if (t <= max)
            return false;
        const int32_t shape = IL_Shape(e);
        if (shape == IL_SHAPE_UNARY) {
            e = IL_Op(e, 1);
            continue;
        }
        if (shape != IL_SHAPE_BINARY)
            return false;
        ILNode* a_node = first_operand(e);
        ILNode* b_node = IL_Op(e, 2);
        const int32_t a = count(a_node, true);
        const int32_t m = Hopt_CountAllPreloads(lhs_of(d));
        if (a > max) {
            if (divide_step(d, a_node, made))
                return true;
            const ILNode* p = IL_ParentThroughLinks(e);
            if (p && IL_Shape(p) == IL_SHAPE_BINARY && first_operand(p) == e && count(IL_Op(p, 2), true) > 2 &&
                m < t && !lhs_used_outside(d, e) && same_attr(lhs_of(d), e)) {
                *made = hoist(d, e);
                return true;
            }
            return false;
        }
        if (a > 2 && m < a && !lhs_used_outside(d, a_node) && same_attr(lhs_of(d), a_node)) {
            *made = hoist(d, a_node);
            return true;
        }
        const bool may_swap = d.permission && add_or_mul(e) && !Hopt_TreeHasDefOrUnoptVar(a_node) &&
                              !Hopt_TreeHasDefOrUnoptVar(b_node);
        if (t - a >= 3 && count(b_node, true) != a && may_swap && !lhs_used_outside(d, b_node)) {
            swap_operands(e);
        } else if (d.permission && add_or_mul(e) && b_node && IL_Kind(b_node) == IL_Kind(e) &&
                   count(first_operand(b_node), true) >= 3 && !lhs_used_outside(d, a_node)) {
            reassociate(e);
        } else {
            return false;
        }
    }
    return false;
}

bool temporaries_allowed(const Loop* loop)
{
    if (!opt_hopt_scalar_expansion)
        return false;
    return !Hopt_IsLoopLengthConst(loop) ||
           Hopt_GetConstLoopLength(loop) >= (int64_t)opt_hopt_min_loop_length_for_scalar_expansion;
}

/* The walk of the ordinary distribution's division. */
int32_t divide_walk(Division& d, ILNode* e, int32_t limit, ILNode** created)
{
    while (e && IL_Shape(e) == IL_SHAPE_UNARY)
        e = IL_Op(e, 1);
    if (!e || IL_Shape(e) != IL_SHAPE_BINARY || count(e, true) < limit)
        return 0;
    ILNode* a_node = first_operand(e);
    const int32_t a = count(a_node, true);
    if (a >= limit) {
        if (divide_walk(d, a_node, limit, created))
            return 1;
        if (d.mode == ACCUMULATE && lhs_used_outside(d, a_node)) {
            if (!opt_hopt_scalar_expansion)
                return 0;
            d.mode = TEMPORARIES;
        }
        if (d.mode == ACCUMULATE ? !same_attr(lhs_of(d), a_node) : !temporary_type(a_node))
            return 0;
        *created = hoist(d, a_node);
        return 1;
    }
    if (count(e, true) - a >= limit && d.permission && !Hopt_TreeHasDefOrUnoptVar(IL_Op(d.statement, 2)))
        return divide_walk(d, IL_Op(e, 2), limit, created);
    return 0;
}

} // namespace

int32_t Hopt_CountStmtPreloads(const ILNode* tree) { return count(tree, true); }
int32_t Hopt_CountAllPreloads(const ILNode* tree) { return count(tree, false); }

ILNode* Hopt_DivideStmtForNonSimple(ILNode* statement, Loop* loop)
{
    if (!opt_hopt_divide_large_stmt_for_distribution || limit_refused() || !statement ||
        IL_Kind(statement) != IL_ASSIGN || Hopt_CountStmtPreloads(statement) <= opt_hopt_max_preload ||
        !element_target(IL_Op(statement, 1), loop))
        return statement;
    Division d{statement, loop, ACCUMULATE, reordering_allowed(loop)};
    ILNode* first = nullptr;
    while (Hopt_CountStmtPreloads(statement) > opt_hopt_max_preload) {
        ILNode* made = nullptr;
        if (!divide_step(d, IL_Op(statement, 2), &made))
            break;
        if (!first)
            first = made;
    }
    return first ? first : statement;
}

int32_t Hopt_DivideStmtForDistribution(ILNode* statement, Loop* loop, int32_t limit, ILNode** created)
{
    if (created)
        *created = nullptr;
    if (!opt_hopt_divide_large_stmt_for_distribution || limit_refused() || !statement ||
        IL_Kind(statement) != IL_ASSIGN)
        return 0;
    Division d{statement, loop, ACCUMULATE, reordering_allowed(loop)};
    if (!element_target(IL_Op(statement, 1), loop)) {
        if (!temporaries_allowed(loop))
            return 0;
        d.mode = TEMPORARIES;
    }
    ILNode* made = nullptr;
    const int32_t divided = divide_walk(d, IL_Op(statement, 2), limit, &made);
    if (created)
        *created = made;
    return divided;
}
