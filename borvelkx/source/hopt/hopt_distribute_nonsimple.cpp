/*
 * Distribution of loops with IF structures (see hopt_distribute_nonsimple.h).
 */
#include "hopt/hopt_distribute_nonsimple.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "hopt/hopt_distribute.h"
#include "hopt/hopt_divide.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_forward.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_replicate.h"
#include "hopt/hopt_report.h"

namespace {

[[noreturn]] void fail(int line, const char* text)
{
    LogicalError("hopt/hopt_distribute_nonsimple", line, 1, text, nullptr);
}

// Only the loop a block directly belongs to counts, so a block of a loop nested inside gives
// false; so does a null block or one without Ext.
bool in_loop(const BBlock* b, const Loop* loop) { return b && b->Ext && b->Ext->BelongingLoop == loop; }

// The header's successors are a body block and the exit; this picks the one inside the loop and
// loop_exit the one outside. Both return null when there is no header or no such edge, and callers
// have to test for that.
BBlock* body_first(const Loop* loop)
{
    BBlock* h = loop->LoopHeader;
    for (BBlockEdge* e = h ? h->HeadSuccList : nullptr; e; e = e->Next)
        if (in_loop(e->BBlock_, loop))
            return e->BBlock_;
    return nullptr;
}

BBlock* loop_exit(const Loop* loop)
{
    BBlock* h = loop->LoopHeader;
    for (BBlockEdge* e = h ? h->HeadSuccList : nullptr; e; e = e->Next)
        if (!in_loop(e->BBlock_, loop))
            return e->BBlock_;
    return nullptr;
}

// Statements that can end a block with a choice or a jump. The element walk lets one stand only as
// the last statement of its block.
bool is_branch(const ILNode* s)
{
    const int32_t k = IL_Kind(s);
    return k == IL_IF || k == IL_GOTO || k == IL_SWITCH;
}

bool is_call_node(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    return k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL || k == IL_FORK;
}

/* Nothing whose order across iterations the dependence test cannot speak
 * for: no call, no reference the optimizer may not move (volatile ones). */
bool stmt_is_plain(const ILNode* s)
{
    return !IL_AnyNode(s, is_call_node) && !Hopt_TreeHasFixedAccess(s) && !Hopt_TreeHasInvalidRef(s);
}

/* The objects the guard's test reads; false when it calls, reads a
 * volatile object or one the optimizer may not move (every loop of the
 * split reads it again). */
bool guard_reads(const ILNode* guard, std::vector<const Object*>* reads)
{
    if (!stmt_is_plain(guard))
        return false;
    // The callback returns false for each node, so the walk does not stop early and the whole test
    // is gathered. An object read twice is listed twice, which does no harm to the comparison made
    // later.
    IL_AnyNode(guard, [reads](const ILNode* n) {
        if ((Hopt_IsOptVarNode(n) || IL_Kind(n) == IL_SUBSCRIPT_INDEX) && RP(n) && RP(n)->Object)
            reads->push_back(RP(n)->Object);
        return false;
    });
    return true;
}

// Climbs the immediate dominator chain from b towards the entry, so a block dominates itself and a
// null b gives false.
bool dominates(const BBlock* a, const BBlock* b)
{
    for (const BBlock* x = b; x; x = CflowImmdForwardDominator(x))
        if (x == a)
            return true;
    return false;
}

int32_t element_weight(const ILNode* n)
{
    // The weight is the number of real values a load brings in: a real element counts 1, a complex
    // one 2 for its two parts. Other types count 0 and so cannot cause a cut by themselves.
    const int32_t code = Hopt_NodeAttrCode(n);
    if (code == ATTR_FLOAT_4 || code == ATTR_FLOAT_8)
        return 1;
    if (code == ATTR_COMPLEX_8 || code == ATTR_COMPLEX_16 || code == ATTR_COMPLEX_32)
        return 2;
    return 0;
}

/* An element read: not the target of its assignment (the element's own
 * reference record, when it has one, says so too). */
bool is_use_element(const ILNode* n)
{
    if (IL_Kind(n) != IL_SUBSCRIPT_INDEX)
        return false;
    if (RP(n))
        return RP_IsUse(RP(n));
    // Without a reference record the position in the tree decides: the element is a definition
    // only when it is the first operand of an assignment, looked up through a link if there is
    // one. An element within the target's subscripts has another parent and remains a read.
    const ILNode* p = IL_ParentThroughLinks(n);
    if (!p || IL_Kind(p) != IL_ASSIGN)
        return true;
    const ILNode* first = IL_Op(p, 1);
    if (first && IL_IsLink(first))
        first = IL_Op(first, 1);
    return first != n;
}

/* The statements an element holds, in block order. */
std::vector<ILNode*> element_stmts(const NonSimpleElement& e)
{
    // The IF itself comes first. The region's blocks follow in the order Hopt_FindRegionJoin met
    // them, which need not be the running order, so use the list to gather or count and not to
    // reason about sequence.
    std::vector<ILNode*> out{e.stmt};
    for (BBlock* b : e.region)
        for (const ILNode* h : IL_Stmts(b))
            out.push_back(IL_Op(h, 1));
    return out;
}

/* The references that decide a cut: every optimizable variable but the
 * control variable. */
void collect_refs(const NonSimpleElement& e, const Object* control, std::vector<ILNode*>* refs)
{
    for (ILNode* s : element_stmts(e))
        IL_AnyNode(s, [&](const ILNode* n) {
            if ((Hopt_IsOptVarNode(n) || IL_Kind(n) == IL_SUBSCRIPT_INDEX) && RP(n) && RP(n)->Object &&
                RP(n)->Object != control)
                refs->push_back(const_cast<ILNode*>(n));
            return false;
        });
}

// A run of consecutive elements that will share one loop. It ends where the next piece begins, or
// at the last element, so only the start is stored.
struct Piece {
    size_t first = 0; /* index of its first element */
    std::vector<ILNode*> refs;
};

/* Pieces p..q become one. */
void join(std::vector<Piece>& pieces, size_t p, size_t q)
{
    // Both ends are inclusive and the first index of p stays, so the joined piece covers the whole
    // stretch. With four pieces, joining 0 to 2 leaves two: the old 0, 1 and 2 together, and the
    // old 3.
    for (size_t k = p + 1; k <= q; ++k)
        pieces[p].refs.insert(pieces[p].refs.end(), pieces[k].refs.begin(), pieces[k].refs.end());
    pieces.erase(pieces.begin() + (long)p + 1, pieces.begin() + (long)q + 1);
}

/* Joins the pieces that a dependence keeps together; true when the
 * dependence test limit was met. */
bool join_by_dependences(Loop* d, std::vector<Piece>& pieces)
{
    const bool nothing_carried = Hopt_LoopCarriesNothing(d);
    int32_t tests = 0;
    // Each piece is tested against the later ones only. Joining p with a later q needs no return
    // to pieces before p, because those were already tested against every reference the joined
    // piece holds.
    for (size_t p = 0; p < pieces.size(); ++p) {
        for (size_t q = p + 1; q < pieces.size();) {
            bool illegal = false;
            bool limit = false;
            for (ILNode* x : pieces[p].refs) {
                for (ILNode* y : pieces[q].refs) {
                    if (!RP_IsDef(RP(x)) && !RP_IsDef(RP(y)))
                        continue; /* two reads never order each other */
                    // The counter runs over the whole loop, not per pair of pieces, and pairs
                    // tested again after a join count again. It bounds the work on bodies with
                    // many references.
                    if (++tests > opt_hopt_distribute_max_dep_test_count) {
                        limit = true;
                        break;
                    }
                    if (Hopt_IsDistPairCarriedBack(x, y, d, nothing_carried)) {
                        illegal = true;
                        break;
                    }
                }
                if (illegal || limit)
                    break;
            }
            if (limit) {
                // Cuts in front of p are fully tested and stay. Everything from p on becomes one
                // piece, since an untested cut may not be assumed legal.
                join(pieces, p, pieces.size() - 1);
                return true;
            }
            if (illegal) {
                // The pieces between p and q must be joined too, as a loop runs a contiguous
                // group. If 0 conflicts with 2 out of four pieces, 0 to 2 merge and testing
                // resumes against the old 3, which is now at index 1.
                join(pieces, p, q);
                q = p + 1;
                continue;
            }
            ++q;
        }
    }
    return false;
}

/* Deletes the region's blocks and lets its branch block fall into the join. */
void drop_region(const NonSimpleElement& e)
{
    // The branch block itself stays, because statements before the IF are elements of their own
    // and may be kept. Its edges are replaced by a single one to the join before the region's
    // blocks go, so the path through the body is not broken.
    BBlock_DeleteSuccEdges(e.block);
    BBlock_Connect(e.block, e.join, EDGE_UNCOND);
    BBlock_DeleteStmt(e.stmt, 1);
    for (BBlock* b : e.region) {
        // The statements are copied to a list first, since deleting them while walking the block
        // would change the list being walked.
        std::vector<ILNode*> statements;
        for (ILNode* h : IL_Stmts(b))
            statements.push_back(IL_Op(h, 1));
        for (ILNode* s : statements)
            BBlock_DeleteStmt(s, 1);
        BBlock_Delete(b);
    }
}

/* The loops of the split in running order: the loop, then each copy whose
 * preheader its exit leads to. */
std::vector<Loop*> running_order(Loop* d, size_t count)
{
    std::vector<Loop*> loops{d};
    while (loops.size() < count) {
        BBlock* pre = loop_exit(loops.back());
        BBlock* h = pre && BBlock_NumSucc(pre) == 1 ? pre->HeadSuccList->BBlock_ : nullptr;
        Loop* next = h && h->Ext ? h->Ext->BelongingLoop : nullptr;
        // The exit block must lead, as its only successor, to the header of a loop not yet listed.
        // The last test also keeps the search from going round in a circle when the blocks are
        // linked unexpectedly.
        if (!next || next->LoopHeader != h || std::find(loops.begin(), loops.end(), next) != loops.end())
            fail(__LINE__, "複製したループが見つからない");
        loops.push_back(next);
    }
    return loops;
}

} // namespace

