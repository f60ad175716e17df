/*
 * DO-loop recognition and the cached DO-loop items of a loop's record.  A
 * question whose item is not current recognizes the loop again and fills the
 * items that are not current (an item set by hand stays until invalidated);
 * a loop found without DO form loses all of its DO-loop items.
 */
#include "ANALYZE/LOOP/loop_doloop.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_pool.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/loop_hooks.h"
#include "ANALYZE/LOOP/loop_refs.h"

namespace {

// Ends in LogicalError and does not return, so callers use it as the last statement of a path and
// need no value after it.
[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_doloop", line, 1, text, nullptr); }

/* how many blocks in front of the loop are searched for the initialization */
constexpr int kInitSearchBlocks = 8;

int32_t comp_condition(const ILNode* comp) { return (int32_t)(IL_Word32(comp, 3) & 0xF); }

// The condition once the operands trade sides: "10 > i" reads as "i < 10". Equality and inequality
// are symmetric and come back unchanged. This is not the logical opposite, which negated() gives.
int32_t swapped(int32_t c)
{
    switch (c) {
    case COND_LT: return COND_GT;
    case COND_GT: return COND_LT;
    case COND_LE: return COND_GE;
    case COND_GE: return COND_LE;
    default: return c;
    }
}

// The condition that holds exactly when c does not: "i < 10" becomes "i >= 10". The default branch
// takes COND_NE to COND_EQ, and would do the same with any code not listed.
int32_t negated(int32_t c)
{
    switch (c) {
    case COND_LT: return COND_GE;
    case COND_GE: return COND_LT;
    case COND_GT: return COND_LE;
    case COND_LE: return COND_GT;
    case COND_EQ: return COND_NE;
    default: return COND_EQ;
    }
}

// decompose_test() also lets equality tests through; its callers use this to keep only tests with
// a direction, since a direction is what makes a loop ascending or descending.
bool is_magnitude(int32_t c) { return c == COND_LT || c == COND_LE || c == COND_GT || c == COND_GE; }

/* A reference leaf of the Object. */
bool refers_to(const ILNode* n, const Object* o) { return n && Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object == o; }

bool mentions(const ILNode* tree, const Object* o)
{
    return IL_AnyNode(tree, [&](const ILNode* n) { return refers_to(n, o); });
}

/* The last statement tree of the block that defines the Object; *count
 * gets the number of definitions. */
ILNode* last_definition(const BBlock* b, const Object* o, int* count)
{
    // The count is added to, never reset, so the caller must start it at zero. recognize() depends
    // on this to sum over all blocks of the nest. A statement that holds two definitions of the
    // Object counts twice.
    ILNode* found = nullptr;
    for (ILNode* head : IL_Stmts(b)) {
        ILNode* s = IL_Op(head, 1);
        IL_VisitPreOrder(static_cast<const ILNode*>(s), [&](const ILNode* n) {
            if (refers_to(n, o) && RP_IsDef(RP(n))) {
                ++*count;
                found = s;
            }
        });
    }
    return found;
}

/* "leaf = value" with the Object's leaf. */
bool assigns(const ILNode* s, const Object* o) { return s && IL_Kind(s) == IL_ASSIGN && refers_to(IL_Op(s, 1), o); }

/* A scalar of up to four bytes that only the function's own statements
 * change, and that the loop optimizer may rewrite. */
bool usable_object(const Object* o) { return Hopt_IsChangedOnlyByName(o); }

/* The control variable of a DO loop counts: an integer.  A pointer stepped
 * to another pointer walks memory, not an index space; the loop passes build
 * their bounds, counts and steps as integers of the variable's own type,
 * which a pointer is not. */
bool usable_variable(const ILNode* leaf)
{
    const int32_t code = Hopt_NodeAttrCode(leaf);
    return usable_object(RP(leaf) ? RP(leaf)->Object : nullptr) && IsIntTypeUpTo4Bytes(code) && code != ATTR_POINTER;
}

/* The statement's place in its block, from the top; -1 when elsewhere. */
int position(const BBlock* b, const ILNode* s)
{
    int i = 0;
    if (b && s)
        for (ILNode* head : IL_Stmts(b)) {
            if (IL_Op(head, 1) == s)
                return i;
            ++i;
        }
    return -1;
}

/* The last definition of the Object on the straight line of blocks ending in
 * the entry block, when it is an assignment. */
ILNode* find_init(const BBlock* b, const Object* o)
{
    // Each turn looks for a definition in the block before it asks how the block is connected. An
    // initialization that shares its block with a guard is therefore found without the guard being
    // examined. The nearest definition decides: if it is not a plain assignment the search ends in
    // failure, because an earlier assignment would no longer hold the value at loop entry.
    bool guard_passed = false;
    for (int k = 0; b && k < kInitSearchBlocks; ++k) {
        int count = 0;
        if (ILNode* last = last_definition(b, o, &count))
            return assigns(last, o) ? last : nullptr;
        // With several predecessors, another path could bring a different value, and with none
        // there is nothing further to search.
        if (BBlock_NumPred(b) != 1)
            return nullptr;
        if (BBlock_NumSucc(b) != 1) {
            /* one test of the variable that skips the loop, as post-test
             * conversion leaves in front of it */
            const ILNode* end = BBlock_GetEndStmt(b, 0);
            // Only one such guard may be crossed, it must mention the variable, and it may not be
            // the entry block itself (k == 0). Any other branch ends the straight line.
            if (guard_passed || k == 0 || BBlock_NumSucc(b) != 2 || !end || IL_Kind(end) != IL_IF || !mentions(end, o))
                return nullptr;
            guard_passed = true;
        }
        b = b->HeadPredList->BBlock_;
        if (b->Kind != BB_OTHER && b->Kind != BB_LOOP_HEAD && b->Kind != BB_LOOP_TAIL)
            return nullptr;
    }
    return nullptr;
}

/* "v = v + s", "v = s + v" or "v = v - s": the step s. */
ILNode* step_of(const ILNode* update, int32_t* subtracts)
{
    if (!update || IL_Kind(update) != IL_ASSIGN)
        return nullptr;
    const ILNode* lhs = IL_Op(update, 1);
    const ILNode* rhs = IL_Op(update, 2);
    const Object* o = lhs && Hopt_IsOptVarNode(lhs) && RP(lhs) ? RP(lhs)->Object : nullptr;
    if (!o || !rhs || (IL_Kind(rhs) != IL_ADD && IL_Kind(rhs) != IL_SUB))
        return nullptr;
    ILNode* a = IL_Op(rhs, 1);
    ILNode* b = IL_Op(rhs, 2);
    // The variable must be read directly as one operand and be absent from the other, so "v = v +
    // v" has no step. Only in this form can the operation be a subtraction, and *subtracts reports
    // it; the step returned is the operand as written, without its sign.
    if (refers_to(a, o) && RP_IsUse(RP(a)) && !mentions(b, o)) {
        *subtracts = IL_Kind(rhs) == IL_SUB;
        return b;
    }
    // The mirrored form holds for addition only: "v = s - v" flips the sign of v on each pass and
    // is not a step.
    if (IL_Kind(rhs) == IL_ADD && refers_to(b, o) && RP_IsUse(RP(b)) && !mentions(a, o)) {
        *subtracts = 0;
        return a;
    }
    return nullptr;
}

/* Whether the TAKEN edge of the block stays in the loop. */
bool taken_stays(const BBlock* b, const Loop* loop)
{
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->Kind == EDGE_TAKEN)
            return Hopt_IsBBlockInLoop(e->BBlock_, loop);
    return false;
}

/* A conversion between integer types that keeps every value of its
 * operand's type. */
bool widening(const ILNode* conv)
{
    const ILNode* x = IL_Op(conv, 1);
    if (!x)
        return false;
    const int32_t to = Hopt_NodeAttrCode(conv), from = Hopt_NodeAttrCode(x);
    if (!IsIntTypeUpTo4Bytes(to) || !IsIntTypeUpTo4Bytes(from) || to == ATTR_POINTER || from == ATTR_POINTER)
        return false;
    // The range is computed in 64 bits so that four-byte types do not overflow. A signed one-byte
    // operand gives bits = 8, low = -128 and high = 127, and both ends must fit the target type.
    // An unsigned four-byte operand reaches 4294967295, which a signed four-byte target cannot
    // hold, so that conversion is refused.
    const int32_t bits = AttrByteSize(from) * 8;
    const bool from_unsigned = from == ATTR_UNSIGNED_INT_1 || from == ATTR_UNSIGNED_INT_2 || from == ATTR_UNSIGNED_INT_4;
    const int64_t low = from_unsigned ? 0 : -(int64_t(1) << (bits - 1));
    const int64_t high = from_unsigned ? (int64_t(1) << bits) - 1 : (int64_t(1) << (bits - 1)) - 1;
    return IsValueInIntRange(low, to) && IsValueInIntRange(high, to);
}

/* The variable's leaf as an operand of the loop's comparison: the operand
 * itself, or under hopt,loop_term_cond_permit_conv the operand of a CONV
 * that keeps its every value. */
ILNode* control_operand(ILNode* side, const Object* o)
{
    // Without an Object any variable leaf qualifies. That is how recognition discovers the control
    // variable; later calls pass the known one, so that a variable limit is not mistaken for it.
    const auto is_variable = [o](const ILNode* n) { return o ? refers_to(n, o) : Hopt_IsOptVarNode(n) && RP(n); };
    if (side && is_variable(side))
        return side;
    if (opt_hopt_loop_term_cond_permit_conv && side && IL_Kind(side) == IL_CONV && widening(side) &&
        is_variable(IL_Op(side, 1)))
        return IL_Op(side, 1);
    return nullptr;
}

/* The test's parts, the variable first, as the condition that keeps the
 * loop going; the variable is the Object's when one is given. */
bool decompose_test(const Loop* loop, const BBlock* t, const ILNode* test, const Object* o, HoptLoopTest* out)
{
    // On failure *out is left as it was. The limit and control stored on success are nodes of the
    // test itself, not copies, so a caller that builds new trees from them must copy first.
    if (!test || IL_Kind(test) != IL_IF || !t)
        return false;
    const ILNode* comp = IL_Op(test, 1);
    if (!comp || IL_Kind(comp) != IL_COMP)
        return false;
    int32_t c = comp_condition(comp);
    ILNode* a = IL_Op(comp, 1);
    ILNode* b = IL_Op(comp, 2);
    if (!a || !b)
        return false;
    // The left operand is tried first, then the right one with the condition mirrored. Take "10 >
    // i" whose TAKEN edge leaves the loop: the swap gives "i < 10", the negation below gives "i >=
    // 10", and that is the condition under which the loop continues.
    ILNode* leaf = control_operand(a, o);
    if (!leaf) {
        std::swap(a, b);
        c = swapped(c);
        if (!(leaf = control_operand(a, o)))
            return false;
    }
    if (!taken_stays(t, loop))
        c = negated(c);
    out->control = leaf;
    out->limit = b;
    out->condition = c;
    // Must follow both rewrites of c, as either can turn the direction round. It is false for
    // descending tests and for equality tests alike, so it means "descending" only after
    // is_magnitude() has been checked.
    out->ascending = c == COND_LT || c == COND_LE;
    return true;
}

/* What recognition finds. */
struct Found {
    Object* var = nullptr;
    ILNode* init = nullptr;
    ILNode* update = nullptr;
    ILNode* test = nullptr;
    bool invariant_init = false;
    bool simple = false;
    bool computable = false;
    bool length_const = false;
    int64_t length = 0;
};

bool recognize(const Loop* loop, Found* f)
{
    // DO form needs exactly one back edge and exactly one exit edge. One latch gives the update a
    // single place to stand, and one exit means that the test alone decides how often the body
    // runs.
    if ((loop->LoopFlags & LOOP_IS_DUMMY_LOOP) || !loop->LoopHeader || !loop->BackEdgeList ||
        loop->BackEdgeList->next || !loop->ExitEdgeList || loop->ExitEdgeList->next)
        return false;
    BBlock* h = loop->LoopHeader;
    BBlock* latch = loop->BackEdgeList->second;
    BBlock* t = loop->ExitEdgeList->second;
    // The latch must belong to this loop directly, not to an inner one, or the update in it could
    // run several times per iteration. The exit test may stand only in the header or in the latch.
    if (!latch || !latch->Ext || latch->Ext->BelongingLoop != loop || (t != h && t != latch))
        return false;
    if (BBlock_NumSucc(t) != 2 || !t->Stmt || !IL_ListLast(t->Stmt))
        return false;
    ILNode* test = IL_Op(IL_ListLast(t->Stmt), 1);
    HoptLoopTest parts{};
    // No Object is passed here, as the control variable is what is being looked for.
    if (!decompose_test(loop, t, test, nullptr, &parts) || !is_magnitude(parts.condition) ||
        !usable_variable(parts.control))
        return false;
    Object* o = RP(parts.control)->Object;
    // A limit that changes inside the loop, or that depends on the control variable itself, would
    // give no fixed end to count towards.
    if (!Hopt_IsLoopInvariantExp(parts.limit, loop) || mentions(parts.limit, o))
        return false;

    /* one definition in the whole nest, the update, in the latch: after the
     * test at the top runs, or before the test at the bottom */
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(loop, &blocks);
    int defs = 0;
    ILNode* update = nullptr;
    // defs sums the definitions over all blocks, and update is then meaningful only when the sum
    // is one, which is checked below. Inner loops are included, so a change made deep in the nest
    // also rules the loop out.
    for (BBlock* b : blocks)
        if (ILNode* s = last_definition(b, o, &defs))
            update = s;
    int32_t subtracts = 0;
    ILNode* step = step_of(update, &subtracts);
    if (defs != 1 || !step || !assigns(update, o) || !Hopt_IsLoopInvariantExp(step, loop))
        return false;
    const int at = position(latch, update);
    if (at < 0)
        return false;
    // With the test at the bottom, the update must not come after it, so that the test sees the
    // stepped value. With the test in a separate header, the update in the latch runs after it by
    // itself. A one-block loop has t == latch and is handled as a bottom test.
    if (t == latch ? at > position(latch, test) : h == latch)
        return false;

    /* one way in, and "v = init" last on the straight line in front */
    const BBlock* entry = nullptr;
    int outside = 0;
    for (const BBlockEdge* e = h->HeadPredList; e; e = e->Next)
        if (!Hopt_IsBBlockInLoop(e->BBlock_, loop)) {
            entry = e->BBlock_;
            ++outside;
        }
    // Two or more entering edges could bring in different starting values, so no initialization is
    // searched for then.
    ILNode* init = outside == 1 ? find_init(entry, o) : nullptr;
    if (!init)
        return false;

    // From here on the loop has DO form. What follows only refines the answer, and a non-constant
    // step or an unknown length does not take the form away.
    f->var = o;
    f->init = init;
    f->update = update;
    f->test = test;
    const ILNode* init_value = IL_Op(init, 2);
    f->invariant_init = Hopt_IsLoopInvariantExp(init_value, loop);
    int64_t s = 0;
    const bool const_step = Hopt_GetConstStepOfUpdate(update, &s) && s != 0;
    // The step must be a nonzero constant that moves towards the limit. "i < 10" with "i = i + 3"
    // is simple; "i < 10" with "i = i - 1" still has DO form but is not simple.
    f->simple = const_step && (s > 0) == (parts.ascending != 0);
    const int32_t code = Hopt_NodeAttrCode(parts.control);
    const bool is_unsigned = code == ATTR_UNSIGNED_INT_1 || code == ATTR_UNSIGNED_INT_2 || code == ATTR_UNSIGNED_INT_4;
    // Unsigned variables are left out here, where only the shape of the loop is known. The
    // constant case below can still set computable for them, once actual values prove that the
    // range holds.
    f->computable = f->simple && !is_unsigned;
    int64_t init_c = 0, limit_c = 0;
    if (f->simple && Hopt_GetIntConstValue(init_value, &init_c) && Hopt_GetIntConstValue(parts.limit, &limit_c)) {
        const int32_t c = parts.condition;
        // The last value that the test still lets through: "i < 10" gives 9, "i > 0" gives 1, and
        // "<=" and ">=" keep the limit itself.
        const int64_t inclusive = c == COND_LT ? limit_c - 1 : c == COND_GT ? limit_c + 1 : limit_c;
        /* the value that ends the loop must be one the variable can hold,
         * else the loop does not end where the arithmetic says */
        if (IsValueInIntRange(init_c, code) && IsValueInIntRange(inclusive, code) &&
            IsValueInIntRange(inclusive + s, code)) {
            const int64_t least = t == latch ? 1 : 0; /* a test at the bottom runs the body once */
            // From 0 while "i < 10" by 3: (9 - 0 + 3) / 3 = 4, for the values 0, 3, 6 and 9. From
            // 10 while "i > 0" by -2: (1 - 10 - 2) / -2 = 5 after truncation. A loop that never
            // passes its test, such as from 10 while "i < 0", gives a negative number, which is
            // raised to least.
            const int64_t n = (inclusive - init_c + s) / s;
            f->length_const = true;
            f->length = n < least ? least : n;
            f->computable = true;
        } else {
            f->computable = false;
        }
    }
    return true;
}

template <class T> void fill(HoptItem<T>& item, T v)
{
    // A valid item may have been set by hand and must survive recognition, so only items that are
    // not valid are written.
    if (!item.valid) {
        item.value = v;
        item.valid = 1;
    }
}

void clear_all(ExtendedLoopHopt* x)
{
    // Every item is marked valid with an empty answer, not invalid. This caches the negative
    // result: the next question finds the record current and does not recognize the loop again.
    // Items set by hand are overwritten too.
    x->DoForm = {0, 1};
    x->ControlVar = {nullptr, 1};
    x->ControlVarUseChecked = {0, 1};
    x->InitStmt = {nullptr, 1};
    x->UpdateStmt = {nullptr, 1};
    x->TestStmt = {nullptr, 1};
    x->InitialValueInvariant = {0, 1};
    x->SimpleInduction = {0, 1};
    x->LengthConst = {0, 1};
    x->ConstLength = 0;
    x->LengthComputable = {0, 1};
}

bool current(const ExtendedLoopHopt* x)
{
    // Must test the same items that items() fills and clear_all() resets. An item left out here
    // would stay stale after its invalidation, while an item tested here but never filled would
    // cause recognition on each question. ConstLength has no mark of its own and follows
    // LengthConst.
    return x->DoForm.valid && x->ControlVar.valid && x->ControlVarUseChecked.valid && x->InitStmt.valid &&
           x->UpdateStmt.valid && x->TestStmt.valid && x->InitialValueInvariant.valid && x->SimpleInduction.valid &&
           x->LengthConst.valid && x->LengthComputable.valid;
}

/* The loop's record with its DO-loop items current; null without record. */
ExtendedLoopHopt* items(const Loop* loop)
{
    ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop);
    if (!x || current(x))
        return x;
    // The loop is already known to lack DO form, so any items invalidated since then are emptied
    // again without a new search. To have such a loop looked at afresh, DoForm itself must be
    // invalidated.
    if (x->DoForm.valid && !x->DoForm.value) {
        clear_all(x);
        return x;
    }
    Found f;
    if (!recognize(loop, &f)) {
        clear_all(x);
        return x;
    }
    fill(x->DoForm, 1);
    fill(x->ControlVar, f.var);
    fill(x->ControlVarUseChecked, 1);
    fill(x->InitStmt, f.init);
    fill(x->UpdateStmt, f.update);
    fill(x->TestStmt, f.test);
    fill(x->InitialValueInvariant, (int32_t)f.invariant_init);
    fill(x->SimpleInduction, (int32_t)f.simple);
    // Must come before LengthConst is filled, since that makes the item valid and this test would
    // then skip the length. A length set by hand stays together with its flag.
    if (!x->LengthConst.valid)
        x->ConstLength = f.length;
    fill(x->LengthConst, (int32_t)f.length_const);
    fill(x->LengthComputable, (int32_t)f.computable);
    return x;
}

