/*
 * The code around a pipelined loop for the trip counts its kernel cannot
 * take.  The pipelined code runs SC - 1 + EC * t iterations for t >= 1
 * kernel passes, so a trip count below M = SC + EC - 1 goes to straight
 * copies of the old body (or a rolled copy of the loop), and the remainder
 * of (N - SC + 1) mod EC iterations runs as body copies before the prologue
 * (or after the epilogue).  All of it is copies of the body's statements
 * and a few counter statements; a copy leaves out the body's closing
 * compare and branch.
 */
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"

#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_prefetch_marks.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"

namespace {

ILNode* immediateOf(int64_t v)
{
    return lilMakeImmediate(static_cast<uint32_t>(v), static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

void connect(BBlock* from, BBlock* to, int32_t kind, float probability)
{
    if (BBlockEdge* e = BBlock_Connect(from, to, kind)) e->BranchProb = probability;
}

BBlock* remainderBlock()
{
    BBlock* b = BBlock_New();
    Swpl_RecordBlock(&Swpl_LoopRecord.REM, b->Number);
    if (SwplPrefetchInfo_Current()) Swpl_RegisterPrefetchBlock(b);
    return b;
}

BBlock* shortBlock()
{
    BBlock* b = BBlock_New();
    Swpl_RecordBlock(&Swpl_LoopRecord.SHORT, b->Number);
    return b;
}

/* The statements of a body copy: all but the closing branch and the compare that feeds it. */
std::vector<ILNode*> copiedStatements(BBlock* body)
{
    std::vector<ILNode*> all;
    for (ILNode* s : IL_Stmts(body)) all.push_back(s);
    if (!all.empty()) {
        const ILNode* last = IL_Op(all.back(), 1);
        if (last && IL_Kind(last) == IL_CONDITIONAL) {
            all.pop_back();
            const ILNode* before = all.empty() ? nullptr : IL_Op(all.back(), 1);
            if (before && IL_Kind(before) == IL_LIL_ASSIGN && IL_Op(before, 2) && IL_Kind(IL_Op(before, 2)) == IL_INT_COMP &&
                Lil_OptRegNo(IL_Op(before, 1)) == LILREG_SR)
                all.pop_back();
        } else if (!all.empty()) {
            all.pop_back();
        }
    }
    return all;
}

/* The prologue's predecessor edge takes the kind and the probability of
 * the edge the preheader had to the body. */
int32_t preKind = EDGE_UNCOND;
float preProbability = 1.0f;

} // namespace

void Swpl_AppendBodyCopy(BBlock* block, BBlock* body)
{
    for (ILNode* s : copiedStatements(body)) {
        ILNode* c = IL_CopyTree(IL_Op(s, 1));
        /* the copy's requests are the prefetch pass's to handle outside the kernel */
        if (opt_lopt_prefetch) AccessMethod_MarkCopiedStmt(c);
        Swpl_AppendStmt(block, c);
    }
}

void Swpl_AppendBodyCopies(BBlock* block, int32_t n, BBlock* body)
{
    for (int32_t i = 0; i < n; ++i) Swpl_AppendBodyCopy(block, body);
}

void Swpl_RegisterPrefetchBlock(BBlock* block)
{
    SwplPrefetchInfo_PushBlock(block->Number);
    AccessMethod_MarkCopiedBlock(block);
}

void Swpl_ConnectKnownRemainder(BBlock* pre, BBlock* body, BBlock* A, int32_t r)
{
    if (r > 0) {
        BBlock* R = remainderBlock();
        Swpl_AppendBodyCopies(R, r, body);
        connect(pre, R, preKind, preProbability);
        connect(R, A, EDGE_UNCOND, 1.0f);
        Swpl_RegisterBlock(R);
    } else {
        connect(pre, A, preKind, preProbability);
    }
}

ILNode* Swpl_EmitCountTest(BBlock* block, Loop* loop, int32_t SC, int32_t EC)
{
    ILNode* length = Make_Ref_Node_Of_Object(static_cast<Object*>(loop->LoopLengthObject), REF_USE);
    ILNode* n = SwplLil_NewTempLike(length);
    Swpl_AppendStmt(block, SwplLil_MakeCopy(n, length));
    ILNode* c = SwplLil_NewTempLike(length);
    ILNode* m = immediateOf(Swpl_MinLoopCount(SC, EC));
    Swpl_AppendStmt(block, SwplLil_MakeLoadConst(c, m));
    IL_FreeTree(m);
    Swpl_AppendBranchTest(block, 3, length, c);
    IL_FreeTree(length);
    return n;
}

void Swpl_EmitRemainder(BBlock* block, ILNode* n, int32_t EC, int32_t SC, ILNode** remainder, ILNode** kernelCount)
{
    ILNode* x = SwplLil_NewTempLike(n);
    Swpl_AppendStmt(block, SwplLil_MakeCopy(x, n));
    ILNode* k = immediateOf(1 - SC);
    Swpl_AppendStmt(block, SwplLil_MakeAdd(SwplLil_CopyAsDefine(x), x, k));
    IL_FreeTree(k);
    /* x >= EC here and EC is a power of two (the expansion asks for one when
     * the trip count is unknown): the remainder is the low bits and the
     * kernel count the rest, no division.  The kernel counts its passes
     * from this count, which the remainder's copies of the body cannot
     * change, whatever variable the loop length lives in. */
    ILNode* rem = SwplLil_NewTempLike(n);
    ILNode* mask = immediateOf(EC - 1);
    Swpl_AppendStmt(block, SwplLil_MakeAnd(rem, x, mask));
    IL_FreeTree(mask);
    int32_t shift = 0;
    while ((1 << shift) < EC) ++shift;
    ILNode* K = SwplLil_NewTempLike(n);
    ILNode* amount = immediateOf(shift);
    Swpl_AppendStmt(block, SwplLil_MakeRightShift(K, x, amount, 0));
    IL_FreeTree(amount);
    *remainder = rem;
    *kernelCount = K;
}

void Swpl_BuildRolledCopy(BBlock* X, ILNode* c, BBlock* body, BBlock* P, int32_t kind, BBlock* S)
{
    Swpl_AppendBodyCopy(X, body);
    ILNode* minusOne = immediateOf(-1);
    Swpl_AppendStmt(X, SwplLil_MakeAdd(SwplLil_CopyAsDefine(c), c, minusOne));
    IL_FreeTree(minusOne);
    ILNode* zero = immediateOf(0);
    Swpl_AppendBranchTest(X, 4, c, zero);
    IL_FreeTree(zero);
    connect(P, X, kind, 0.5f);
    connect(X, X, EDGE_TAKEN, 0.5f);
    connect(X, S, EDGE_NOT_TAKEN, 0.5f);
}

void Swpl_BuildDispatchChain(BBlock* from, ILNode* c, int32_t lo, int32_t hi, BBlock* body, int32_t kind, float prob,
                             BBlock* target, int32_t isShort)
{
    auto newBlock = [&]() { return isShort ? shortBlock() : remainderBlock(); };
    const int32_t count = hi - lo + 1;
    auto** entry = static_cast<BBlock**>(SwplMem_Alloc(static_cast<int32_t>(sizeof(BBlock*)) * count, "BBlock[]"));
    for (int32_t k = lo + 1; k <= hi; ++k) {
        entry[k - lo] = newBlock();
        Swpl_AppendBodyCopy(entry[k - lo], body);
    }
    if (lo < 1) {
        entry[0] = target;
    } else {
        entry[0] = newBlock();
        Swpl_AppendBodyCopies(entry[0], lo, body);
        connect(entry[0], target, EDGE_UNCOND, 1.0f);
    }
    for (int32_t j = 1; j <= hi - lo; ++j) connect(entry[j], entry[j - 1], EDGE_UNCOND, 1.0f);
    const float p = 1.0f / static_cast<float>(hi);
    auto test = [&](BBlock* b, int32_t value) {
        ILNode* v = SwplLil_NewTempLike(c);
        ILNode* imm = immediateOf(value);
        Swpl_AppendStmt(b, SwplLil_MakeLoadConst(v, imm));
        IL_FreeTree(imm);
        Swpl_AppendBranchTest(b, 2, c, v);
    };
    BBlock* X = BBlock_New();
    connect(from, X, kind, prob);
    test(X, lo);
    connect(X, entry[0], EDGE_TAKEN, p);
    BBlock* previous = X;
    for (int32_t k = lo + 1; k <= hi - 1; ++k) {
        BBlock* Z = newBlock();
        test(Z, k);
        connect(previous, Z, EDGE_NOT_TAKEN, p);
        connect(Z, entry[k - lo], EDGE_TAKEN, p);
        Swpl_RegisterBlock(Z);
        previous = Z;
    }
    connect(previous, entry[hi - lo], EDGE_NOT_TAKEN, p);
    Swpl_RegisterBlock(X);
    for (int32_t j = 0; j < count; ++j)
        if (entry[j] != target) Swpl_RegisterBlock(entry[j]);
    SwplMem_Free(entry, "BBlock[]");
}

ILNode* Swpl_BuildTripCountTest(BBlock* pre, BBlock* body, BBlock* A, BBlock* post, Loop* loop, int32_t SC, int32_t EC,
                                ILNode** remainder, ILNode** count)
{
    const int32_t M = Swpl_MinLoopCount(SC, EC);
    BBlock* D = remainderBlock();
    Swpl_SetBlockRole(D, SWPL_ROLE_TRIP_TEST, 0);
    ILNode* n = Swpl_EmitCountTest(D, loop, SC, EC);
    BBlock* E = nullptr;
    ILNode* rem = nullptr;
    ILNode* kernelCount = nullptr;
    if (EC > 1) {
        E = remainderBlock();
        Swpl_EmitRemainder(E, n, EC, SC, &rem, &kernelCount);
    }
    connect(pre, D, preKind, preProbability);
    Swpl_RegisterBlock(D);
    if (E) {
        connect(D, E, EDGE_TAKEN, 0.9f);
        Swpl_RegisterBlock(E);
    } else {
        connect(D, A, EDGE_TAKEN, 0.9f);
    }
    const bool before = opt_lopt_modulo_schedule_place_remainder_loops_before != 0;
    if (!opt_lopt_modulo_schedule_expand_short_loops && M >= opt_lopt_modulo_schedule_max_loop_length_for_expansion) {
        BBlock* F = shortBlock();
        Swpl_BuildRolledCopy(F, n, body, D, EDGE_NOT_TAKEN, post);
        Swpl_RegisterBlock(F);
        if (E && !before) {
            connect(E, A, EDGE_UNCOND, 1.0f);
        } else if (E) {
            ILNode* zero = immediateOf(0);
            Swpl_AppendBranchTest(E, 4, rem, zero);
            IL_FreeTree(zero);
            connect(E, A, EDGE_NOT_TAKEN, 0.5f);
            BBlock* G = remainderBlock();
            Swpl_BuildRolledCopy(G, rem, body, E, EDGE_TAKEN, A);
            Swpl_RegisterBlock(G);
        }
    } else {
        if (M != 2) {
            Swpl_BuildDispatchChain(D, n, 1, M - 1, body, EDGE_NOT_TAKEN, 0.1f, post, 1);
        } else {
            BBlock* H = remainderBlock();
            Swpl_AppendBodyCopy(H, body);
            connect(D, H, EDGE_NOT_TAKEN, 0.1f);
            connect(H, post, EDGE_UNCOND, 1.0f);
            Swpl_RegisterBlock(H);
        }
        if (E) {
            if (before) Swpl_BuildDispatchChain(E, rem, 0, EC - 1, body, EDGE_UNCOND, 1.0f, A, 0);
            else connect(E, A, EDGE_UNCOND, 1.0f);
        }
    }
    *remainder = rem;
    *count = n;
    return kernelCount;
}

void Swpl_AppendRemainderAfter(BBlock* C, BBlock* body, BBlock* post, ILNode* remainder, int32_t EC, int32_t r)
{
    if (!remainder) {
        if (r >= 1) {
            BBlock* R = remainderBlock();
            Swpl_AppendBodyCopies(R, r, body);
            connect(C, R, EDGE_UNCOND, 1.0f);
            connect(R, post, EDGE_UNCOND, 1.0f);
            Swpl_RegisterBlock(R);
        } else {
            connect(C, post, EDGE_UNCOND, 1.0f);
        }
        return;
    }
    if (opt_lopt_modulo_schedule_expand_short_loops) {
        Swpl_BuildDispatchChain(C, remainder, 0, EC - 1, body, EDGE_UNCOND, 1.0f, post, 0);
        return;
    }
    ILNode* zero = immediateOf(0);
    Swpl_AppendBranchTest(C, 4, remainder, zero);
    IL_FreeTree(zero);
    connect(C, post, EDGE_NOT_TAKEN, 0.5f);
    BBlock* G = remainderBlock();
    Swpl_BuildRolledCopy(G, remainder, body, C, EDGE_TAKEN, post);
    Swpl_RegisterBlock(G);
}

void Swpl_SetPreheaderEdge(int32_t kind, float probability)
{
    preKind = kind;
    preProbability = probability;
}