std::vector<ILNode*> Hopt_NonSimpleElementStmts(const NonSimpleElement& e) { return element_stmts(e); }

void Hopt_DropNonSimpleElement(const NonSimpleElement& e)
{
    // A non-null join is what marks an IF element; a plain statement has none and is removed
    // alone.
    if (e.join)
        drop_region(e);
    else
        Hopt_RemoveStmt(e.stmt);
}

std::vector<Loop*> Hopt_LoopsInRunningOrder(Loop* d, size_t count) { return running_order(d, count); }

bool Hopt_IsNonSimpleStmtPlain(const ILNode* s) { return stmt_is_plain(s); }

int32_t Hopt_CountPiecePreloads(const ILNode* tree, PiecePreloads* table)
{
    // Adds up the weights of the distinct element reads in the tree, remembering them in the table
    // across calls, so a read repeated in a later statement of the same piece costs nothing. For
    // a(i) + a(i) + z(i) with a real and z complex the result is 1 + 0 + 2 = 3.
    if (!tree)
        return 0;
    if (!IL_HasWalkableShape(tree))
        fail(__LINE__, "オペランド数がおかしい");
    int32_t c = 0;
    if (is_use_element(tree)) {
        bool seen = false;
        for (const ILNode* e : table->seen)
            if (Hopt_IsSameAccess(e, tree)) {
                seen = true;
                break;
            }
        if (!seen) {
            c += element_weight(tree);
            // The table holds at most opt_hopt_max_preload - 1 reads. Once it is full, a new read
            // is still counted but not remembered, so its repeats count again and the total can
            // only come out higher.
            if ((int32_t)table->seen.size() < opt_hopt_max_preload - 1)
                table->seen.push_back(tree);
        }
    }
    // The children are visited even under an element already seen; reads within subscripts are
    // counted this way.
    IL_ForEachChild(tree, [&](const ILNode* child) { c += Hopt_CountPiecePreloads(child, table); });
    return c;
}

