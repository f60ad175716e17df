/*
 * Combining of reciprocals: floating divisions by different divisors in one
 * block share one division.  With divisors d1 ... dk, t = 1.0 / (d1 * ... * dk)
 * is computed once before the first of them, the reciprocal of each divisor
 * is t times the other divisors, and a / di becomes a * (reciprocal of di):
 * x = a / b; y = c / d is t = 1.0 / (b * d); x = a * (t * d); y = c * (t * b).
 *
 * Only innermost floating divisions whose operations may be regrouped and
 * approximated, by divisors that are no constants and do not change between
 * the first statement and their own, take part; two equal divisions are left
 * to common-subexpression elimination.  A divisor that is no leaf, or a
 * variable redefined before the group's last statement, goes into a temporary
 * assigned before the first statement.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/algebra.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

constexpr size_t MAX_DIVISIONS = 20;
constexpr size_t MAX_GROUP = 11;

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Pattern", line, 1, text, nullptr); }

struct Division {
    ILNode* div;
    ILNode* stmt;
};

struct Member {
    ILNode* div;
    ILNode* stmt;
    size_t first_equal; /* the member whose divisor this one shares (itself when new) */
};

bool float_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_FLOAT; }
bool is_var(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP); }

/* Appends the innermost candidate divisions of the tree; true when one lies
 * in it. */
bool collect(ILNode* n, ILNode* stmt, std::vector<Division>* list)
{
    if (!n)
        return false;
    bool found = false;
    if (!IL_HasWalkableShape(n)) fail(__LINE__, "不正な種別である。");
    IL_ForEachChildRightToLeft(n, [&](ILNode* c) { found = collect(c, stmt, list) || found; });
    if (found)
        return true;
    if (IL_Kind(n) == IL_DIV && float_kind(n) && MayReassociate(n) && IL_Op(n, 1) && IL_Op(n, 2) &&
        IL_Kind(IL_Op(n, 2)) != IL_CONST && list->size() < MAX_DIVISIONS) {
        list->push_back({n, stmt});
        return true;
    }
    return false;
}

bool stores_memory_or_calls(const ILNode* stmt)
{
    if (Hopt_TreeHasNodeWith(stmt, [](const ILNode* n) {
            return IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL || IL_Kind(n) == IL_MACHINE_CALL;
        }))
        return true;
    const int32_t k = IL_Kind(stmt);
    if (k == IL_ASSIGN || k == IL_BIT_ASSIGN || k == IL_STR_ASSIGN) {
        const ILNode* t = IL_Op(stmt, 1);
        return !is_var(t);
    }
    return false;
}

/* Whether the tree may change from the statement `from` (included) up to the
 * statement `to` (excluded) of the block. */
bool changed_between(BBlock* b, ILNode* from, ILNode* to, const ILNode* tree)
{
    if (from == to)
        return false;
    bool inside = false;
    for (ILNode* h : IL_Stmts(b)) {
        ILNode* s = IL_Op(h, 1);
        if (s == to)
            break;
        if (s == from)
            inside = true;
        if (inside && s && (TreeHasVarDefinedInside(tree, s) || stores_memory_or_calls(s)))
            return true;
    }
    return IsTreeKilledBetween(from, to, tree);
}

ILNode* mul(ILNode* a, ILNode* b, const TypePair& t)
{
    ILNode* m = IL_NewNode(IL_MUL);
    IL_SetNodeType(m, t.Attribute, t.TypeCode);
    IL_SetOp(m, 1, a);
    IL_SetParent(a, m);
    IL_SetOp(m, 2, b);
    IL_SetParent(b, m);
    return m;
}

/* A divisor's value: a copy of a leaf that does not change, or a use of the
 * temporary that holds it. */
struct Value {
    ILNode* leaf = nullptr;
    Object* temp = nullptr;
    ILNode* make() const { return temp ? Make_Ref_Node_Of_Object(temp, REF_USE) : IL_CopyTree(leaf); }
};