ExtendedLoopHopt* do_items(const Loop* loop)
{
    // The common gate of the getters: a loop without DO form looks to them the same as a loop
    // without a record. Values set by hand on a loop cached as non-DO are therefore not seen
    // either.
    ExtendedLoopHopt* x = items(loop);
    return x && x->DoForm.value ? x : nullptr;
}

const BBlock* block_of_test(const Loop* loop, const ILNode* test)
{
    // The block is searched for on each call because the record keeps only the statement. Null
    // means that the test stands in neither the header nor the latch, and decompose_test() fails
    // on a null block.
    if (position(loop->LoopHeader, test) >= 0)
        return loop->LoopHeader;
    const BBlock* latch = loop->BackEdgeList ? loop->BackEdgeList->second : nullptr;
    return position(latch, test) >= 0 ? latch : nullptr;
}

HoptLoopTest test_parts(const Loop* loop)
{
    // Takes the test apart again on each call, so the parts follow changes made to the statement
    // since recognition. It fails hard on a loop without DO form; a caller that cannot be sure
    // must ask Hopt_IsDoFormLoop() first.
    const ExtendedLoopHopt* x = do_items(loop);
    HoptLoopTest parts{};
    if (!x || !decompose_test(loop, block_of_test(loop, x->TestStmt.value), x->TestStmt.value,
                              x->ControlVar.value, &parts) ||
        !is_magnitude(parts.condition))
        fail(__LINE__, "ループの終了判定を分解できない");
    return parts;
}

