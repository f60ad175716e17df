/*
 * Multiply-add reordering: operands are exchanged between floating-point
 * additions of one sum so that each addition adds a product to something
 * that is not a product, the shape from which the code generator forms the
 * multiply-accumulate instruction.  The i-th addition of two products of a
 * region (a maximal part of the tree made of ADD and SUB nodes, in pre-order)
 * is paired with the i-th addition without product; an exchange across an odd
 * number of negations wraps both moved operands in MINUS.
 */
#include <cstdio>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MOPT/algebra.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

namespace {

// Counts the exchanges since ReorderMultiplyAdd last cleared it; a direct call of
// reorderMultiplyAddRegion adds to it without clearing.
int32_t exchanges;

bool float_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_FLOAT; }
bool is_mul(const ILNode* n) { return n && IL_Kind(n) == IL_MUL; }

// A node held in a list has a link as its parent; the list is returned instead, so climbs up the
// tree skip links.
ILNode* parent_of(const ILNode* n)
{
    ILNode* p = IL_Parent(n);
    return IL_IsLink(p) ? IL_LinkList(p) : p;
}

struct Lists {
    std::vector<ILNode*> products; /* additions of two products */
    std::vector<ILNode*> plain;    /* additions without product */
};

void region(ILNode* t);

// Each child gets fresh lists through region, so no exchange joins additions on different sides of
// n.
void walk_operands_as_regions(ILNode* n)
{
    IL_ForEachChild(n, [](ILNode* c) {
        if (c) region(c);
    });
}

} // namespace

bool isAddSubNode(const ILNode* n) { return n && (IL_Kind(n) == IL_ADD || IL_Kind(n) == IL_SUB); }

bool isMulMulAdd(const ILNode* n) { return isAddSubNode(n) && float_kind(n) && is_mul(IL_Op(n, 1)) && is_mul(IL_Op(n, 2)); }

bool isPlainAdd(const ILNode* n)
{
    // With the option set, a SUB is no longer a partner for exchange, though isMulMulAdd still
    // accepts a SUB of two products.
    if (!n || !(IL_Kind(n) == IL_ADD || (IL_Kind(n) == IL_SUB && !opt_mopt_reorder_multiplyadd_for_pa20)))
        return false;
    return float_kind(n) && !is_mul(IL_Op(n, 1)) && !is_mul(IL_Op(n, 2));
}

/* b lies within a. */
bool isAncestorInStmt(const ILNode* a, const ILNode* b)
{
    // The climb starts at b itself, so a node counts as lying within itself.
    for (const ILNode* n = b; n && IL_Kind(n) != IL_STMT_HEAD; n = parent_of(n))
        if (n == a)
            return true;
    return false;
}

// Climbs from y to the first node that also contains x, then from x to that node, counting second
// operands of SUB and MINUS nodes on both paths. In (a*b + c*d) - (e + f), with x = c*d and y = e,
// only the step from e + f to the SUB counts, so the result is true. The exchange then gives (a*b
// + -e) - (-(c*d) + f), the same sum.
bool hasOddNegation(const ILNode* y, const ILNode* x)
{
    int count = 0;
    auto step = [&count](const ILNode* child, const ILNode* parent) {
        // Collection does not descend through a MINUS within a region, so one met here comes from
        // an earlier exchange that wrapped a subtree holding later additions.
        if ((IL_Kind(parent) == IL_SUB && IL_Op(parent, 2) == child) || IL_Kind(parent) == IL_MINUS)
            ++count;
    };
    const ILNode* common = y;
    while (common && !isAncestorInStmt(common, x)) {
        const ILNode* p = parent_of(common);
        if (!p)
            break;
        step(common, p);
        common = p;
    }
    for (const ILNode* n = x; n && n != common;) {
        const ILNode* p = parent_of(n);
        if (!p)
            break;
        step(n, p);
        n = p;
    }
    return count % 2 == 1;
}

void wrapInMinus(ILNode* n)
{
    ILNode* m = IL_NewNode(IL_MINUS);
    const TypePair t = IL_GetNodeType(n);
    IL_SetNodeType(m, t.Attribute, t.TypeCode);
    // The swap puts m where n stood; only then can n become the operand of m.
    IL_SwapNodes(n, m);
    IL_SetOp(m, 1, n);
    IL_SetParent(n, m);
}

