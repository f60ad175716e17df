/*
 * Peeling for nested loops: an outer loop around a pipelined inner loop
 * starts each iteration with its own entry code (from its header down to the
 * inner loop's header).  That entry part is executed once before the loop,
 * and a copy of it is placed at the end of the body, after the inner loop,
 * so that later scheduling can overlap the inner loop's epilogue with the
 * next entry part and prologue.
 */
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <vector>

namespace {

[[noreturn]] void fail(const char* text)
{
    LogicalError(__FILE__, __LINE__, 1, text, nullptr);
    __builtin_unreachable();
}

bool isPipelined(const BBlock* b)
{
    const VectorizeRecord* v = b->Ext ? b->Ext->Ext_Vectorize : nullptr;
    return v && (v->KernelMark || (v->Role >= 1 && v->Role <= 3));
}

/* A copy of the block with its statements and pipelining marks, in no edge. */
BBlock* copyBlock(BBlock* b)
{
    BBlock* c = BBlock_New();
    for (ILNode* s : IL_Stmts(b)) {
        ILNode* copy = IL_CopyTree(IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s);
        BBlock_InsertStmt(nullptr, copy, c, 0);
        Register_RefPoints_Of_Tree(IL_GetStmtHead(copy));
    }
    if (b->Ext && c->Ext && b->Ext->Ext_Vectorize) {
        c->Ext->Ext_Vectorize = static_cast<VectorizeRecord*>(AllocSectionMemZero(CflowFuncMemSection, sizeof(VectorizeRecord)));
        *c->Ext->Ext_Vectorize = *b->Ext->Ext_Vectorize;
    }
    return c;
}

int32_t sequenceNumber(const BBlock* b)
{
    int32_t n = 0;
    for (const BBlock* x = current_function ? current_function->FirstBBlock : nullptr; x; x = x->Sequence, ++n)
        if (x == b) return n;
    return INT32_MAX;
}

} // namespace

int32_t Swpl_HasPipelinedBlock(Loop* loop)
{
    for (BBlockListNode* c = loop ? loop->BBlockList : nullptr; c; c = c->next)
        if (isPipelined(c->block)) return 1;
    return 0;
}

int32_t Swpl_CollectPeelCandidates(BAG* candidates, Loop* loop)
{
    if (!loop->FirstChildLoop) return 0;
    int32_t height = 0;
    for (Loop* c = loop->FirstChildLoop; c;) {
        Loop* next = c->NextLoop;
        const int32_t h = Swpl_CollectPeelCandidates(candidates, c);
        if (h > height) height = h;
        c = next;
    }
    ++height;
    if (height == 1 && loop->NumOfBackEdge == 1 && !CflowIsDummyLoop(loop) && Swpl_HasPipelinedBlock(loop->FirstChildLoop))
        BAG_Add(candidates, loop);
    return height;
}

BBlock* Swpl_BackEdgeSource(Loop* loop)
{
    EdgeListNode* e = loop->BackEdgeList;
    if (!e) return nullptr;
    if (e->next) fail("multiple back edge");
    return e->second;
}

BBlock* Swpl_FirstInnerHeader(Loop* loop)
{
    BBlock* best = nullptr;
    int32_t bestNo = INT32_MAX;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        if (!c->LoopHeader) continue;
        const int32_t n = sequenceNumber(c->LoopHeader);
        if (n < bestNo) {
            bestNo = n;
            best = c->LoopHeader;
        }
    }
    return best;
}

void Swpl_ConnectBlocks(BBlock* from, BBlock* to, int32_t kind, float probability)
{
    if (BBlockEdge* e = BBlock_Connect(from, to, kind)) e->BranchProb = probability;
}

void Swpl_DisconnectBlocks(BBlock* from, BBlock* to, int32_t* kind, float* probability)
{
    for (BBlockEdge* e = from->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == to) {
            *kind = e->Kind;
            *probability = e->BranchProb;
            BBlock_DeleteEdge(from, to);
            return;
        }
    fail("Not connected bblocks");
}

