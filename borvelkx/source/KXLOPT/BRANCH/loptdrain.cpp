/*
 * Common code across branches and joins.
 *
 * Drain: when every predecessor of a join ends with the same statements, they
 * are executed once at the start of the join instead (full drain); a
 * statement that ends at least three of the predecessors moves into a new
 * block that those predecessors now reach first (partial drain).  Hoisting:
 * when every successor of a conditional branch starts with the same
 * statements, they are executed once before the branch.  Merging: of two
 * identical blocks that fall through into the same block, the later one goes
 * and its predecessors reach the earlier one; a conditional branch whose two
 * edges lead to one block then becomes a fall-through.
 *
 * A statement moves only when it is equal, node for node, on every path;
 * branch statements never move, nor statements that read R3 into a join or
 * write it above a branch (R3 carries values the allocator placed there
 * across the branch), nor statements that change what the branch tests.
 */
#include "KXLOPT/BRANCH/loptdrain.h"

#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLilGen/lil_gen.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"

// Shares equal code between paths of current_scope through three entry points, LoptDrain, Hoisting
// and MergeSameBBlock, which walk the blocks of the scope and rest on isSameTree for equality. The
// drains match statements backwards from block ends and hoisting forwards from block starts; one
// copy is moved, the others are deleted, and the objects of the moved tree are registered for
// re-analysis. Moves that empty a block set drainEmptiedBlock, which LoptDrain and Hoisting clear
// on entry and turn into invalid branch probabilities at the end. LoptDrain creates
// drainMemSection before the partial drain, whose work lists live in it, and deletes it
// afterwards.
MemSection* drainMemSection;
// Stays set once any block of the running pass lost its last statement, so the probabilities are
// invalidated once per pass and not per move.
int32_t drainEmptiedBlock;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/BRANCH/loptdrain", line, 1, text, nullptr); }

constexpr int32_t LIL_R3 = 4;

/* Pre-order walk by operand shape; stops at the first node the visitor
 * accepts. */
template <class F> bool any_node(const ILNode* n, F&& visit)
{
    if (!n)
        return false;
    if (visit(n))
        return true;
    // The shape is checked after the visitor and before the descent: a node the visitor accepts
    // ends the walk without this check, while one it refuses must have operands that can be
    // enumerated.
    if (!IL_HasWalkableShape(n))
        fail(__LINE__, "オペランドの数が変");
    return IL_AnyChild(n, [&](const ILNode* c) { return any_node(c, visit); });
}

bool is_variable_leaf(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    // The RP test is part of the answer, so callers may read RP(n) without testing it again.
    return (k == IL_OPT_ID || k == IL_OPT_TEMP || IL_IsLilRefLeafKind(k)) && RP(n);
}

bool is_scope_entry_or_exit(const BBlock* b)
{
    return b->Ext && (b->Ext->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT));
}

bool in_scope(const BBlock* b) { return Cflow_InScope(b, current_scope); }

