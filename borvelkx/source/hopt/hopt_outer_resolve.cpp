/*
 * Resolution of a loop holding inner loops (see hopt_outer_resolve.h).
 *
 * The loop's blocks, its inner loops' with them, are copied once per
 * iteration after the first (the loop's own blocks are the first).  The
 * block in front leads to the first iteration's first block, each
 * iteration's last block to the next one's first, and the last to the
 * loop's exit; the headers, which only tested, are left with no statement
 * and no edge.  From a constant start every read of the control variable
 * becomes that iteration's value and every update the value after it, so
 * the last update leaves the value the loop left.
 */
#include "hopt/hopt_outer_resolve.h"

#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_outer_resolve", line, 1, text, nullptr); }

/* The header's successor outside the loop, and the one inside. */
BBlock* header_successor(const Loop* loop, bool inside)
{
    BBlock* found = nullptr;
    for (const BBlockEdge* e = loop->LoopHeader->HeadSuccList; e; e = e->Next)
        if (Hopt_IsBBlockInLoop(e->BBlock_, loop) == inside)
            found = e->BBlock_;
    return found;
}

bool has_label(const ILNode* s)
{
    return IL_AnyNode(s, [](const ILNode* n) {
        const int32_t kind = IL_Kind(n);
        return kind == IL_LABEL_REF || kind == IL_LABEL_DEF || kind == IL_LABEL_DEF_LIST;
    });
}

bool copyable(const BBlock* b)
{
    const ILNode* last = BBlock_GetEndStmt(b, 0);
    return !last || (IL_Kind(last) != IL_SWITCH && IL_Kind(last) != IL_ASSIGNED_GOTO);
}

void empty_block(BBlock* b)
{
    std::vector<ILNode*> statements;
    if (b->Stmt)
        for (ILNode* head : IL_Stmts(b))
            statements.push_back(IL_Op(head, 1));
    for (ILNode* s : statements)
        BBlock_DeleteStmt(s, 1);
    while (b->HeadSuccList)
        BBlock_DeleteEdge(b, b->HeadSuccList->BBlock_);
}

/* In the blocks of one iteration: the control variable's reads become
 * value, its update the value one step on. */
void read_as(const std::vector<BBlock*>& blocks, const Object* c, const ILNode* update, int64_t value, int64_t step)
{
    for (BBlock* b : blocks) {
        if (!b->Stmt)
            continue;
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* s = IL_Op(head, 1);
            std::vector<ILNode*> reads;
            IL_VisitPreOrder(s, [&](ILNode* n) {
                if (Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object == c && !(s == update && n == IL_Op(s, 1)))
                    reads.push_back(n);
            });
            if (reads.empty())
                continue;
            if (s == update) {
                ILNode* old = IL_Op(s, 2);
                Detach_RefPoints_Of_Tree(old);
                IL_ReplaceNode(old, MakeConstNodeOfAttr(Hopt_NodeAttrCode(old), value + step));
            } else {
                for (ILNode* n : reads) {
                    const int32_t code = Hopt_NodeAttrCode(n);
                    Detach_RefPoints_Of_Tree(n);
                    IL_ReplaceNode(n, MakeConstNodeOfAttr(code, value));
                }
            }
            Hopt_RegisterTreeToReanalyze(s);
        }
    }
}

/* Where the loop's iterations begin and end. */
struct Shape {
    BBlock* header = nullptr;
    BBlock* front = nullptr; /* the block in front, which leads to the header alone */
    BBlock* first = nullptr; /* the first block of an iteration */
    BBlock* latch = nullptr; /* the block that ends in the update (and the test) */
    BBlock* out = nullptr;   /* the exit */
    bool tested_at_end = false;
};

/* The loop's shape when its iterations can be laid out: tested in a header
 * that holds the test alone and left from there, or (as post-test
 * conversion leaves it) tested at the end of the latch, after the update,
 * and left from there. */
bool shape_of(const Loop* loop, Shape* sh)
{
    sh->header = loop->LoopHeader;
    sh->front = loop->LoopPreheader;
    const EdgeListNode* back = Hopt_GetLoopBackEdge(loop);
    sh->latch = back ? back->second : nullptr;
    const EdgeListNode* exits = loop->ExitEdgeList;
    if (!sh->header || !sh->front || !sh->latch || !exits || exits->next || !loop->BackEdgeList ||
        loop->BackEdgeList->next || !BBlock_HasEdge(sh->front, sh->header) ||
        Hopt_GetBBlockExitKind(sh->front) != HOPT_EXIT_UNCOND || BBlock_NumSucc(sh->front) != 1 ||
        BBlock_NumPred(sh->header) != 2)
        return false;
    BBlock* h = sh->header;
    BBlock* latch = sh->latch;
    const ILNode* test = Hopt_GetLoopTestStmt(loop);
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    if (!test || !update)
        return false;
    if (exits->second == h && latch != h) {
        sh->tested_at_end = false;
        sh->first = header_successor(loop, true);
        sh->out = header_successor(loop, false);
        if (Hopt_CountStmtsInBBlock(h) != 1 || test != BBlock_GetEndStmt(h, 0) ||
            Hopt_GetBBlockExitKind(h) != HOPT_EXIT_BRANCH || BBlock_NumSucc(h) != 2 ||
            Hopt_GetNthStmtFromEnd(latch, 1) != update || BBlock_NumSucc(latch) != 1 ||
            Hopt_GetBBlockExitKind(latch) != HOPT_EXIT_UNCOND)
            return false;
    } else if (exits->second == latch && latch != h) {
        sh->tested_at_end = true;
        sh->first = h;
        sh->out = nullptr;
        for (const BBlockEdge* e = latch->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ != h)
                sh->out = e->BBlock_;
        if (test != BBlock_GetEndStmt(latch, 0) || Hopt_GetNthStmtFromEnd(latch, 2) != update ||
            Hopt_GetBBlockExitKind(latch) != HOPT_EXIT_BRANCH || BBlock_NumSucc(latch) != 2 ||
            !BBlock_HasEdge(latch, h))
            return false;
    } else {
        return false;
    }
    return sh->first && sh->out && sh->out != sh->front && !Hopt_IsBBlockInLoop(sh->out, loop);
}