void Swpl_PeelLoop(Loop* L)
{
    BBlock* H = L->LoopHeader;
    BBlock* B = Swpl_BackEdgeSource(L);
    BBlock* T = Swpl_FirstInnerHeader(L);
    if (!H || !B || !T || H == T || !CflowIsDominator(H, T) || !CflowIsPostDominator(T, H)) return;
    std::vector<BBlock*> region;
    for (BBlock* x = H; x; x = x->Sequence) {
        region.push_back(x);
        if (x == T) break;
    }
    if (region.back() != T) return;
    const int32_t n = static_cast<int32_t>(region.size());
    auto indexOf = [&](const BBlock* b) {
        for (int32_t j = 0; j < n; ++j)
            if (region[static_cast<size_t>(j)] == b) return j;
        return -1;
    };
    /* an entry part that branches out of H..T cannot be mirrored: the loop
     * is left as it is */
    for (int32_t i = 0; i + 1 < n; ++i)
        for (BBlockEdge* e = region[static_cast<size_t>(i)]->HeadSuccList; e; e = e->Next)
            if (indexOf(e->BBlock_) < 0) return;
    BBlock* N = BBlock_New();
    std::vector<BBlock*> copies(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        BBlock* X = region[static_cast<size_t>(i)];
        if (X == T) {
            copies[static_cast<size_t>(i)] = N;
            continue;
        }
        BBlock* C = copyBlock(X);
        Swpl_RegisterBlockForReanalysis(X);
        Swpl_RegisterBlockForReanalysis(C);
        copies[static_cast<size_t>(i)] = C;
    }
    if (opt_lopt_modulo_schedule_peeling_trace_level > 0)
        std::fprintf(Swpl_Dump(), "# Peel: loop %d/ BB%d-BB%d[%d]\n", L->LoopNumber, H->Number, T->Number, n);
    for (int32_t i = 0; i + 1 < n; ++i)
        for (BBlockEdge* e = region[static_cast<size_t>(i)]->HeadSuccList; e; e = e->Next) {
            const int32_t j = indexOf(e->BBlock_);
            if (j < 0) fail("No matching successor");
            Swpl_ConnectBlocks(copies[static_cast<size_t>(i)], copies[static_cast<size_t>(j)], e->Kind, e->BranchProb);
        }
    int32_t kind = 0;
    float probability = 0.0f;
    Swpl_DisconnectBlocks(B, H, &kind, &probability);
    Swpl_ConnectBlocks(B, copies[0], kind, probability);
    BBlock* P = BBlock_New();
    Loop* inner = T->Ext ? T->Ext->BelongingLoop : nullptr;
    std::vector<BBlockEdge*> moving;
    for (BBlockEdge* e = T->HeadPredList; e; e = e->Next) {
        bool back = false;
        for (EdgeListNode* be = inner ? inner->BackEdgeList : nullptr; be; be = be->next) back = back || be->second == e->BBlock_;
        if (!back) moving.push_back(e);
    }
    for (BBlockEdge* e : moving) {
        BBlock* from = e->BBlock_;
        int32_t k = 0;
        float p = 0.0f;
        Swpl_DisconnectBlocks(from, T, &k, &p);
        Swpl_ConnectBlocks(from, P, k, p);
    }
    Swpl_ConnectBlocks(P, T, EDGE_UNCOND, 1.0f);
    Swpl_ConnectBlocks(N, P, EDGE_UNCOND, 1.0f);
    const int32_t statements = L->StatementNum;
    LowLevelLoopInfo* diagnosis = L->LowLevelLoopInfo_;
    const int32_t doNumber = L->DoLoopNumber;
    const int32_t carried = L->SwplLoopWord;
    const LoopStfMarks marks = Cflow_LoopStfMarks(L);
    CflowUpdateScope(16);
    Loop* fresh = P->Ext ? P->Ext->BelongingLoop : nullptr;
    if (!fresh || CflowIsDummyLoop(fresh)) fail("No new loop");
    fresh->StatementNum = statements;
    if (diagnosis) fresh->LowLevelLoopInfo_ = diagnosis;
    fresh->DoLoopNumber = doNumber;
    fresh->SwplLoopWord = carried;
    Cflow_SetLoopStfMarks(fresh, marks);
    if (fresh->LowLevelLoopInfo_ && fresh->LowLevelLoopInfo_->Swpl) fresh->LowLevelLoopInfo_->Swpl->MultiLoopPeeling = 1;
}

void Swpl_PeelNestedLoops(void)
{
    if (opt_lopt_inner_dump) Swpl_DumpPoint("LOPT_BeforePeeling");
    BAG* candidates = BAG_Create(10);
    if (Loop* root = CflowRootLoop()) Swpl_CollectPeelCandidates(candidates, root);
    for (int32_t i = 0; i < BAG_Size(candidates); ++i) Swpl_PeelLoop(static_cast<Loop*>(BAG_At(candidates, i)));
    BAG_Delete(candidates);
    SwplMem_ReleaseAll();
    if (opt_lopt_inner_dump) {
        Swpl_UpdateFlow();
        Reanalyze_Registered_Objects();
        Swpl_DumpPoint("LOPT_AfterPeeling");
    }
}