/* A statement that branches (a COMBINE that holds a branch too). */
bool is_branch_stmt(const ILNode* s)
{
    if (IL_Kind(s) == IL_COMBINE) {
        for (const ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
            if (nodeIsBranch(e))
                return true;
        return false;
    }
    return nodeIsBranch(s) != 0;
}

/* Blocks whose moves emptied them make the successor-edge frequencies stale:
 * the flow re-analysis after the pass computes them afresh. */
void recompute_successor_edge_frequency(void) { Cflow_BranchProbValid = 0; }

// Has to be called after the statements were taken out, since it looks at what is left in the
// block.
void note_if_emptied(const BBlock* b)
{
    if (!b->Stmt)
        drainEmptiedBlock = 1;
}

/* Moves the last statement of from to the front of to. */
void move_last_to_front(BBlock* from, BBlock* to)
{
    // Taking the last statement and putting it in front keeps the order over repeated calls: from
    // a block ending in A; B, first B goes to the front of the target, then A before it, which
    // gives A; B.
    ILNode* s = BBLOCK_NODE_EXTRACT(BBlock_GetEndStmt(from, 0));
    BBlock_InsertStmt(nullptr, s, to, 1);
    registerTreeObjectsToReanalyze(s);
}

/* A statement that the drain may move into a join. */
bool drainable(const ILNode* s, bool local_only)
{
    // The 1 asks for reads of R3; a statement that merely writes it through an OPT_REG may still
    // be drained. With local_only set, one global object anywhere in the tree keeps the statement
    // where it is.
    return !is_branch_stmt(s) && !treeRefersToReg4(s, 1) && !(local_only && treeRefersToGlobalObject(s));
}

void drainBlock(BBlock* j)
{
    if (j->Kind == BB_END || is_scope_entry_or_exit(j) || BBlock_NumPred(j) <= 1)
        return;
    for (const BBlockEdge* e = j->HeadPredList; e; e = e->Next) {
        const BBlock* p = e->BBlock_;
        // One unsuitable predecessor stops the full drain. A statement sunk out of a block with a
        // second way out would be missing on that other way, and a predecessor that shares nothing
        // would start to execute it.
        if (Hopt_GetBBlockExitKind(p) != HOPT_EXIT_UNCOND || !in_scope(p) || p == j)
            return;
    }
    const BBlock* first = j->HeadPredList->BBlock_;
    int32_t k = 0;
    // Counts the common tail without changing anything. With predecessors ending in x; y; z and w;
    // y; z, the statements z and y match and x differs from w, so k becomes 2. The count also ends
    // when the first predecessor or another one runs out of statements.
    for (;; ++k) {
        const ILNode* s0 = Hopt_GetNthStmtFromEnd(first, k + 1);
        bool common = s0 != nullptr;
        for (const BBlockEdge* e = j->HeadPredList; e && common; e = e->Next) {
            const ILNode* s = Hopt_GetNthStmtFromEnd(e->BBlock_, k + 1);
            common = s && isSameTree(s, s0) && drainable(s, opt_lopt_drain_only_for_local_variable);
        }
        if (!common)
            break;
    }
    if (k == 0)
        return;
    for (const BBlockEdge* e = j->HeadPredList; e; e = e->Next) {
        BBlock* p = e->BBlock_;
        for (int32_t i = 0; i < k; ++i) {
            // The first predecessor supplies the statements that move and the others drop theirs.
            // Each round works on the current last statement, so k rounds remove exactly the tail
            // counted above.
            if (p == first)
                move_last_to_front(p, j);
            else
                BBlock_DeleteStmt(BBlock_GetEndStmt(p, 0), 1);
        }
        note_if_emptied(p);
    }
}

bool partial_candidate(const BBlock* q, const BBlock* p, const ILNode* s)
{
    // p itself is left out because the caller's count already starts at 1 for it.
    if (q == p || !in_scope(q) || Hopt_GetBBlockExitKind(q) != HOPT_EXIT_UNCOND || !q->Stmt)
        return false;
    const ILNode* last = BBlock_GetEndStmt(q, 0);
    return isSameTree(last, s) && drainable(last, opt_lopt_partial_drain_only_for_local_variable);
}

void partialDrainBlock(BBlock* j)
{
    if (j->Kind == BB_END || is_scope_entry_or_exit(j) || BBlock_NumPred(j) <= 2)
        return;
    // The predecessors are listed beforehand, since the loop below inserts blocks and redirects
    // edges and so changes the predecessor list of j.
    DrainWork* work = nullptr;
    for (const BBlockEdge* e = j->HeadPredList; e; e = e->Next)
        if (in_scope(e->BBlock_) && e->BBlock_ != j)
            drainAllocWork(&work, e->BBlock_);
    for (DrainWork* w = work; w; w = w->next) {
        BBlock* p = w->block;
        // Each round takes one statement off the end of p. Example with a minimum of 3: P, Q and R
        // of four predecessors end in a; b. Round one finds 3 of 4, makes a new block and puts b
        // there; in round two that block is the successor t, all 3 of its predecessors end in a,
        // and a goes in front of b without another block.
        while (Hopt_GetBBlockExitKind(p) == HOPT_EXIT_UNCOND && p->Stmt) {
            ILNode* s = BBlock_GetEndStmt(p, 0);
            if (!drainable(s, opt_lopt_partial_drain_only_for_local_variable))
                break;
            BBlock* t = Hopt_GetSuccOfEdgeKind(p, EDGE_UNCOND);
            DrainWork* same = nullptr;
            int32_t count = 1;
            for (const BBlockEdge* e = t->HeadPredList; e; e = e->Next)
                if (partial_candidate(e->BBlock_, p, s)) {
                    // The matching blocks are collected first and edited later, because
                    // redirecting their edges here would change the list being walked.
                    drainAllocWork(&same, e->BBlock_);
                    ++count;
                }
            // This ends the work on p altogether: an earlier statement cannot be moved past the
            // last one that stays.
            if (count < opt_lopt_min_common_preds_for_partial_drain)
                break;
            BBlock* target = t;
            BBlock* made = nullptr;
            // When all predecessors of t share the statement, t itself can take it; otherwise a
            // block on the edge from p keeps it away from the predecessors that lack it.
            if (count != BBlock_NumPred(t))
                target = made = BBlock_InsertOnEdge(p, t);
            move_last_to_front(p, target);
            note_if_emptied(p);
            for (DrainWork* q = same; q; q = q->next) {
                BBlock_DeleteStmt(BBlock_GetEndStmt(q->block, 0), 1);
                if (made)
                    Hopt_RedirectEdge(q->block, t, made);
                note_if_emptied(q->block);
            }
            // The scope is updated after the last redirect, when the new block has all its
            // predecessors, and before the next round asks for the successor of p and its
            // predecessor count.
            if (made)
                CflowUpdateScope(1);
        }
    }
}

/* A statement that hoisting may lift above the branch of b. */
bool hoistable(const ILNode* s, const ILNode* branch)
{
    // The 0 asks for writes of R3, the opposite of what drainable asks. The branch will run after
    // the hoisted statement, so a statement that defines something the branch reads would change
    // its outcome.
    if (is_branch_stmt(s) || branchReadsObjectDefinedBy(branch, s) || treeRefersToReg4(s, 0))
        return false;
    /* a call changes the T bit the branch tests */
    if (any_node(s, [](const ILNode* n) { return IL_Kind(n) == IL_MACHINE_CALL || IL_Kind(n) == IL_CALL; }))
        return false;
    return !(opt_lopt_hoisting_only_for_local_variable && treeRefersToGlobalObject(s));
}

void hoistBlock(BBlock* b)
{
    if (b->Kind == BB_START || is_scope_entry_or_exit(b) || BBlock_NumSucc(b) <= 1 ||
        Hopt_GetBBlockExitKind(b) != HOPT_EXIT_BRANCH || !b->Stmt)
        return;
    ILNode* branch = BBlock_GetEndStmt(b, 0);
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (!in_scope(e->BBlock_) || BBlock_NumPred(e->BBlock_) != 1)
            return;
    BBlock* first = b->HeadSuccList->BBlock_;
    BBlock* last = b->TailSuccList->BBlock_;
    if (first == last || first == b || last == b)
        return;
    int32_t k = 0;
    // The count runs forwards from the block starts and stops at the first statement that differs,
    // is missing or may not be lifted, since later ones cannot overtake it.
    for (;; ++k) {
        const ILNode* s0 = Hopt_GetNthStmtFromStart(first, k + 1);
        bool common = s0 != nullptr;
        for (const BBlockEdge* e = b->HeadSuccList; e && common; e = e->Next) {
            const ILNode* s = Hopt_GetNthStmtFromStart(e->BBlock_, k + 1);
            common = s && isSameTree(s, s0) && hoistable(s, branch);
        }
        if (!common)
            break;
    }
    if (k == 0)
        return;
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        BBlock* s = e->BBlock_;
        for (int32_t i = 0; i < k; ++i) {
            ILNode* head = BBlock_GetEndStmt(s, 1);
            if (s == first) {
                ILNode* moved = BBLOCK_NODE_EXTRACT(head);
                // Each statement goes directly before the branch, behind those lifted earlier, so
                // heads A and then B end up as A; B; branch.
                BBlock_InsertStmt(branch, moved, b, 1);
                registerTreeObjectsToReanalyze(moved);
            } else {
                BBlock_DeleteStmt(head, 1);
            }
        }
        note_if_emptied(s);
    }
}