/* The iteration's way on: its test and edges gone, one edge to next. */
void lead_on(BBlock* latch, bool tested_at_end, BBlock* old_target, BBlock* next)
{
    if (!tested_at_end) {
        Hopt_RedirectEdge(latch, old_target, next);
        return;
    }
    if (ILNode* test = BBlock_GetEndStmt(latch, 0); test && IL_Kind(test) == IL_IF)
        BBlock_DeleteStmt(test, 1);
    while (latch->HeadSuccList)
        BBlock_DeleteEdge(latch, latch->HeadSuccList->BBlock_);
    BBlock_Connect(latch, next, EDGE_UNCOND);
}

} // namespace

bool Hopt_CanResolveOuterLoop(const Loop* loop)
{
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP) || !loop->FirstChildLoop || !loop->LoopHeader)
        return false;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop) || !Hopt_CheckLoopControlVarUse(loop) ||
        !Hopt_IsLoopLengthConst(loop))
        return false;
    const int64_t length = Hopt_GetConstLoopLength(loop);
    int64_t s = 0;
    if (length < 0 || length > opt_hopt_resolve_max_amount || !Hopt_GetLoopConstStep(loop, &s) || s == 0)
        return false;
    Shape sh;
    if (!shape_of(loop, &sh) || (sh.tested_at_end && length < 1))
        return false;
    /* no other way out, nothing a copy could not repeat */
    std::vector<BBlock*> blocks;
    Hopt_NestBBlocks(loop, &blocks);
    for (const BBlock* b : blocks) {
        if (!copyable(b))
            return false;
        if (b == (sh.tested_at_end ? sh.latch : sh.header))
            continue;
        for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (!Hopt_IsBBlockInLoop(e->BBlock_, loop))
                return false;
    }
    for (const BBlock* b : blocks)
        if (b->Stmt)
            for (ILNode* head : IL_Stmts(b))
                if (has_label(IL_Op(head, 1)))
                    return false;
    return true;
}

void Hopt_ResolveOuterLoop(Loop* loop)
{
    Shape sh;
    if (!Hopt_CanResolveOuterLoop(loop) || !shape_of(loop, &sh))
        fail(__LINE__, "解消できないループが解消と決定された");
    const int64_t length = Hopt_GetConstLoopLength(loop);
    BBlock* h = sh.header;
    const Object* c = Hopt_GetLoopControlVar(loop);
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    int64_t start = 0, s = 0;
    Hopt_GetLoopConstStep(loop, &s);
    const bool from_constant = Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &start);

    /* the blocks of an iteration: all but a header that only tests */
    std::vector<BBlock*> blocks, own;
    Hopt_NestBBlocks(loop, &blocks);
    for (BBlock* b : blocks)
        if (sh.tested_at_end || b != h)
            own.push_back(b);
    /* the iterations after the first, each a copy of the loop's blocks */
    std::vector<BBlock*> firsts, latches, heads;
    for (int64_t t = 1; t < length; ++t) {
        HashTable* table = Hopt_MakeLoopBBlockTable(loop);
        if (!table)
            fail(__LINE__, "ループの複写ができない");
        auto copy_of = [&](const BBlock* b) {
            return reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b)));
        };
        firsts.push_back(copy_of(sh.first));
        latches.push_back(copy_of(sh.latch));
        heads.push_back(copy_of(h));
        ILNode* copied_update = Hopt_MapStmtToCopy(table, update);
        std::vector<BBlock*> copy;
        for (const BBlock* b : own)
            copy.push_back(copy_of(b));
        HashDestroy(table);
        if (from_constant)
            read_as(copy, c, copied_update, start + t * s, s);
    }
    if (from_constant)
        read_as(own, c, update, start, s);
    if (length == 0) {
        Hopt_RedirectEdge(sh.front, h, sh.out);
    } else {
        if (!sh.tested_at_end)
            Hopt_RedirectEdge(sh.front, h, sh.first);
        BBlock* previous = sh.latch;
        BBlock* previous_head = h;
        for (size_t t = 0; t < firsts.size(); ++t) {
            lead_on(previous, sh.tested_at_end, previous_head, firsts[t]);
            if (!sh.tested_at_end)
                empty_block(heads[t]);
            previous = latches[t];
            previous_head = heads[t];
        }
        lead_on(previous, sh.tested_at_end, previous_head, sh.out);
    }
    if (!sh.tested_at_end)
        empty_block(h);
    Hopt_ForgetNestShapeInParent(loop);
}