/* A tree that hangs in no statement, simplified. */
ILNode* detached_simplified(ILNode* tree) { return Loop_SimplifyDetachedExp(tree); }

/* The block whose statement list holds the statement. */
BBlock* block_of_stmt(const ILNode* s)
{
    // Climbs from the statement to its list head and on to the list, which carries the block. A
    // tree that hangs in no statement list yields null.
    const ILNode* head = s ? IL_GetStmtHead(s) : nullptr;
    const ILNode* list = head ? IL_ParentThroughLinks(head) : nullptr;
    return list ? IL_WordPtr<BBlock>(list, IL_WORD_BBLOCK) : nullptr;
}

/* A read the program must make: of a volatile object, or of one the
 * optimizer may not touch. */
bool must_read(const ILNode* leaf)
{
    const Object* o = RP(leaf) ? RP(leaf)->Object : nullptr;
    return (IL_GetNodeType(leaf).TypeCode & TYPECODE_IS_VOLATILE) || !o || o->AnalysisLevel == UNOPTIMIZABLE;
}

/* Replaces in the tree every use leaf for which by answers a node by a copy
 * of that node; returns the tree's new root. */
template <class F> ILNode* substitute(ILNode* tree, F by)
{
    // The leaves are collected first and replaced afterwards. Replacing during the walk would
    // change the tree under the visitor, and could visit leaves inside the copies: putting "v + 1"
    // for v must not replace the new v again.
    std::vector<std::pair<ILNode*, const ILNode*>> hits;
    IL_VisitPreOrder(tree, [&](ILNode* n) {
        if (Hopt_IsOptVarNode(n) && RP(n))
            if (const ILNode* value = by(n))
                hits.push_back({n, value});
    });
    for (auto& [leaf, value] : hits) {
        ILNode* copy = IL_CopyTree(value);
        // When the whole tree is a single leaf, the copy becomes the root, and returning the old
        // pointer would hand back the replaced node. Callers must go on with the returned root.
        if (leaf == tree)
            tree = copy;
        IL_ReplaceNode(leaf, copy);
    }
    return tree;
}