BBlock* Hopt_FindRegionJoin(BBlock* block, const Loop* loop, std::vector<BBlock*>* region)
{
    region->clear();
    // The nearest block that all paths from the branch pass through is the candidate join. It must
    // lie in the loop, not be the header, and be dominated by the branch block, so that it cannot
    // be reached around the IF.
    BBlock* j = block ? CflowImmdBackwardDominator(block) : nullptr;
    if (!j || !in_loop(j, loop) || j == loop->LoopHeader || !dominates(block, j))
        return nullptr;
    std::vector<BBlock*> work;
    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        work.push_back(e->BBlock_);
    while (!work.empty()) {
        BBlock* b = work.back();
        work.pop_back();
        // An arm that goes straight to the join, as in an IF without ELSE, adds no block. Blocks
        // met again are skipped, which ends the search where arms meet.
        if (b == j || std::find(region->begin(), region->end(), b) != region->end())
            continue;
        // A path that leaves the loop, enters a nested one or returns to the header cannot be
        // removed as a unit. The region may be partly filled when null is returned, so its
        // contents count only with a non-null result.
        if (!in_loop(b, loop) || b == loop->LoopHeader || region->size() >= 256)
            return nullptr;
        region->push_back(b);
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            work.push_back(e->BBlock_);
    }
    /* entered only through the branch block */
    for (BBlock* b : *region)
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
            if (e->BBlock_ != block && std::find(region->begin(), region->end(), e->BBlock_) == region->end())
                return nullptr;
    return j;
}

