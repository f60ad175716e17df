/*
 * Short-circuit expansion: logical AND and OR in the MIL become control flow,
 * so that the second operand is evaluated only when the first does not decide.
 * An IF on a logical operator becomes two IFs in two blocks; an operator whose
 * value is needed is computed into a temporary by branches; a logical NOT is
 * pushed down to the comparisons by De Morgan's rules.  The walk runs top-down
 * over each block's statements with a context: a condition (an IF's test) or a
 * value.  An operand that is no comparison is tested against 0 where an
 * operator beside it must be expanded.
 */
#include "IL_Tree/il_walk.h"
#include "ShortCircuitExpand/short_circuit.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_dump.h"

// A macro, so that __LINE__ gives the place of the check that failed.
#define ShortError(text) LogicalError("ShortCircuitExpand/short_circuit_main", __LINE__, 1, (text), nullptr)

// Set to 1 by each expansion and cleared at the start of a scope run; the whole-function driver
// does not clear it.
int32_t SC_FlowChanged;

namespace {

// Set when the walk enters an IF and cleared by the next expansion, before its operands are
// walked. An IF that needs no expansion leaves it set.
bool in_if;
// True during ShortCircuitExpandInScope; it decides whether new trees have their reference points
// registered.
bool scope_mode;

bool is_logical(const ILNode* n) { return n && (IL_Kind(n) == IL_BIT_AND || IL_Kind(n) == IL_BIT_OR); }
// The node kind alone is not enough: bit 0 of word 3 must be set for a NOT to count as logical.
bool is_logical_not(const ILNode* n) { return n && IL_Kind(n) == IL_BIT_NOT && (IL_Word32(n, 3) & 1); }

ILNode* parent_of(const ILNode* n) { return IL_ParentThroughLinks(n); }

void set_op(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    if (child)
        IL_SetParent(child, parent);
}

ILNode* const_int(int32_t value)
{
    // The third argument is the upper half of the sign-extended value: 0 for 0 and 1, all ones for
    // a negative number.
    Csym* c = Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)value, value < 0 ? 0xFFFFFFFFu : 0);
    ILNode* n = IL_NewNode(IL_CONST);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
    uint32_t attribute = 0;
    const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
    IL_SetNodeType(n, attribute, (uint32_t)kind);
    return n;
}

void register_tree(ILNode* tree)
{
    if (scope_mode && tree)
        Register_RefPoints_Of_Tree(tree);
}

/* The edge record from a to b on a's successor list and on b's predecessor list. */
void set_edge_kind(BBlock* a, BBlock* b, int32_t kind)
{
    // An edge is recorded at both ends, so the kind is changed in both lists to keep them in
    // agreement.
    for (BBlockEdge* e = a->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == b) {
            e->Kind = kind;
            break;
        }
    for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        if (e->BBlock_ == a) {
            e->Kind = kind;
            break;
        }
}

BBlock* successor_of_kind(const BBlock* b, int32_t kind)
{
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->Kind == kind)
            return e->BBlock_;
    return nullptr;
}

ILNode* new_if(ILNode* condition)
{
    ILNode* test = IL_NewNode(IL_IF);
    set_op(test, 1, condition);
    return test;
}

ILNode* new_assign(ILNode* target, ILNode* value)
{
    ILNode* a = IL_NewNode(IL_ASSIGN);
    set_op(a, 1, target);
    set_op(a, 2, value);
    return a;
}

// Declared ahead because second_test walks the operands, and walk reaches second_test again
// through SC_ExpandLogical.
ILNode* walk(ILNode* node, bool condition);

/* The second test on the edge b0 -> T (AND) or b0 -> F (OR). */
void second_test(bool is_and, BBlock* b0, BBlock* t, BBlock* f, ILNode* a, ILNode* b)
{
    BBlock* bb;
    // For AND, b0 reaches T through bb, and either test failing leads to F. For OR, either test
    // holding leads to T, and F is reached through bb. The kind of the edge b0 -> bb is not set
    // here, so this relies on BBlock_InsertOnEdge for it.
    if (is_and) {
        bb = BBlock_InsertOnEdge(b0, t);
        set_edge_kind(bb, t, EDGE_TAKEN);
        BBlock_Connect(bb, f, EDGE_NOT_TAKEN);
    } else {
        bb = BBlock_InsertOnEdge(b0, f);
        BBlock_DeleteEdge(b0, t);
        BBlock_Connect(b0, t, EDGE_TAKEN);
        set_edge_kind(bb, f, EDGE_NOT_TAKEN);
        BBlock_Connect(bb, t, EDGE_TAKEN);
        if (in_if) {
            BBlock_DeleteEdge(bb, f);
            BBlock_Connect(bb, f, EDGE_NOT_TAKEN);
        }
    }
    ILNode* test = new_if(b);
    BBlock_InsertStmt(nullptr, test, bb, 1);
    register_tree(test);
    in_if = false;
    // Both operands now sit directly under an IF whose block has a taken and a not-taken edge,
    // which is what expanding a nested operator requires. In (a && b) || c, the inner AND is
    // expanded in b0 with the block testing c as its false target.
    walk(a, true);
    walk(b, true);
}

} // namespace