// A label list may be present and hold nothing; that counts as no labels.
bool has_labels(const BBlock* b) { return b->Label && IL_ListFirst(b->Label); }

void message(const char* id, const char* text)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", "9.02", "06.68", id, "lopt", 1);
}

} // namespace

/* --- tree questions ----------------------------------------------------------- */

int32_t isSameNode(const ILNode* a, const ILNode* b)
{
    // A null on either side is unequal here, while isSameTree takes two nulls as equal before it
    // calls this.
    if (!a || !b || IL_Kind(a) != IL_Kind(b) || IL_Header(a) != IL_Header(b))
        return 0;
    // The cases build on each other: an OPT_ID needs the same symbol, then like an OPT_TEMP the
    // same object, and then like an OPT_REG the same register number and part.
    switch (IL_Kind(a)) {
    case IL_LIL_OPT_ID:
        if (!RP(a) || !RP(b) || RP(a)->LilSymbol != RP(b)->LilSymbol)
            return 0;
        [[fallthrough]];
    case IL_LIL_OPT_TEMP:
        if (!RP(a) || !RP(b) || Lil_OptObject(a) != Lil_OptObject(b))
            return 0;
        [[fallthrough]];
    case IL_OPT_REG: return Lil_OptRegNo(a) == Lil_OptRegNo(b) && Lil_OptRegPart(a) == Lil_OptRegPart(b);
    default: {
        const int32_t kind = IL_Kind(a);
        // Operand slots are left out at 8 bytes each, so a 40-byte block with 2 slots would be
        // compared over its first 24 bytes. The slots hold the addresses of the children, which
        // differ even between equal trees; isSameTree compares the children themselves.
        const size_t bytes = (size_t)(IL_BlockBytes(kind) - 8 * IL_SlotCount(kind));
        return std::memcmp(IL_Raw(a), IL_Raw(b), bytes) == 0;
    }
    }
}