// Neither moved operand may contain the other addition, or the swap would hang a node below
// itself. With a = p*q + r*s and b = a + c, b1 contains a, so r*s and c are chosen, giving (p*q +
// c) + r*s.
void chooseSwapOperands(ILNode* a, ILNode* b, ILNode** x, ILNode** y)
{
    ILNode* a1 = IL_Op(a, 1);
    ILNode* a2 = IL_Op(a, 2);
    ILNode* b1 = IL_Op(b, 1);
    ILNode* b2 = IL_Op(b, 2);
    if (isAncestorInStmt(b1, a)) {
        *x = a2;
        *y = b2;
    } else if (isAncestorInStmt(b2, a)) {
        *x = a2;
        *y = b1;
    } else if (isAncestorInStmt(a1, b)) {
        *x = a2;
        *y = b1;
    } else if (isAncestorInStmt(a2, b)) {
        *x = a1;
        *y = b1;
    } else {
        *x = a2;
        *y = b1;
    }
}

namespace {

void pairMultiplyAdds(Lists& lists)
{
    // Surplus entries of the longer list stay as they are: three products and one plain addition
    // give one exchange.
    const size_t n = lists.products.size() < lists.plain.size() ? lists.products.size() : lists.plain.size();
    for (size_t i = 0; i < n; ++i) {
        ILNode* x = nullptr;
        ILNode* y = nullptr;
        // An exchange changes the operands of its own two additions only, so later list entries
        // keep their class. Nesting can change, however, so containment is tested anew for each
        // pair.
        chooseSwapOperands(lists.products[i], lists.plain[i], &x, &y);
        const bool odd = hasOddNegation(y, x);
        IL_SwapNodes(x, y);
        ++exchanges;
        if (odd) {
            wrapInMinus(x);
            wrapInMinus(y);
        }
    }
}

void collect(ILNode* n, Lists& lists)
{
    while (n && isAddSubNode(n)) {
        // A parenthesized addition that MoptDisbracketAt does not release ends the region: it
        // enters neither list, and its operands start regions of their own.
        if (!MoptDisbracketAt(n) && (IL_GetNodeType(n).TypeCode & TYPECODE_PARENTHESIZED)) {
            walk_operands_as_regions(n);
            return;
        }
        if (isMulMulAdd(n))
            lists.products.push_back(n);
        else if (isPlainAdd(n))
            lists.plain.push_back(n);
        // Recursing into the first operand before looping on to the second gives the pre-order on
        // which the pairing by index rests.
        if (IL_Op(n, 1))
            collect(IL_Op(n, 1), lists);
        n = IL_Op(n, 2);
    }
    if (n)
        walk_operands_as_regions(n);
}

void region(ILNode* t)
{
    Lists lists;
    collect(t, lists);
    pairMultiplyAdds(lists);
}

void in_statement(ILNode* s)
{
    const int32_t k = IL_Kind(s);
    int slot = 0;
    if (k == IL_ASSIGN)
        slot = 2;
    else if (k == IL_CALL || k == IL_LIB_CALL || k == IL_RETURN)
        slot = 1;
    if (slot && IL_Op(s, slot)) {
        region(IL_Op(s, slot));
        ApplyAlgebraToTree(IL_Op(s, slot));
    }
    // Runs for statements without a reordered slot too, so the reference points of every visited
    // statement are registered.
    Register_RefPoints_Of_Tree(s);
}

} // namespace

void reorderMultiplyAddRegion(ILNode* t) { region(t); }

void ReorderMultiplyAdd(void)
{
    exchanges = 0;
    MemSection* section = nullptr;
    CreateMemSection(&section, "&MemReorder");
    Dflow_Begin_Deferred_Update();
    if (current_scope)
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
            if (!b->Stmt)
                continue;
            for (ILNode* h : IL_Stmts(b))
                if (ILNode* s = IL_Op(h, 1))
                    in_statement(s);
        }
    Dflow_End_Deferred_Update();
    if (opt_mopt_dump_number_of_reordered_multiplyadd) {
        std::fprintf(stderr, "<<func:%s   Scope No:%d>>\n", current_function ? Function_Name(current_function) : "",
                     current_scope ? (int)current_scope->ScopeNumber : 0);
        std::fprintf(stderr, "swap = %d\n", exchanges);
    }
    DeleteMemSection(section);
}