// Replaces the node by "node != 0" at the same place in the tree. The comparison takes the type of
// the zero constant, a signed 4-byte integer, whatever the type of the node.
void SC_MakeCondition(ILNode* node)
{
    ILNode* comp = IL_NewNode(IL_COMP);
    ILNode* zero = const_int(0);
    const TypePair t = IL_GetNodeType(zero);
    IL_SetNodeType(comp, t.Attribute, t.TypeCode);
    IL_SetWord32(comp, 3, 2); /* != */
    // The comparison must take over the node's place before the node becomes its operand, or the
    // link to the old parent would be lost.
    IL_SwapNodes(node, comp);
    set_op(comp, 1, node);
    set_op(comp, 2, zero);
}

// Decides whether the operator must become branches, and prepares the tree on the way: a true
// result may have wrapped operands in "!= 0", while a false result leaves the tree unchanged.
// Directly under an IF the answer is true at once; elsewhere a logical NOT above an AND or OR is
// what calls for expansion. Thus a value x & y stays, but !(x & y) is expanded.
bool SC_NeedsExpansion(ILNode* node, bool condition)
{
    if (is_logical(node)) {
        const ILNode* parent = parent_of(node);
        if (condition && parent && IL_Kind(parent) == IL_IF)
            return true;
        ILNode* a = IL_Op(node, 1);
        ILNode* b = IL_Op(node, 2);
        const bool ea = SC_NeedsExpansion(a, condition);
        const bool eb = SC_NeedsExpansion(b, condition);
        if (ea && eb)
            return true;
        // Under a logical NOT the operands are wrapped even if neither needs expansion, because
        // SC_PushNot accepts comparisons as leaves and rejects plain values.
        if (!ea && !eb && !is_logical_not(parent))
            return false;
        if (!ea)
            SC_MakeCondition(a);
        if (!eb)
            SC_MakeCondition(b);
        return true;
    }
    if (node && IL_Kind(node) == IL_BIT_NOT)
        return is_logical_not(node) && SC_NeedsExpansion(IL_Op(node, 1), true);
    return false;
}

// Removes the NOTs below node and returns the node now in its place; negate tells whether an odd
// number of NOTs has been passed. Leaves must be comparisons, so SC_NeedsExpansion has to run
// first. For example, !(x != 0 AND y != 0) becomes x == 0 OR y == 0.
ILNode* SC_PushNot(ILNode* node, bool negate)
{
    switch (node ? IL_Kind(node) : -1) {
    case IL_BIT_AND:
    case IL_BIT_OR: {
        // The results can be ignored, since a replaced operand is exchanged in the tree itself and
        // is picked up when the operands move to the new operator.
        SC_PushNot(IL_Op(node, 1), negate);
        SC_PushNot(IL_Op(node, 2), negate);
        if (!negate)
            return node;
        ILNode* other = IL_NewNode(IL_Kind(node) == IL_BIT_AND ? IL_BIT_OR : IL_BIT_AND);
        const TypePair t = IL_GetNodeType(node);
        IL_SetNodeType(other, t.Attribute, t.TypeCode);
        IL_MoveOperandsAndReplace(node, other);
        return other;
    }
    case IL_COMP:
        if (negate) {
            const int32_t w = IL_Word32(node, 3);
            const int32_t c = w & 0xF;
            // Conditions pair up as 0/5, 1/4 and 2/3, so 5 - c negates: != (2) becomes 3. A code
            // above 5 would make the difference negative and overwrite the other bits of the word.
            if (c > 5)
                ShortError("compの条件がおかしい");
            IL_SetWord32(node, 3, (w & ~0xF) | (5 - c));
        }
        return node;
    case IL_STR_COMP:
        if (negate) {
            // Here the condition lies in bits 1 to 4 and bit 0 is kept: word 5 holds condition 2
            // and becomes 7, condition 3.
            const int32_t w = IL_Word32(node, 3);
            const int32_t c = (w >> 1) & 0xF;
            if (c > 5)
                ShortError("str_compの条件がおかしい");
            IL_SetWord32(node, 3, (w & ~0x1E) | ((5 - c) << 1));
        }
        return node;
    case IL_BIT_COMP:
        if (negate) {
            const int32_t w = IL_Word32(node, 3);
            // Two conditions exist here, 0 and 1, each the negation of the other.
            const int32_t c = w & 3;
            if (c > 1)
                ShortError("bit_compの条件がおかしい");
            IL_SetWord32(node, 3, (w & ~3) | (1 - c));
        }
        return node;
    case IL_BIT_NOT: {
        // The operand is detached first so that freeing the NOT does not free it too.
        ILNode* operand = IL_DetachNode(IL_Op(node, 1));
        if (!operand)
            ShortError("bit_not以下にcomp,bit_and,bit_or以外が現れた");
        IL_SwapNodes(node, operand);
        IL_FreeTree(node);
        return SC_PushNot(operand, !negate);
    }
    default: ShortError("bit_not以下にcomp,bit_and,bit_or以外が現れた");
    }
}