int32_t isSameTree(const ILNode* a, const ILNode* b)
{
    if (!a && !b)
        return 1;
    if (!isSameNode(a, b))
        return 0;
    // Checking a is enough, because isSameNode has just established that b has the same kind.
    if (!IL_HasWalkableShape(a))
        fail(__LINE__, "オペランドの数が変");
    return IL_AllChildPairs(a, b, [](const ILNode* x, const ILNode* y) { return isSameTree(x, y) != 0; });
}

void registerTreeObjectsToReanalyze(ILNode* tree)
{
    // The visitor always answers false, which turns the search into a walk over the whole tree;
    // the option picks which of the two registrations each object gets.
    any_node(tree, [](const ILNode* n) {
        if (is_variable_leaf(n) && RP(n)->Object) {
            if (opt_lopt_dependence_is_on_demand_after_gra)
                Mark_Object_To_Reanalyze(RP(n)->Object);
            else
                RegisterObjectToReanalyze(RP(n)->Object);
        }
        return false;
    });
}

int32_t treeRefersToReg4(const ILNode* tree, int32_t use)
{
    return any_node(tree, [use](const ILNode* n) {
        // A plain IL_REG is not asked whether it is read or written, so it counts for either value
        // of use; an OPT_REG is told apart by its reference point.
        if (IL_Kind(n) == IL_REG)
            return lilGetNodeRegister(n) == LIL_R3;
        if (IL_Kind(n) != IL_OPT_REG || !RP(n) || Lil_OptRegNo(n) != LIL_R3)
            return false;
        return use ? RP_IsUse(RP(n)) : RP_IsDef(RP(n));
    });
}

int32_t treeDefinesObject(const Object* object, const ILNode* tree)
{
    return any_node(tree, [object](const ILNode* n) {
        if (!is_variable_leaf(n))
            return false;
        if (RP(n)->Object == object && RP_IsDef(RP(n)))
            return true;
        // The object may also be defined through an alias. The walk ends at the end of the chain,
        // at a node without a reference point, or when a circular chain is back at n.
        for (const ILNode* a = RP(n)->AliasChain; a && a != n && RP(a); a = RP(a)->AliasChain)
            if (RP(a)->Object == object && RP_IsDef(RP(a)))
                return true;
        return false;
    });
}