void rewrite(BBlock* b, std::vector<Member>& group)
{
    ILNode* s0 = group.front().stmt;
    ILNode* last = group.back().stmt;
    std::vector<size_t> distinct;
    std::vector<Value> value(group.size());
    for (size_t i = 0; i < group.size(); ++i) {
        if (group[i].first_equal != i)
            continue;
        distinct.push_back(i);
        ILNode* d = IL_Op(group[i].div, 2);
        if (!is_var(d) || changed_between(b, s0, last, d) || TreeHasVarDefinedInside(d, last))
            value[i].temp = AssignToTempBefore(d, s0, b);
        else
            value[i].leaf = IL_CopyTree(d);
    }
    ILNode* product = value[distinct.front()].make();
    const TypePair type = IL_GetNodeType(product);
    for (size_t k = 1; k < distinct.size(); ++k)
        product = mul(product, value[distinct[k]].make(), type);
    ILNode* one = MakeFloatConstNode(NodeAttrCode(product), 1.0);
    ILNode* all = IL_NewNode(IL_DIV);
    IL_SetNodeType(all, type.Attribute, type.TypeCode);
    IL_SetOp(all, 1, one);
    IL_SetParent(one, all);
    IL_SetOp(all, 2, product);
    IL_SetParent(product, all);
    Object* t = AssignToTempBefore(all, s0, b);
    for (size_t i = 0; i < group.size(); ++i) {
        const size_t owner = group[i].first_equal;
        ILNode* r = Make_Ref_Node_Of_Object(t, REF_USE);
        for (size_t k : distinct)
            if (k != owner)
                r = mul(r, value[k].make(), type);
        ILNode* div = group[i].div;
        ILNode* dividend = IL_Op(div, 1);
        IL_DetachNode(dividend);
        const TypePair dt = IL_GetNodeType(div);
        ILNode* m = mul(dividend, r, dt);
        IL_SwapNodes(div, m);
        IL_FreeTree(div);
        Register_RefPoints_Of_Tree(m);
        Hopt_RegisterTreeToReanalyze(m);
    }
    for (const Value& v : value)
        if (v.leaf)
            IL_FreeTree(v.leaf);
}

void combine_in_block(BBlock* b)
{
    if (!b->Stmt)
        return;
    std::vector<Division> list;
    for (ILNode* h : IL_Stmts(b)) {
        ILNode* s = IL_Op(h, 1);
        if (!s || IL_Kind(s) != IL_ASSIGN || !IL_Op(s, 2))
            continue;
        if (!MoptApproxAt(s) || Hopt_TreeHasDefOrUnoptVar(IL_Op(s, 2)) || TreeHasUnoptimizableRef(IL_Op(s, 2)))
            continue;
        collect(IL_Op(s, 2), s, &list);
    }
    /* repeated equal divisions are left to common-subexpression elimination */
    std::vector<bool> gone(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
        bool removed = false;
        for (size_t j = i + 1; j < list.size(); ++j)
            if (!gone[j] && Hopt_IsSameExp(list[i].div, list[j].div) &&
                !changed_between(b, list[i].stmt, list[j].stmt, list[i].div)) {
                gone[j] = true;
                removed = true;
            }
        if (removed)
            gone[i] = true;
    }
    std::vector<std::vector<Member>> groups;
    const int32_t limit = opt_mopt_max_count_of_reciprocal_for_combine;
    for (size_t i = 0; i < list.size(); ++i) {
        if (gone[i])
            continue;
        gone[i] = true;
        std::vector<Member> group{{list[i].div, list[i].stmt, 0}};
        int32_t distinct = 1;
        const int32_t code = NodeAttrCode(list[i].div);
        for (size_t j = i + 1; j < list.size() && group.size() < MAX_GROUP; ++j) {
            if (gone[j] || NodeAttrCode(list[j].div) != code)
                continue;
            ILNode* d = IL_Op(list[j].div, 2);
            if (changed_between(b, list[i].stmt, list[j].stmt, d))
                continue;
            size_t equal = group.size();
            for (size_t k = 0; k < group.size(); ++k)
                if (group[k].first_equal == k && Hopt_IsSameExp(IL_Op(group[k].div, 2), d)) {
                    equal = k;
                    break;
                }
            if (equal == group.size()) {
                if (distinct >= limit)
                    continue;
                ++distinct;
            }
            group.push_back({list[j].div, list[j].stmt, equal});
            gone[j] = true;
        }
        if (group.size() >= 2)
            groups.push_back(std::move(group));
    }
    for (std::vector<Member>& g : groups)
        rewrite(b, g);
    if (!groups.empty())
        Reanalyze_Registered_Objects();
}

} // namespace

void Combine_Reciprocal(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
        combine_in_block(b);
        b = next;
    }
}