// Turns one AND or OR into branches and then walks its operands, so nested operators are expanded
// as well. The node is gone afterwards: a temporary replaces a value, and the first operand
// replaces a condition.
void SC_ExpandLogical(ILNode* node, bool condition)
{
    SC_FlowChanged = 1;
    const bool is_and = IL_Kind(node) == IL_BIT_AND;
    BBlock* b0 = IL_GetBBlockOfNode(node);
    if (!b0)
        ShortError("論理演算子が基本ブロックの中にない");
    ILNode* a = IL_DetachNode(IL_Op(node, 1));
    ILNode* b = IL_DetachNode(IL_Op(node, 2));
    if (!a || !b)
        ShortError("ILツリーが壊れている");
    BBlock *t, *f;
    // For a value, b0 stores the result that holds if the first operand decides, and bs stores the
    // opposite. With AND, b0 sets the temporary to 0 and bs sets it to 1, reached when both tests
    // hold; with OR the two values are exchanged. Both paths meet in br.
    if (!condition) {
        ILNode* temp = IL_NewNode(IL_TEMP);
        const TypePair type = IL_GetNodeType(node);
        IL_SetNodeType(temp, type.Attribute, type.TypeCode);
        IL_SwapNodes(node, temp);
        IL_FreeTree(node);
        ILNode* s1 = new_assign(IL_CopyNode(temp), const_int(is_and ? 0 : 1));
        ILNode* s2 = new_assign(IL_CopyNode(temp), const_int(is_and ? 1 : 0));
        ILNode* holder = IL_GetStmtHead(temp);
        // The statement that uses the temporary moves to br, so it runs after either assignment.
        BBlock* br = BBlock_Split(b0, holder ? IL_Op(holder, 1) : temp);
        BBlock_InsertStmt(nullptr, s1, b0, 1);
        ILNode* first_test = new_if(a);
        BBlock_InsertStmt(nullptr, first_test, b0, 0);
        BBlock* bs = BBlock_New();
        BBlock_InsertStmt(nullptr, s2, bs, 1);
        BBlock_Connect(bs, br, EDGE_UNCOND);
        register_tree(s1);
        register_tree(s2);
        register_tree(first_test);
        if (is_and) {
            set_edge_kind(b0, br, EDGE_NOT_TAKEN);
            BBlock_Connect(b0, bs, EDGE_TAKEN);
            t = bs;
            f = br;
        } else {
            set_edge_kind(b0, br, EDGE_TAKEN);
            BBlock_Connect(b0, bs, EDGE_NOT_TAKEN);
            t = br;
            f = bs;
        }
    } else {
        ILNode* parent = parent_of(node);
        // A condition can be expanded directly below its IF, because the branch targets are taken
        // from the edges of that IF's block.
        if (!parent || IL_Kind(parent) != IL_IF)
            ShortError("COND_EXPクラス内にEXPクラスのBIT演算子式が来た");
        t = successor_of_kind(b0, EDGE_TAKEN);
        f = successor_of_kind(b0, EDGE_NOT_TAKEN);
        if (!t || !f)
            ShortError("IFのブロックに真と偽の後続がない");
        // The existing IF stays in b0 and now tests the first operand; second_test builds a new IF
        // for the other one.
        IL_SwapNodes(node, a);
        IL_FreeTree(node);
        register_tree(a);
    }
    second_test(is_and, b0, t, f, a, b);
}