int32_t branchReadsObjectDefinedBy(const ILNode* branch, const ILNode* stmt)
{
    return any_node(branch, [stmt](const ILNode* n) {
        if (!is_variable_leaf(n))
            return false;
        if (RP(n)->Object && treeDefinesObject(RP(n)->Object, stmt))
            return true;
        // The aliases of what the branch reads count too: if the branch reads x and stmt defines
        // an object on the alias chain of x, the answer is 1.
        for (const ILNode* a = RP(n)->AliasChain; a && a != n && RP(a); a = RP(a)->AliasChain)
            if (RP(a)->Object && treeDefinesObject(RP(a)->Object, stmt))
                return true;
        return false;
    });
}

int32_t treeRefersToGlobalObject(const ILNode* tree)
{
    return any_node(tree, [](const ILNode* n) {
        return is_variable_leaf(n) && RP(n)->Object && Obj_Is(RP(n)->Object, OF_IsGlobalObject);
    });
}

void drainAllocWork(DrainWork** head, BBlock* block)
{
    // Cells are pushed at the head, so blocks added as 1, 2, 3 come out as 3, 2, 1. They are not
    // freed one by one but go with drainMemSection, which must exist at this point.
    auto* cell = static_cast<DrainWork*>(AllocSectionMemZero(drainMemSection, (int32_t)sizeof(DrainWork)));
    cell->block = block;
    cell->next = *head;
    *head = cell;
}

/* --- drain and hoisting -------------------------------------------------------- */

void LoptDrain(void)
{
    drainEmptiedBlock = 0;
    // The full drain comes first, so the partial drain, which may insert blocks, sees what is left
    // once the statements common to all predecessors are gone.
    for (BBlock* b : IL_DfnBlocks(current_scope)) drainBlock(b);
    if (opt_lopt_partial_drain) {
        CreateMemSection(&drainMemSection, "&drainMemSection");
        // The blocks are listed before any is worked on, as partialDrainBlock adds blocks to the
        // scope. The list comes out reversed, so the last block in depth-first order is handled
        // first.
        DrainWork* work = nullptr;
        for (BBlock* b : IL_DfnBlocks(current_scope)) drainAllocWork(&work, b);
        for (DrainWork* w = work; w; w = w->next)
            partialDrainBlock(w->block);
        DeleteMemSection(drainMemSection);
        drainMemSection = nullptr;
    }
    if (opt_lopt_drain_for_load_store)
        drainLoadStoreInScope();
    if (drainEmptiedBlock)
        recompute_successor_edge_frequency();
}

void Hoisting(void)
{
    drainEmptiedBlock = 0;
    for (BBlock* b : IL_DfnBlocks(current_scope)) hoistBlock(b);
    if (drainEmptiedBlock)
        recompute_successor_edge_frequency();
    if (!opt_lopt_pattern_match_for_test_and_assign)
        return;
    for (BBlock* b = current_scope->DFN_LastBB; b;) {
        // Read before the matchers run, so that the walk does not depend on b after they may have
        // changed it.
        BBlock* prev = b->Ext->DFN_Prev;
        // The extended forms are fallbacks: each is tried only if its option is on and the simpler
        // forms before it returned 0.
        if (!testAndAssign(b) && opt_lopt_pattern_match_for_test_and_assign_extended && !testAndAssignExtended(b) &&
            opt_lopt_pattern_match_for_test_and_assign_extended2)
            testAndAssignExtended2(b);
        b = prev;
    }
}

/* --- identical blocks and useless branches ------------------------------------- */

int32_t isSameBBlockContents(const BBlock* a, const BBlock* b)
{
    if (numOfStmtInBB(a) != numOfStmtInBB(b))
        return 0;
    if (!a->Stmt)
        return 1;
    // The counts are equal, so both lists end together; two blocks without statements have already
    // been taken as the same.
    for (const ILNode *x = IL_ListFirst(a->Stmt), *y = IL_ListFirst(b->Stmt); x && y;
         x = IL_NextElement(x), y = IL_NextElement(y))
        if (!isSameTree(IL_Op(x, 1), IL_Op(y, 1)))
            return 0;
    return 1;
}