/* The condition's truth value when it folds. */
bool fold_condition(ILNode* condition, int32_t* truth)
{
    // Consumes the condition: simplification may return another root, and that root is freed here.
    // Callers pass a private copy, never a tree that is still part of a statement.
    ILNode* simple = detached_simplified(condition);
    const bool folded = Loop_FoldCondition(simple, truth) != 0;
    IL_FreeTree(simple);
    return folded;
}

void for_each_loop(Loop* l, void (*f)(Loop*))
{
    // Children are visited before their parent, so f runs on inner loops first.
    for (Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
        for_each_loop(c, f);
    f(l);
}

} // namespace

/* --- recognition ---------------------------------------------------------------- */

ILNode* Hopt_FindTestControlOperand(ILNode* test, const Object* control)
{
    // Never returns null: a statement that is not an IF, or a comparison without the control
    // variable on either side, ends in fail(). With a null control, the first operand that is a
    // variable is taken.
    if (!test || IL_Kind(test) != IL_IF)
        fail(__LINE__, "ループ終了判定文がif文でない");
    ILNode* comp = IL_Op(test, 1);
    ILNode* leaf = nullptr;
    if (comp && IL_Kind(comp) == IL_COMP && !(leaf = control_operand(IL_Op(comp, 1), control)))
        leaf = control_operand(IL_Op(comp, 2), control);
    if (!leaf)
        fail(__LINE__, "ループ終了判定式の形が変");
    return leaf;
}

int Hopt_IsDoFormLoop(const Loop* loop) { return do_items(loop) ? 1 : 0; }

int Hopt_IsPretestDoLoop(const Loop* loop)
{
    // True when the test stands in the header and the header is not also the latch. A one-block
    // loop tests at its end and answers 0, although its test is in the header. The back edge is
    // read unchecked because DO form requires one.
    const ExtendedLoopHopt* x = do_items(loop);
    return x && loop->LoopHeader != loop->BackEdgeList->second &&
           position(loop->LoopHeader, x->TestStmt.value) >= 0;
}

Object* Hopt_GetLoopControlVar(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x ? x->ControlVar.value : nullptr;
}

void Hopt_SetLoopControlVar(Loop* loop, Object* object)
{
    // Changes only the cached answer, not the code of the loop. The other items keep their values,
    // so whoever changes the variable must also set or invalidate the statements that belong to
    // it.
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->ControlVar = {object, 1};
}