// Recognizes a body wholly under one IF: the first block holds only the test, one arm goes to a
// latch holding only the update, and the other enters the body. It returns the block where that
// body starts, or null for any other shape, an IF with statements around it included.
BBlock* Hopt_GuardedBodyStart(const Loop* loop)
{
    BBlock* first = body_first(loop);
    BBlock* latch = Hopt_GetLoopLatch(loop);
    if (!first || !latch || first == latch || BBlock_NumSucc(first) != 2 || Hopt_CountStmtsInBBlock(first) != 1 ||
        Hopt_CountStmtsInBBlock(latch) != 1)
        return nullptr;
    const ILNode* test = BBlock_GetEndStmt(first, 0);
    if (!test || IL_Kind(test) != IL_IF)
        return nullptr;
    bool skips = false;
    BBlock* start = nullptr;
    for (const BBlockEdge* e = first->HeadSuccList; e; e = e->Next) {
        if (e->BBlock_ == latch)
            skips = true;
        else
            start = e->BBlock_;
    }
    return skips && start && in_loop(start, loop) && start != loop->LoopHeader && BBlock_NumPred(start) == 1
               ? start
               : nullptr;
}

// Lists the body's top level in running order, one element per plain statement and one per IF with
// its region. With within_guard a guarded body is listed from inside its guard; otherwise the
// whole guard would be a single element and nothing could be cut. The guard and the update are not
// listed, so dropping elements leaves both in place. On false the list may be partly filled.
bool Hopt_GetNonSimpleElements(const Loop* loop, std::vector<NonSimpleElement>* out, bool within_guard)
{
    out->clear();
    BBlock* latch = Hopt_GetLoopLatch(loop);
    BBlock* guarded = within_guard ? Hopt_GuardedBodyStart(loop) : nullptr;
    BBlock* b = guarded ? guarded : body_first(loop);
    // The count limits the blocks visited, so the walk ends even if the blocks form a cycle that
    // misses the latch.
    for (int32_t guard = 0; b && guard < 4096; ++guard) {
        if (!in_loop(b, loop) || b == loop->LoopHeader)
            return false;
        const ILNode* last = BBlock_GetEndStmt(b, 0);
        for (const ILNode* h : IL_Stmts(b)) {
            ILNode* s = IL_Op(h, 1);
            if (s == last && (b == latch || is_branch(s)))
                break; /* the update, or the branch that ends the block */
            if (is_branch(s))
                return false;
            NonSimpleElement e;
            e.stmt = s;
            e.block = b;
            out->push_back(e);
        }
        // Reaching the latch is the only way to succeed, and it must lead to the header and
        // nowhere else.
        if (b == latch)
            return BBlock_NumSucc(b) == 1 && b->HeadSuccList->BBlock_ == loop->LoopHeader;
        const int32_t n = BBlock_NumSucc(b);
        if (n == 1) {
            // A GOTO may end a block with one successor, as it is only a jump. An IF or SWITCH
            // there is refused.
            if (last && is_branch(last) && IL_Kind(last) != IL_GOTO)
                return false;
            b = b->HeadSuccList->BBlock_;
            continue;
        }
        if (n != 2 || !last || IL_Kind(last) != IL_IF)
            return false;
        NonSimpleElement e;
        e.stmt = const_cast<ILNode*>(last);
        e.block = b;
        e.join = Hopt_FindRegionJoin(b, loop, &e.region);
        if (!e.join)
            return false;
        // The latch holds the update; if it lay in a region, dropping that element would take the
        // update away with it.
        for (BBlock* r : e.region)
            if (r == latch)
                return false;
        b = e.join;
        out->push_back(e);
    }
    return false;
}