int32_t blockHasUnoptimizableRef(const BBlock* block)
{
    if (!block->Ext)
        return 0;
    for (const RefBlock* rb = static_cast<const RefBlock*>(block->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
        // The answer rests on a complete reference chain, so an omitted entry is an error and not
        // a no.
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            fail(__LINE__, "参照テーブルが省略されている");
        const ILNode* first = rb->FirstRefPoint;
        // The object of the first reference point is preferred; the one in the RefBlock serves
        // when there is no such point.
        const Object* o = first && RP(first) ? RP(first)->Object : rb->Object;
        if (o && o->AnalysisLevel == UNOPTIMIZABLE)
            return 1;
    }
    return 0;
}

void deleteUselessBranches(void)
{
    for (BBlock* b : IL_DfnBlocks(current_scope)) {
        if (!isOptimizableBBlock(b) || BBlock_NumSucc(b) != 2)
            continue;
        BBlock* t = b->HeadSuccList->BBlock_;
        if (b->TailSuccList->BBlock_ != t)
            continue;
        /* a switch whose two cases lead to one block is left to its own passes */
        const int32_t kind = b->HeadSuccList->Kind;
        if (kind != EDGE_TAKEN && kind != EDGE_NOT_TAKEN)
            continue;
        ILNode* cond = getConditionalNode(b);
        if (!cond)
            fail(__LINE__, "条件分岐命令が見つからない");
        // A branch inside a COMBINE is not a statement of its own and cannot be deleted alone, so
        // such a block keeps both edges.
        if (isCombineStmt(cond))
            continue;
        // Statement and edge kind have to change together: without the conditional the block
        // simply falls through to t, which is what UNCOND stands for.
        BBlock_DeleteStmt(cond, 1);
        BBlock_DeleteEdge(b, t);
        BBlock_Connect(b, t, EDGE_UNCOND);
        message("03", "無駄な分岐命令の削除");
    }
}

void MergeSameBBlock(void)
{
    for (BBlock* j = current_scope->DFN_LastBB; j;) {
        BBlock* prev = j->Ext->DFN_Prev;
        BBlock *x = nullptr, *y = nullptr;
        for (const BBlockEdge* ex = j->HeadPredList; ex && !y; ex = ex->Next) {
            if (getUniqSuccBBlock(ex->BBlock_) != j)
                continue;
            for (const BBlockEdge* ey = j->HeadPredList; ey && !y; ey = ey->Next) {
                BBlock* c = ey->BBlock_;
                // The strict comparison of DFN_No keeps a block from being paired with itself and
                // makes x the later and y the earlier one. The search stops at the first such
                // pair, so one visit of j merges at most two blocks.
                if (c->Ext && ex->BBlock_->Ext && c->Ext->DFN_No < ex->BBlock_->Ext->DFN_No &&
                    getUniqSuccBBlock(c) == j && isSameBBlockContents(ex->BBlock_, c)) {
                    x = ex->BBlock_;
                    y = c;
                }
            }
        }
        // Labelled blocks are left alone, as a label may be reached by more than the edges moved
        // below; references to unoptimizable objects also keep both blocks.
        if (y && isOptimizableBBlock(x) && isOptimizableBBlock(y) && !has_labels(x) && !has_labels(y) &&
            !blockHasUnoptimizableRef(x) && !blockHasUnoptimizableRef(y)) {
            message("02", "分岐先が同じＢＢを共通化");
            // Moving an edge takes it off the list of x, so the head is a different edge each
            // round until x has no predecessor left.
            while (BBlockEdge* e = x->HeadPredList) {
                BBlock* p = e->BBlock_;
                BBlockEdge* s = nullptr;
                for (BBlockEdge* f = p->HeadSuccList; f && !s; f = f->Next)
                    if (f->BBlock_ == x)
                        s = f;
                if (!s || s->Kind == EDGE_OTHER)
                    fail(__LINE__, "分岐種別が不明");
                /* the edge keeps its kind, probability and place */
                BBlock_MovePredEdge(e, x, y);
            }
            // Both registrations come before the delete, while x still has its reference chain.
            registerBBlockToReanalyze(y);
            registerBBlockToReanalyze(x);
            // If x is the next block to visit, the walk must step over it now, since it is gone
            // after the delete.
            if (prev == x)
                prev = x->Ext->DFN_Prev;
            BBlock_Delete(x);
        }
        j = prev;
    }
    // Runs last because merging creates its cases: a block that branched to x when taken and to y
    // when not taken now has both edges leading to y.
    deleteUselessBranches();
}