ILNode* Hopt_GetLoopInitStmt(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x ? x->InitStmt.value : nullptr;
}

ILNode* Hopt_GetLoopUpdateStmt(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x ? x->UpdateStmt.value : nullptr;
}

ILNode* Hopt_GetLoopTestStmt(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x ? x->TestStmt.value : nullptr;
}

void Hopt_SetLoopInitStmt(Loop* loop, ILNode* statement)
{
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->InitStmt = {statement, 1};
}

void Hopt_SetLoopUpdateStmt(Loop* loop, ILNode* statement)
{
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->UpdateStmt = {statement, 1};
}

void Hopt_SetLoopTestStmt(Loop* loop, ILNode* statement)
{
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->TestStmt = {statement, 1};
}

void Hopt_InvalidateLoopUpdateStmt(Loop* loop)
{
    // The next question recognizes the loop again but refills just this item, as the others are
    // still valid. Should the loop no longer have DO form by then, all its items are emptied.
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->UpdateStmt.valid = 0;
}

bool Hopt_CheckLoopControlVarUse(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x && x->ControlVarUseChecked.value;
}

void Hopt_SetLoopControlVarUseChecked(Loop* loop, int32_t value)
{
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->ControlVarUseChecked = {value, 1};
}

ILNode* Hopt_GetLoopInitialValue(const Loop* loop)
{
    const ILNode* init = Hopt_GetLoopInitStmt(loop);
    return init && IL_Kind(init) == IL_ASSIGN ? IL_Op(init, 2) : nullptr;
}

// Returns the limit as it stands in the test, on whichever side it was written. It remains part of
// the statement and must be copied before it is used elsewhere.
ILNode* Hopt_GetLoopTerminationTest(const Loop* loop) { return do_items(loop) ? test_parts(loop).limit : nullptr; }

int32_t Hopt_GetLoopTerminationCond(const Loop* loop)
{
    // 1 when the limit itself is still a passing value ("<=" or ">="), 0 for "<" and ">". Unlike
    // Hopt_GetLoopTerminationTest() it does not check the form first, so a loop without DO form
    // ends in fail().
    const int32_t c = test_parts(loop).condition;
    return c == COND_LE || c == COND_GE ? 1 : 0;
}

int32_t Hopt_AnalyzeLoopTerminationTest(const Loop* loop, HoptLoopTest* out)
{
    // Returns 1 for an ascending loop and 0 for a descending one; out may be null when only the
    // direction is wanted. A loop without DO form ends in fail().
    const HoptLoopTest parts = test_parts(loop);
    if (out)
        *out = parts;
    return parts.ascending;
}

bool Hopt_IsSimpleInductionLoop(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x && x->SimpleInduction.value;
}

bool Hopt_IsControlVarInduction(const Loop* loop) { return Hopt_IsSimpleInductionLoop(loop); }

bool Hopt_IsInitialValueInvariant(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x && x->InitialValueInvariant.value;
}

void Hopt_SetInitialValueInvariant(Loop* loop, int32_t value)
{
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->InitialValueInvariant = {value, 1};
}

/* --- steps, limits and trip counts ---------------------------------------------- */

ILNode* Hopt_GetUpdateStepExp(const ILNode* update, int32_t* subtracts)
{
    int32_t sub = 0;
    ILNode* step = step_of(update, &sub);
    if (subtracts)
        *subtracts = sub;
    return step;
}

// The step with its sign applied: "v = v - 2" gives -2. It works on the statement rather than on
// the loop because recognize() calls it before the items are filled; asking through the loop there
// would start recognition again without end.
bool Hopt_GetConstStepOfUpdate(const ILNode* update, int64_t* step)
{
    int32_t sub = 0;
    int64_t v = 0;
    if (!Hopt_GetIntConstValue(step_of(update, &sub), &v))
        return false;
    if (step)
        *step = sub ? -v : v;
    return true;
}

bool Hopt_GetLoopConstStep(const Loop* loop, int64_t* step)
{
    return Hopt_GetConstStepOfUpdate(Hopt_GetLoopUpdateStmt(loop), step);
}

ILNode* Hopt_MakeStepExp(const ILNode* update, int32_t)
{
    int32_t sub = 0;
    const ILNode* step = step_of(update, &sub);
    if (!step)
        return nullptr;
    // Returns a new tree of the signed step, so "v = v - s" gives the negation of a copy of s. The
    // update statement itself is not touched.
    ILNode* copy = IL_CopyTree(step);
    return sub ? IL_NewOperationLike(IL_MINUS, step, copy) : copy;
}

ILNode* Hopt_MakeLoopLimitExp(const Loop* loop, int32_t)
{
    if (!do_items(loop))
        return nullptr;
    const HoptLoopTest parts = test_parts(loop);
    ILNode* limit = IL_CopyTree(parts.limit);
    const int32_t code = Hopt_NodeAttrCode(parts.control);
    // Turns an exclusive limit into the last value that still passes, in the type of the control
    // variable: "i < n" gives "n - 1" and "i > n" gives "n + 1". The copy keeps the test statement
    // unchanged.
    if (parts.condition == COND_LT)
        limit = IL_NewOperationLike(IL_SUB, parts.control, limit, MakeConstNodeOfAttr(code, 1));
    else if (parts.condition == COND_GT)
        limit = IL_NewOperationLike(IL_ADD, parts.control, limit, MakeConstNodeOfAttr(code, 1));
    return detached_simplified(limit);
}

ILNode* Hopt_MakeLoopCountExp(const Loop* loop, ILNode* init, int32_t flags, int32_t)
{
    int64_t s = 0;
    if (!init || !Hopt_IsSimpleInductionLoop(loop) || !Hopt_GetLoopConstStep(loop, &s))
        return nullptr;
    const ILNode* v = test_parts(loop).control;
    const int32_t code = Hopt_NodeAttrCode(v);
    // Unsigned variables are refused, since "limit - init" may wrap below zero when the loop runs
    // no times. As with the other early exits, init has not been used by then.
    if (code == ATTR_UNSIGNED_INT_1 || code == ATTR_UNSIGNED_INT_2 || code == ATTR_UNSIGNED_INT_4)
        return nullptr;
    // Builds (limit - init + s) / s, the same formula recognize() uses on constants: from 0 while
    // "i < 10" by 3 this is (9 - 0 + 3) / 3 = 4. The init node itself goes into the new tree,
    // without a copy, so a caller must not pass a node still hanging in a statement.
    ILNode* span = IL_NewOperationLike(IL_SUB, v, Hopt_MakeLoopLimitExp(loop, 0), init);
    ILNode* count = IL_NewOperationLike(IL_DIV, v, IL_NewOperationLike(IL_ADD, v, span, MakeConstNodeOfAttr(code, s)),
                                        MakeConstNodeOfAttr(code, s));
    // Without this flag the count can be negative: from 5 while "i < 3" by 1 gives (2 - 5 + 1) / 1
    // = -2, which the maximum turns into 0.
    if (flags & HOPT_COUNT_AT_LEAST_ZERO)
        count = IL_NewOperationLike(IL_MAX, v, count, MakeConstNodeOfAttr(code, 0));
    return count;
}