// Tests the loop's shape without changing it, the cheap conditions before the walk over the body.
bool Hopt_IsNonSimpleDistributionCandidate(Loop* loop)
{
    if (!loop || loop->FirstChildLoop || !Hopt_IsDoFormLoop(loop) || !loop->LoopHeader)
        return false;
    if (Hopt_IsLoopLengthConst(loop) && Hopt_GetConstLoopLength(loop) < opt_hopt_min_loop_length_for_distribution)
        return false;
    BBlock* first = body_first(loop);
    // A single-block body of two statements is one statement and the update, which leaves nothing
    // to cut; three is the least that can give two loops.
    if (!first || (BBlock_NumSucc(first) == 1 && first->HeadSuccList->BBlock_ == loop->LoopHeader &&
                   Hopt_CountStmtsInBBlock(first) < 3))
        return false;
    // Each loop of the split runs the full iteration space, so the initial value must not change
    // within the loop and must have no definition of its own.
    if (!Hopt_IsSimpleInductionLoop(loop) || !Hopt_IsInitialValueInvariant(loop) ||
        Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopInitialValue(loop)))
        return false;
    /* one back edge, from the block whose last statement is the update */
    BBlock* latch = Hopt_GetLoopLatch(loop);
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    if (!loop->BackEdgeList || loop->BackEdgeList->next || !latch || !update || BBlock_GetEndStmt(latch, 0) != update)
        return false;
    if (Hopt_CountStmtsInBBlock(loop->LoopHeader) != 1 || BBlock_NumSucc(loop->LoopHeader) != 2)
        return false;
    Object* control = Hopt_GetLoopControlVar(loop);
    // A control variable that has an alias could be changed by a store in the body without being
    // seen as such.
    if (!control || Obj_Is(control, OF_HasAlias))
        return false;
    CflowUpdateScope(8);
    std::vector<NonSimpleElement> elements;
    if (!Hopt_GetNonSimpleElements(loop, &elements, true))
        return false;
    // Nested IF and GOTO statements are accepted inside a region, since it is kept or dropped
    // whole; a SWITCH is not.
    for (const NonSimpleElement& e : elements)
        for (ILNode* s : element_stmts(e))
            if (!stmt_is_plain(s) || (e.join && s != e.stmt && IL_Kind(s) == IL_SWITCH))
                return false;
    /* a guarded body: every loop of the split tests the guard again, after
     * the loops before it have run their pieces of every iteration, so the
     * body may write nothing the guard reads */
    if (Hopt_GuardedBodyStart(loop)) {
        const ILNode* guard = BBlock_GetEndStmt(first, 0);
        std::vector<const Object*> reads, writes;
        if (!guard_reads(guard, &reads))
            return false;
        // Writes are gathered by object, not by element. A guard testing k(i) therefore rules out
        // a body that stores to any element of k, even k(i) itself.
        for (const NonSimpleElement& e : elements)
            for (ILNode* s : element_stmts(e))
                IL_AnyNode(s, [&writes](const ILNode* n) {
                    if ((Hopt_IsOptVarNode(n) || IL_Kind(n) == IL_SUBSCRIPT_INDEX) && RP(n) && RP(n)->Object &&
                        RP_IsDef(RP(n)))
                        writes.push_back(RP(n)->Object);
                    return false;
                });
        return Hopt_GuardReadsNoneWritten(reads, writes);
    }
    return true;
}

bool Hopt_GuardReadsNoneWritten(const std::vector<const Object*>& reads, const std::vector<const Object*>& writes)
{
    // Two different objects that both have aliases are taken as possibly the same storage. If
    // either list is empty, nothing conflicts and the result is true.
    for (const Object* r : reads)
        for (const Object* w : writes)
            if (r == w || (Obj_Is(r, OF_HasAlias) && Obj_Is(w, OF_HasAlias)))
                return false;
    return true;
}