namespace {

ILNode* walk(ILNode* node, bool condition)
{
    if (!node)
        return nullptr;
    const int32_t kind = IL_Kind(node);
    if (kind == IL_BIT_AND || kind == IL_BIT_OR) {
        if (SC_NeedsExpansion(node, condition)) {
            SC_ExpandLogical(node, condition);
            // Null tells that the node has been replaced; its operands were already walked during
            // the expansion.
            return nullptr;
        }
    } else if (kind == IL_BIT_NOT) {
        if (SC_NeedsExpansion(node, condition)) {
            ILNode* now = SC_PushNot(node, false);
            if (is_logical(now)) {
                SC_ExpandLogical(now, condition);
                return nullptr;
            }
            node = now;
        }
    } else if (kind == IL_COMP) {
        // The operands of a comparison are values, even when the comparison itself is an IF's
        // test.
        condition = false;
    } else if (kind == IL_IF) {
        in_if = true;
        walk(IL_Op(node, 1), true);
        return node;
    }
    if (IL_Shape(node) != IL_SHAPE_NONE && !IL_HasWalkableShape(node))
        ShortError("ILツリーが壊れている");
    IL_ForEachChild(node, [condition](ILNode* c) { walk(c, condition); });
    return node;
}

void dump_function(const char* file_name)
{
    FILE* f = std::fopen(file_name, "w");
    if (!f)
        return;
    Hopt_DumpFunction(f, current_function);
    std::fclose(f);
    // Reopened for appending, so the block chain follows the first dump instead of overwriting it.
    f = std::fopen(file_name, "a");
    if (!f)
        return;
    BBlock_DumpChain(f, current_function);
    std::fclose(f);
}

// Stem, function name and, for a scope, its number: "dump_pre_short.", f and scope 3 give
// "dump_pre_short.f_3".
std::string dump_name(const char* stem, bool with_scope)
{
    std::string name = std::string(stem) + Function_Name(current_function);
    if (with_scope)
        name += "_" + std::to_string(current_scope_no);
    return name;
}

} // namespace

void SC_ExpandBlock(BBlock* block)
{
    if (block->Stmt)
        walk(block->Stmt, false);
}

void ShortCircuitExpand(void)
{
    if (!opt_short_exec || !current_function)
        return;
    scope_mode = false;
    in_if = false;
    if (opt_short_predump)
        dump_function(dump_name("dump_pre_short.", false).c_str());
    if (opt_short_predump || opt_short_postdump)
        std::fprintf(stderr, "** ShortCircuitExpand Start **\n");
    for (BBlock* b : IL_SequenceBlocks(current_function)) SC_ExpandBlock(b);
    if (opt_short_postdump)
        dump_function(dump_name("dump_post_short.", false).c_str());
    if (opt_short_predump || opt_short_postdump)
        std::fprintf(stderr, "** ShortCircuitExpand End **\n");
}

void ShortCircuitExpandInScope(void)
{
    if (!opt_short_exec || !current_function)
        return;
    scope_mode = true;
    in_if = false;
    SC_FlowChanged = 0;
    if (opt_short_predump)
        dump_function(dump_name("dump_pre_short.", true).c_str());
    if (opt_short_predump || opt_short_postdump)
        std::fprintf(stderr, "** ShortCircuitExpand Start **\n");
    CflowUpdateScope(1);
    std::vector<BBlock*> order;
    // The blocks are collected before the first expansion, since expanding adds blocks and edges.
    // The size limit ends the loop if the chain runs in a circle.
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b && order.size() < 10000000;
         b = b->Ext ? b->Ext->DFN_Next : nullptr)
        order.push_back(b);
    for (BBlock* b : order)
        SC_ExpandBlock(b);
    if (opt_short_postdump)
        dump_function(dump_name("dump_post_short.", true).c_str());
    if (opt_short_predump || opt_short_postdump)
        std::fprintf(stderr, "** ShortCircuitExpand End **\n");
    scope_mode = false;
}