bool Hopt_IsLoopLengthConst(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x && x->LengthConst.value;
}

int64_t Hopt_GetConstLoopLength(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    // Asking for the length of a loop whose length is not constant is an error of the caller;
    // Hopt_IsLoopLengthConst() must be asked first.
    if (!x || !x->LengthConst.value)
        fail(__LINE__, "ループ長が定数ではない");
    return x->ConstLength;
}

void Hopt_SetLoopLengthConst(Loop* loop, int32_t flag)
{
    // Leaves ConstLength alone, and once the flag is valid items() will not refill the length
    // either. Setting the flag to 1 thus vouches for whatever length is stored;
    // Hopt_SetConstLoopLength() sets both together.
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        x->LengthConst = {flag, 1};
}

void Hopt_SetConstLoopLength(Loop* loop, int64_t length)
{
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop)) {
        x->LengthConst = {1, 1};
        // Negative lengths are stored as 0. LengthComputable is not changed here.
        x->ConstLength = length > 0 ? length : 0;
    }
}

void Hopt_InvalidateLoopLength(Loop* loop)
{
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop)) {
        x->LengthConst.valid = 0;
        x->LengthComputable.valid = 0;
    }
}

bool Hopt_IsLoopLengthComputable(const Loop* loop)
{
    const ExtendedLoopHopt* x = do_items(loop);
    return x && x->LengthComputable.value;
}

/* --- the cache ---------------------------------------------------------------- */

void Hopt_InvalidateLoopInfoExcept(Loop* loop, uint32_t mask)
{
    ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop);
    if (!x)
        return;
    // Pairs each mask bit with the mark it protects; a new cached item needs an entry here or it
    // survives every invalidation. The last three items do not take part in recognition, so once
    // invalidated they are not refilled by items().
    const struct {
        uint32_t bit;
        int32_t* valid;
    } items_of[] = {
        {HOPT_ITEM_DO_FORM, &x->DoForm.valid},
        {HOPT_ITEM_CONTROL_VAR, &x->ControlVar.valid},
        {HOPT_ITEM_CONTROL_VAR_CHECK, &x->ControlVarUseChecked.valid},
        {HOPT_ITEM_INIT_STMT, &x->InitStmt.valid},
        {HOPT_ITEM_UPDATE_STMT, &x->UpdateStmt.valid},
        {HOPT_ITEM_TEST_STMT, &x->TestStmt.valid},
        {HOPT_ITEM_INITIAL_VALUE_INVARIANT, &x->InitialValueInvariant.valid},
        {HOPT_ITEM_SIMPLE_INDUCTION, &x->SimpleInduction.valid},
        {HOPT_ITEM_LENGTH_CONST, &x->LengthConst.valid},
        {HOPT_ITEM_LENGTH_COMPUTABLE, &x->LengthComputable.valid},
        {HOPT_ITEM_PERFECTLY_NESTED, &x->PerfectlyNestedInParent.valid},
        {HOPT_ITEM_PRE_REMAINDER_INIT, &x->PreRemainderInitialValue.valid},
        {HOPT_ITEM_PRE_CONDITION, &x->PreCondition.valid},
    };
    for (const auto& item : items_of)
        if (!(mask & item.bit))
            *item.valid = 0;
}

void Hopt_InvalidateLoopInfo(Loop* loop) { Hopt_InvalidateLoopInfoExcept(loop, 0); }

// The keep mask is everything except the induction items, so exactly those are dropped.
void Hopt_InvalidateInductionInfo(Loop* loop) { Hopt_InvalidateLoopInfoExcept(loop, HOPT_ITEMS_ALL & ~HOPT_ITEMS_INDUCTION); }

void Hopt_ComputeAllLoopInfo(void)
{
    // items() returns at once for a loop whose record is current, so a repeated call costs little.
    if (current_scope && current_scope->RootLoop)
        for_each_loop(current_scope->RootLoop, [](Loop* l) { items(l); });
}

void Hopt_ResetAllLoopInfo(void)
{
    if (!current_scope || !current_scope->RootLoop)
        return;
    // Drops the items of each loop without computing them again; recognition waits for the next
    // question. The nest information is reset separately, from the root.
    for_each_loop(current_scope->RootLoop, [](Loop* l) { Hopt_InvalidateLoopInfo(l); });
    Hopt_ResetAllLoopNestInfo(current_scope->RootLoop);
}

/* --- loop shape ----------------------------------------------------------------- */

BBlock* Hopt_GetLoopEntryBBlock(const Loop* loop)
{
    if (loop && loop->LoopHeader)
        for (const BBlockEdge* e = loop->LoopHeader->HeadPredList; e; e = e->Next) {
            bool back = false;
            // The first predecessor of the header that is not the source of a back edge is the
            // entry. With several entering edges only the first is returned, and with none the
            // function fails instead of returning null.
            for (const EdgeListNode* b = loop->BackEdgeList; b && !back; b = b->next)
                back = b->second == e->BBlock_;
            if (!back)
                return e->BBlock_;
        }
    fail(__LINE__, "ループの入口ブロックがない");
}

bool Hopt_IsMultiBlockLoop(const Loop* loop)
{
    // A single block that branches back to itself is the only shape with a back edge that answers
    // false; a second back edge already makes it multi-block.
    return loop && loop->BackEdgeList && (loop->BackEdgeList->next || loop->BackEdgeList->second != loop->LoopHeader);
}

/* --- folding a test ------------------------------------------------------------- */