// Works on the innermost loop of the nest in order: directives, options and shape, then statement
// division, cuts by preload count, removal of cuts that dependences forbid, and last the copying
// and thinning of the loops. A divided statement makes the result 1 even if no cut survives.
int Hopt_DistributeNonSimpleLoop(Loop* nest)
{
    Loop* d = nest ? Hopt_GetDeepestInnerLoop(nest) : nullptr;
    if (!d)
        return 0;
    bool asked = false;
    if (!Hopt_DistributionDirectives(d, &asked))
        return 0;
    // A directive that asks for distribution replaces all three options, but the candidate tests
    // still apply.
    if (!(opt_hopt_distribution && opt_hopt_distribution_for_pseudo_vec && opt_hopt_distribute_nonsimple_loop) &&
        !asked)
        return 0;
    if (!Hopt_IsNonSimpleDistributionCandidate(d))
        return 0;
    Hopt_ForwardSubstituteLoop(d);
    Reanalyze_Registered_Objects();
    CflowUpdateScope(8);
    std::vector<NonSimpleElement> elements;
    if (!Hopt_GetNonSimpleElements(d, &elements, true))
        return 0;

    /* statements too heavy alone are divided first, so that the cuts can
     * fall between their parts */
    bool divided = false;
    for (const NonSimpleElement& e : elements)
        if (!e.join && Hopt_DivideStmtForNonSimple(e.stmt, d) != e.stmt)
            divided = true;
    if (divided) {
        Reanalyze_Registered_Objects();
        CflowUpdateScope(8);
        // The old list does not hold the statements that division made, so the elements are
        // collected again. From here on the result must be 1, because the loop has already
        // changed.
        if (!Hopt_GetNonSimpleElements(d, &elements, true))
            return 1;
    }
    const int changed = divided ? 1 : 0;

    const Object* control = Hopt_GetLoopControlVar(d);
    std::vector<Piece> pieces(1);
    PiecePreloads table;
    int32_t c = 0;
    for (size_t k = 0; k < elements.size(); ++k) {
        int32_t count = 0;
        for (ILNode* s : element_stmts(elements[k]))
            count += Hopt_CountPiecePreloads(s, &table);
        // With a limit of 8 and weights 5, 2 and 3, the sum reaches 7 and then 10, so the third
        // element starts a new piece. The first element never does, which would leave an empty
        // piece. An IF element stays in the current piece even over the limit; the next plain
        // statement then starts a new one, whatever its own weight.
        if (c + count > opt_hopt_max_preload && k > 0 && !elements[k].join) {
            Piece p;
            p.first = k;
            pieces.push_back(p);
            // A new loop has to load its elements itself, so reads shared with the previous piece
            // count again. The count taken above left them out, hence the second count against the
            // empty table.
            table.seen.clear();
            c = 0;
            count = 0;
            for (ILNode* s : element_stmts(elements[k]))
                count += Hopt_CountPiecePreloads(s, &table);
        }
        collect_refs(elements[k], control, &pieces.back().refs);
        c += count;
    }
    if (pieces.size() < 2)
        return changed;
    // Only the cuts chosen by weight are tested for dependences; joining can remove cuts but does
    // not look for others.
    Hopt_EnsureSubscriptInfo(d);
    const bool limited = join_by_dependences(d, pieces);
    // Meeting the test limit does not by itself give up the split: the cuts that remain are
    // carried out, and the message is written only when none is left.
    if (pieces.size() < 2) {
        Hopt_ReportTransformation(limited ? "依存テストの回数が制限を超えたためループ分割" : "ループ運搬依存があるためループ分割",
                                  false, d, nullptr);
        return changed;
    }

    Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(d);
    Hopt_SetSubscriptInfoUsable(nest, 0);
    const int32_t count = (int32_t)pieces.size();
    // The loop itself serves as the first piece, so one copy fewer than there are pieces is made.
    if (!outer || !Hopt_ReplicateLoop(d, count - 1))
        fail(__LINE__, "ループの複製ができない");
    const std::vector<Loop*> loops = running_order(d, (size_t)count);
    CflowUpdateScope(8);
    std::vector<std::vector<NonSimpleElement>> per_loop(loops.size());
    // All lists are taken before anything is deleted, while every copy still has the full body.
    // Equal sizes let index k stand for the same element in each loop, which the removal below
    // relies on.
    for (size_t i = 0; i < loops.size(); ++i)
        if (!Hopt_GetNonSimpleElements(loops[i], &per_loop[i], true) || per_loop[i].size() != elements.size())
            fail(__LINE__, "複製したループの形が違う");
    for (size_t i = 0; i < loops.size(); ++i) {
        // Loop i keeps the elements in [from, to). With pieces starting at 0, 4 and 7 of 9
        // elements, the loops keep 0 to 3, 4 to 6 and 7 to 8, so each element survives in exactly
        // one loop.
        const size_t from = pieces[i].first;
        const size_t to = i + 1 < pieces.size() ? pieces[i + 1].first : elements.size();
        for (size_t k = 0; k < per_loop[i].size(); ++k) {
            if (k >= from && k < to)
                continue;
            if (per_loop[i][k].join)
                drop_region(per_loop[i][k]);
            else
                Hopt_RemoveStmt(per_loop[i][k].stmt);
        }
    }
    // The flow information is renewed over the enclosing loop, since the copies and the removed
    // regions changed blocks there, and what was recorded for each loop's old body is dropped.
    CflowUpdateLoop(outer, 16);
    for (Loop* l : loops)
        Hopt_InvalidateLoopInfo(l);
    Hopt_AfterLoopSplit(nest, d, count, "ループ分配(%dつ)");
    return 1;
}