bool Hopt_GetConstantIfValue(const ILNode* statement, int32_t* truth)
{
    if (!statement || IL_Kind(statement) != IL_IF || !IL_Op(statement, 1))
        return false;
    const BBlock* b = block_of_stmt(statement);
    // An IF whose block does not have two successors offers no choice to decide.
    if (!b || BBlock_NumSucc(b) != 2)
        return false;
    /* a volatile read is a side effect: the test that makes it stays */
    if (IL_AnyNode(IL_Op(statement, 1), [](const ILNode* n) { return Hopt_IsOptVarNode(n) && must_read(n); }))
        return false;
    // Works on a copy: each use whose reaching definition is a known constant at this statement is
    // replaced by that constant, and the result is folded. With x = 3 reaching, "x < 5" becomes "3
    // < 5". The statement is not modified, and fold_condition() frees the copy.
    ILNode* condition = substitute(IL_CopyTree(IL_Op(statement, 1)), [&](const ILNode* leaf) {
        return RP_IsUse(RP(leaf)) ? Hopt_ReachingConstantOf(RP(leaf)->Object, statement, Hopt_NodeAttrCode(leaf))
                                  : nullptr;
    });
    return fold_condition(condition, truth);
}

bool Hopt_FoldConstantIf(ILNode* statement)
{
    int32_t truth = 0;
    if (!Hopt_GetConstantIfValue(statement, &truth))
        return false;
    // Block and surviving successor are looked up first, because deleting the edges and the
    // statement removes the links that lead to them. Afterwards the block has one unconditional
    // edge in place of the two.
    BBlock* b = block_of_stmt(statement);
    BBlock* next = Hopt_GetSuccOfEdgeKind(b, truth > 0 ? EDGE_TAKEN : EDGE_NOT_TAKEN);
    BBlock_DeleteSuccEdges(b);
    BBlock_Connect(b, next, EDGE_UNCOND);
    BBlock_DeleteStmt(statement, 1);
    return true;
}

bool Hopt_IsZeroTripCheckUnnecessary(const Loop* loop)
{
    const ILNode* test = Hopt_GetLoopTestStmt(loop);
    const ILNode* init = Hopt_GetLoopInitialValue(loop);
    if (!Hopt_IsSimpleInductionLoop(loop) || !test || IL_Kind(test) != IL_IF || !init)
        return false;
    const Object* v = Hopt_GetLoopControlVar(loop);
    const int32_t code = Hopt_NodeAttrCode(init);
    const ILNode* condition = IL_Op(test, 1);
    IL_VisitPreOrder(condition, [](const ILNode* n) {
        const int32_t shape = IL_Shape(n);
        if (shape == IL_SHAPE_NONE || shape == IL_SHAPE_LINK)
            fail(__LINE__, "条件式のオペランド数が正しくない");
    });
    // Puts the initial value in place of the control variable in a copy of the condition, so that
    // the first test can be folded: init 0 in "i < 10" gives "0 < 10". Leaves of another type than
    // the initial value are left alone.
    ILNode* copy = substitute(IL_CopyTree(condition), [&](const ILNode* leaf) {
        return refers_to(leaf, v) && Hopt_NodeAttrCode(leaf) == code ? init : nullptr;
    });
    int32_t truth = 0;
    return fold_condition(copy, &truth);
}

/* --- induction variables and data flow -------------------------------------------- */

namespace {

/* The definitions of the Object in the blocks, in block order. */
std::vector<ILNode*> definitions_in(const std::vector<BBlock*>& blocks, const Object* o)
{
    std::vector<ILNode*> defs;
    for (const BBlock* b : blocks)
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* s = IL_Op(head, 1);
            IL_VisitPreOrder(static_cast<const ILNode*>(s), [&](const ILNode* n) {
                if (refers_to(n, o) && RP_IsDef(RP(n)))
                    defs.push_back(s);
            });
        }
    return defs;
}

std::vector<BBlock*> blocks_of(const Loop* loop)
{
    std::vector<BBlock*> blocks;
    if (loop)
        Hopt_NestBBlocks(loop, &blocks);
    return blocks;
}

/* "v = v ± c" of the Object with c invariant in the loop. */
bool is_update(const ILNode* s, const Object* o, const Loop* loop)
{
    int32_t subtracts = 0;
    const ILNode* step = step_of(s, &subtracts);
    // The step may be any invariant expression, not just a constant, so "v = v + n" qualifies
    // while n does not change in the loop.
    return assigns(s, o) && usable_variable(IL_Op(s, 1)) && step && Hopt_IsLoopInvariantExp(step, loop);
}

/* The Object is live when control enters the block. */
bool live_at_entry(BBlock* b, Object* o)
{
    // The first reference in the block settles the question: a read makes the Object live, a write
    // that kills it makes it dead. Without such a reference, what matters is whether it is live at
    // the end of the block.
    if (const RefBlock* rb = Get_RefBlock_In_BBlock(b, o)) {
        const ILNode* first = rb->FirstRefPoint;
        if (first && RP_IsUse(RP(first)))
            return true;
        if (first && RP_IsKilling(RP(first)))
            return false;
    }
    return Search_Live_Object_At_BBlock_Exit(b, o) != 0;
}

} // namespace

bool Hopt_HasUniqueDefInLoop(const Object* object, const Loop* loop)
{
    // Counts definitions in the whole nest, inner loops included. A null loop has no blocks and so
    // gives false.
    return usable_object(object) && definitions_in(blocks_of(loop), object).size() == 1;
}

bool Hopt_FindInductionUpdate(const Object* object, const Loop* loop, ILNode** update)
{
    if (update)
        *update = nullptr;
    // With a second back edge an iteration could end without passing the latch that holds the
    // update, so the variable would not step regularly.
    if (!loop || !loop->BackEdgeList || loop->BackEdgeList->next || !usable_object(object))
        return false;
    const std::vector<ILNode*> defs = definitions_in(blocks_of(loop), object);
    if (defs.size() != 1 || !is_update(defs[0], object, loop))
        return false;
    if (position(loop->BackEdgeList->second, defs[0]) < 0)
        return false;
    if (update)
        *update = defs[0];
    return true;
}

bool Hopt_FindInductionUpdates(const Object* object, const Loop* nest, std::vector<ILNode*>* updates)
{
    std::vector<ILNode*> defs;
    // Accepts several updates and does not ask where they stand, unlike
    // Hopt_FindInductionUpdate(); each must step by an amount that is invariant in the whole nest.
    if (usable_object(object))
        defs = definitions_in(blocks_of(nest), object);
    for (const ILNode* s : defs)
        if (!is_update(s, object, nest))
            defs.clear();
    if (updates)
        *updates = defs;
    return !defs.empty();
}

bool Hopt_FindLatchUpdates(const Object* object, const Loop* loop, std::vector<ILNode*>* updates)
{
    // The list must be given, in contrast to the functions above, and it stays empty on failure.
    // Several updates are allowed as long as all stand in the latch, and their steps need not be
    // invariant in the loop.
    updates->clear();
    if (!loop || !loop->BackEdgeList || loop->BackEdgeList->next || !usable_object(object))
        return false;
    const BBlock* latch = loop->BackEdgeList->second;
    std::vector<ILNode*> defs = definitions_in(blocks_of(loop), object);
    for (const ILNode* s : defs) {
        int32_t subtracts = 0;
        if (!assigns(s, object) || !usable_variable(IL_Op(s, 1)) || !step_of(s, &subtracts) || position(latch, s) < 0)
            return false;
    }
    *updates = defs;
    return !defs.empty();
}

ILNode* Hopt_GetReachingInitDef(const Object* object, const Loop* loop)
{
    if (!loop || !usable_object(object))
        return nullptr;
    /* the one definition that reaches the end of the block the loop is
     * entered from, when it assigns the whole variable */
    ILNode* def = nullptr;
    ILNode* init = Hopt_FindUniqueReachingDef(const_cast<Object*>(object), nullptr, Hopt_GetLoopEntryBBlock(loop), &def)
                       ? Hopt_GetStmtOfRef(def)
                       : nullptr;
    // The definition must be the left side of the assignment itself, and both sides must have the
    // same type. The right side can then stand for the variable's value at loop entry without a
    // conversion.
    if (!init || !assigns(init, object) || IL_Op(init, 1) != def || !IL_Op(init, 2) || Hopt_NodeAttrCode(IL_Op(init, 2)) != Hopt_NodeAttrCode(IL_Op(init, 1)))
        return nullptr;
    return init;
}

bool Hopt_IsDeadAfterLoop(const Object* object, const Loop* loop)
{
    if (!loop || !usable_object(object))
        return false;
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (!e->first || live_at_entry(e->first, const_cast<Object*>(object)))
            return false;
    return true;
}

bool Hopt_IsPrivatizableInLoop(const RefBlock* ref_block, const Loop* loop)
{
    if (!ref_block || !loop || !loop->LoopHeader || !ref_block->BBlock ||
        !Hopt_IsBBlockInLoop(ref_block->BBlock, loop))
        return false;
    Object* o = ref_block->Object;
    const ILNode* first = ref_block->FirstRefPoint;
    // The block must overwrite the Object before reading it, and a reference that is both a use
    // and a kill does not qualify. Together with the checks below, no value enters from before the
    // loop or an earlier iteration, and none leaves it.
    if (!usable_object(o) || !first || !RP(first) || RP_IsUse(RP(first)) || !RP_IsKilling(RP(first)))
        return false;
    return !live_at_entry(loop->LoopHeader, o) && Hopt_IsDeadAfterLoop(o, loop);
}

HoptInductionCell* Hopt_GetInductionVariableList(const Loop* loop)
{
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP))
        return nullptr;
    // The control variable of a DO loop is kept out of the list; a loop without DO form excludes
    // nothing.
    const Object* control = Hopt_IsDoFormLoop(loop) ? Hopt_GetLoopControlVar(loop) : nullptr;
    std::vector<const Object*> seen;
    HoptInductionCell* first = nullptr;
    HoptInductionCell** tail = &first;
    for (const BBlock* b : blocks_of(loop))
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* s = IL_Op(head, 1);
            if (!s || IL_Kind(s) != IL_ASSIGN || !Hopt_IsOptVarNode(IL_Op(s, 1)) || !RP(IL_Op(s, 1)))
                continue;
            Object* o = RP(IL_Op(s, 1))->Object;
            // Each Object is examined once, at its first assignment, which keeps duplicates out of
            // the list and avoids repeating the scan of the nest made by
            // Hopt_FindInductionUpdate().
            if (o == control || std::find(seen.begin(), seen.end(), o) != seen.end())
                continue;
            seen.push_back(o);
            ILNode* update = nullptr;
            if (!Hopt_FindInductionUpdate(o, loop, &update))
                continue;
            auto* cell = static_cast<HoptInductionCell*>(Pfi_Alloc((int32_t)sizeof(HoptInductionCell), "InductionCell"));
            cell->object = o;
            cell->update = update;
            *tail = cell;
            // Appending at the tail keeps the cells in the order in which the variables are first
            // assigned in the blocks.
            tail = &cell->next;
        }
    return first;
}

bool Hopt_HasMaxOrOddDivision(const ILNode* expression)
{
    return IL_AnyNode(expression, [](const ILNode* n) {
        if (IL_Kind(n) == IL_MAX)
            return true;
        int64_t d = 0;
        // Any constant divisor other than 2 counts, even ones included: division by 4 answers
        // true, division by 2 does not. A divisor that is not constant does not count.
        return IL_Kind(n) == IL_DIV && IL_Op(n, 2) && Hopt_GetIntConstValue(IL_Op(n, 2), &d) && d != 2;
    });
}

namespace {

/* The step built from the control variable (used exactly once where it
 * counts) by the allowed operations. */
bool induction_form(const ILNode* e, const Object* c, const Loop* loop, int* uses)
{
    if (!e)
        return false;
    if (refers_to(e, c)) {
        ++*uses;
        return true;
    }
    // A part without the control variable may be anything that is invariant in the loop, so the
    // switch below only sees parts that contain it.
    if (!mentions(e, c))
        return Hopt_IsLoopInvariantExp(e, loop);
    const ILNode* a = IL_Op(e, 1);
    const ILNode* b = IL_OperandCount(e) > 1 ? IL_Op(e, 2) : nullptr;
    int64_t k = 0;
    switch (IL_Kind(e)) {
    case IL_MINUS:
        return induction_form(a, c, loop, uses);
    case IL_ADD:
    case IL_SUB:
        return induction_form(a, c, loop, uses) && induction_form(b, c, loop, uses);
    case IL_MUL:
        // One factor must be a constant, so "4 * i + n" passes with one use while "i * n" does
        // not, even for an invariant n. This keeps the expression linear with a constant factor.
        if (Hopt_GetIntConstValue(b, &k))
            return induction_form(a, c, loop, uses);
        return Hopt_GetIntConstValue(a, &k) && induction_form(b, c, loop, uses);
    default:
        return false;
    }
}

} // namespace

bool Hopt_IsStepInductionIn(const ILNode* step, const Loop* loop)
{
    if (!opt_hopt_induction_for_multiply_nested_loops || !step || !Hopt_IsDoFormLoop(loop))
        return false;
    const Object* c = Hopt_GetLoopControlVar(loop);
    int uses = 0;
    // An expression that never reads the control variable is merely invariant: "n + 4" passes
    // induction_form() with uses still 0 and is rejected here.
    return c && induction_form(step, c, loop, &uses) && uses > 0;
}
