/*
 * A pipelined loop in place of the loop it was made from: the prologue
 * block fills the pipeline (with the initial values of the variable copies
 * and the kernel counter), the kernel block repeats EC iterations a pass
 * and counts the passes down, the epilogue block drains the pipeline and
 * copies the live-out values back into the variables.  The iterations the
 * kernel cannot take (a trip count that is not SC - 1 plus a multiple of EC,
 * or one too short for the pipeline) run as copies of the old body before
 * the prologue; the body block itself goes.
 *
 * The blocks end as every KX loop does: the compare sets the T bit in a
 * statement of its own and the conditional branch follows it.
 */
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"

#include <cstring>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "KXLOPT/PREFETCH/prefetch.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_eliminate_slide.h"
#include "KXLOPT/SWPL/MODULO/swpl_merge_update.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp_fixups.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"


namespace {

// Swpl_BuildPipelinedBlocks drives the replacement: it first turns away loops it cannot count or
// whose shape does not fit, then creates three blocks, cuts the old edges and fills the blocks
// from the schedules P, K and E. The helpers append statements at a block's end, so the order of
// calls is the order of execution. The old body stays until the remainder code has been made and
// its statements counted. After that the new blocks are tidied, their references registered, and
// the results kept with the old loop moved to the kernel's new Loop.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

Object* objectOf(const ILNode* n) { return n && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

ILNode* immediateOf(int64_t v)
{
    // The value goes in as low and high 32-bit halves, so -1 becomes two words of all ones and
    // keeps its sign in 64 bits.
    return lilMakeImmediate(static_cast<uint32_t>(v), static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

// This is the range of a signed 8-bit immediate.
bool fitsAddImmediate(int64_t v) { return v >= -128 && v <= 127; }

/* A constant operand of an addition: an immediate when the instruction takes
 * it, else a temporary loaded with it in the block. */
ILNode* addOperand(BBlock* X, const ILNode* like, int64_t v)
{
    // The caller owns the returned tree in both cases. For a value such as 200 the load is
    // appended to X at once, so this has to be called before the addition that uses the result is
    // appended.
    if (fitsAddImmediate(v)) return immediateOf(v);
    ILNode* t = SwplLil_NewTempLike(like);
    ILNode* c = immediateOf(v);
    Swpl_AppendStmt(X, SwplLil_MakeLoadConst(t, c));
    IL_FreeTree(c);
    return IL_CopyTree(t);
}

void connect(BBlock* from, BBlock* to, int32_t kind, float probability)
{
    if (BBlockEdge* e = BBlock_Connect(from, to, kind)) e->BranchProb = probability;
}

} // namespace

void Swpl_AppendStmt(BBlock* block, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, block, 0); }

void Swpl_AppendBranchTest(BBlock* block, int32_t code, const ILNode* a, const ILNode* b)
{
    // The compare result goes through the status register temporary, defined here and used by the
    // conditional right after it. Nothing that changes the T bit may be put between the two
    // statements.
    ILNode* t = SwplLil_CopyAsDefine(SwplLil_GetStatusRegTemp());
    Swpl_AppendStmt(block, SwplLil_MakeAssign(t, SwplLil_MakeIntComp(code, a, b)));
    Swpl_AppendStmt(block, SwplLil_MakeConditional(SwplLil_CopyAsUse(SwplLil_GetStatusRegTemp()), 0));
}

void Swpl_RegisterBlock(BBlock* block)
{
    // Makes the references of the block's statements known and marks their objects for the
    // reanalysis that Swpl_BuildPipelinedBlocks runs at its end. Statements added later would not
    // be covered.
    for (ILNode* s : IL_Stmts(block)) {
        Register_RefPoints_Of_Tree(s);
        IL_VisitPreOrder(s, [](ILNode* n) {
            if (Object* o = objectOf(n)) RegisterObjectToReanalyze(o);
        });
    }
}

BBlock* Swpl_PostExitBlock(Loop* loop)
{
    BBlock* body = loop->BBlockList->block;
    BBlock* post = nullptr;
    // Skips the back edge and accepts a single edge out of the loop. A second one stops with an
    // error, even if it leads to the same block; with none the result is null, which the caller
    // must check.
    for (BBlockEdge* e = body->HeadSuccList; e; e = e->Next) {
        if (e->BBlock_ == body) continue;
        if (post) fail("multiple post exit");
        post = e->BBlock_;
    }
    return post;
}

int32_t Swpl_KernelCountOf(int32_t N, int32_t SC, int32_t EC, SwplKernelCount* out)
{
    // These values stand for an unknown count, passed as a negative N: no remainder, and a counter
    // that drops by EC iterations a pass.
    out->minLoopCount = Swpl_MinLoopCount(SC, EC);
    out->remainder = 0;
    out->counter = 0;
    out->step = -EC;
    if (N < 0) return 1;
    // Zero means the count is too short to pipeline. Swpl_BuildPipelinedBlocks then gives up
    // before it has changed anything.
    if (N < out->minLoopCount) return 0;
    // The pipeline takes SC - 1 iterations outside the kernel passes, and what is left must divide
    // by EC. With N = 20, SC = 3 and EC = 4, provided 20 reaches the minimum, the remainder is 18
    // % 4 = 2, Q is 20 - 2 - 3 + 1 = 16 and the kernel makes 4 passes.
    out->remainder = (N - (SC - 1)) % EC;
    const int32_t Q = N - out->remainder - SC + 1;
    if (Q % EC != 0) fail("Loop length is not multiple of EC");
    out->counter = Q / EC;
    out->step = -1;
    return 1;
}

// Emits d = s + k * inc as a copy followed by an addition to d, or as the copy alone when k is 0.
// Negative k is accepted only with opt_lopt_support_mb, where Swpl_EmitInitCopies passes 1 -
// expansion.
void Swpl_EmitInitCopy(BBlock* X, ILNode* d, ILNode* s, ILNode* inc, int32_t k)
{
    if (k < 0 && !opt_lopt_support_mb) fail("iteration < 0");
    if (k == 0) {
        Swpl_AppendStmt(X, SwplLil_MakeCopy(SwplLil_CopyAsDefine(d), s));
        if (opt_lopt_dump_modulo_rename_table) {
            std::fprintf(Swpl_Dump(), "INIT: ");
            LIL_DumpOperation(Swpl_Dump(), d);
            std::fprintf(Swpl_Dump(), " = ");
            LIL_DumpOperation(Swpl_Dump(), s);
            std::fprintf(Swpl_Dump(), "\n");
        }
        return;
    }
    const bool constant = SwplLil_IsConstLeaf(inc);
    // Whatever v needs, a constant load or a multiplication, is appended to X here, ahead of the
    // copy and the addition. A constant increment is multiplied out now: 8 with k = 3 gives the
    // immediate 24, while 100 with k = 2 gives 200 and needs a temporary.
    ILNode* v;
    if (k == 1) {
        v = constant ? addOperand(X, d, SwplLil_GetConstValue(inc)) : IL_CopyTree(inc);
    } else if (!constant) {
        v = SwplLil_NewTempLike(d);
        SwplLil_MakeMultiply(X, v, inc, k);
        // The temporary itself was handed to the multiplication as its target, so the addition
        // gets a use copy of its own, which is freed at the end.
        ILNode* u = SwplLil_CopyAsUse(v);
        v = u;
    } else {
        v = addOperand(X, d, SwplLil_GetConstValue(inc) * k);
    }
    Swpl_AppendStmt(X, SwplLil_MakeCopy(SwplLil_CopyAsDefine(d), s));
    Swpl_AppendStmt(X, SwplLil_MakeAdd(SwplLil_CopyAsDefine(d), d, v));
    if (opt_lopt_dump_modulo_rename_table) {
        std::fprintf(Swpl_Dump(), "INIT: ");
        LIL_DumpOperation(Swpl_Dump(), d);
        std::fprintf(Swpl_Dump(), " = ");
        LIL_DumpOperation(Swpl_Dump(), s);
        std::fprintf(Swpl_Dump(), " + ");
        if (constant) std::fprintf(Swpl_Dump(), " %lld*%d\n", static_cast<long long>(SwplLil_GetConstValue(inc)), k);
        else {
            LIL_DumpOperation(Swpl_Dump(), inc);
            std::fprintf(Swpl_Dump(), "*%d\n", k);
        }
    }
    IL_FreeTree(v);
}

void Swpl_EmitInitCopies(VarRenameTable* T, BBlock* X)
{
    // First come the increments that were widened into a variable of their own: an old increment
    // of 4 with expansion 3 loads 12, and a variable one is multiplied at run time. Entries whose
    // new increment is not a variable need no code here.
    for (VarInfoTable* e = T->varInfo; e; e = e->next) {
        if (!e->newInc || !SwplLil_IsVariableLeaf(e->newInc)) continue;
        if (SwplLil_IsConstLeaf(e->oldInc)) {
            ILNode* c = immediateOf(SwplLil_GetConstValue(e->oldInc) * e->expansion);
            Swpl_AppendStmt(X, SwplLil_MakeLoadConst(SwplLil_CopyAsDefine(e->newInc), c));
            IL_FreeTree(c);
        } else {
            SwplLil_MakeMultiply(X, SwplLil_CopyAsDefine(e->newInc), e->oldInc, e->expansion);
        }
    }
    if (opt_lopt_support_mb)
        for (VarRenameEntry* r = T->lists[0]; r; r = r->next) {
            const uint32_t f = r->info->flags;
            // Moves the variable itself back by expansion - 1 increments; with expansion 3, k is
            // -2. This comes before the copies below, so a copy that starts from the same variable
            // sees the moved value.
            if ((f & VI_RECURRENT) && (f & VI_FLOW) && !(f & VI_ANTI) && r->increment)
                Swpl_EmitInitCopy(X, r->info->ref, r->info->ref, r->increment, 1 - r->info->expansion);
        }
    // The list index is the number of increments a copy starts ahead: an entry of list 0 gets the
    // variable's value, one of list 2 the value plus two increments.
    for (int32_t i = 0; i < T->count; ++i)
        for (VarRenameEntry* r = T->lists[i]; r; r = r->next)
            if (r->copy && r->increment) Swpl_EmitInitCopy(X, r->copy, r->varLeaf, r->increment, i);
}

void Swpl_InitKernelCount(ILNode* t, Loop* loop, int32_t SC, int32_t EC, BBlock* body, BBlock* X, ILNode* K)
{
    (void)body;
    // Sets t in one of two units. For a constant count, or when K is given, t holds kernel passes;
    // otherwise it holds iterations. Swpl_EmitKernelControl must choose its step to match.
    if (CflowIsLoopLengthConstant(loop)) {
        SwplKernelCount k;
        // The return value can be ignored, since Swpl_BuildPipelinedBlocks has already refused the
        // counts for which it is 0.
        Swpl_KernelCountOf(loop->PredictedLoopLength, SC, EC, &k);
        ILNode* c = immediateOf(k.counter);
        Swpl_AppendStmt(X, SwplLil_MakeLoadConst(SwplLil_CopyAsDefine(t), c));
        IL_FreeTree(c);
    } else if (K) {
        Swpl_AppendStmt(X, SwplLil_MakeCopy(SwplLil_CopyAsDefine(t), K));
    } else {
        ILNode* n = Make_Ref_Node_Of_Object(static_cast<Object*>(loop->LoopLengthObject), REF_USE);
        Swpl_AppendStmt(X, SwplLil_MakeCopy(SwplLil_CopyAsDefine(t), n));
        IL_FreeTree(n);
        // Takes off the SC - 1 iterations that are not kernel passes: a run-time count of 18 with
        // SC = 3 starts t at 16, which steps of EC = 4 bring to zero in 4 passes.
        ILNode* c = immediateOf(1 - SC);
        Swpl_AppendStmt(X, SwplLil_MakeAdd(SwplLil_CopyAsDefine(t), t, c));
        IL_FreeTree(c);
    }
}

void Swpl_EmitKernelControl(BBlock* body, BBlock* kernel, VarRenameTable* T, int32_t EC, ILNode* t, int32_t known,
                            int32_t hasKernelCount)
{
    (void)body;
    (void)T;
    // One pass is counted as 1 when t holds passes and as EC when it holds iterations. Mixing the
    // units up would make the kernel run a wrong number of times.
    const int32_t step = known || hasKernelCount ? -1 : -EC;
    ILNode* s = immediateOf(step);
    // The counter is lowered before it is compared with zero, so the test sees the value left
    // after this pass. These statements have to be the last of the kernel block.
    Swpl_AppendStmt(kernel, SwplLil_MakeAdd(SwplLil_CopyAsDefine(t), t, s));
    IL_FreeTree(s);
    ILNode* zero = immediateOf(0);
    Swpl_AppendBranchTest(kernel, 4, t, zero);
    IL_FreeTree(zero);
}

void Swpl_EmitLiveOutCopies(VarRenameTable* T, int32_t SC, int32_t EC, int32_t R, BBlock* X, int32_t unknown)
{
    (void)EC;
    auto emit = [&](VarRenameEntry* r) {
        Swpl_AppendStmt(X, SwplLil_MakeCopy(SwplLil_CopyAsDefine(r->varLeaf), r->copy));
        if (opt_lopt_dump_modulo_rename_table) {
            std::fprintf(Swpl_Dump(), "LIVE: ");
            LIL_DumpOperation(Swpl_Dump(), r->varLeaf);
            std::fprintf(Swpl_Dump(), " = ");
            LIL_DumpOperation(Swpl_Dump(), r->copy);
            std::fprintf(Swpl_Dump(), "\n");
        }
    };
    // With the remainder loop after the pipeline, the old body's copy goes on from the variables,
    // so those with an increment are written back even when they are not live after the loop.
    const bool before = opt_lopt_modulo_schedule_place_remainder_loops_before != 0;
    // Variables without an increment take their final value from the copy in list R. With an
    // unknown trip count, being live at the exit is also enough to need the copy.
    for (VarRenameEntry* r = T->lists[R]; r; r = r->next) {
        const uint32_t f = r->info->flags;
        if ((f & VI_RENAMED) && ((f & VI_LIVE_AFTER_LOOP) || (unknown && (f & VI_LIVE_AT_EXIT))) && r->copy && !r->info->oldInc)
            emit(r);
    }
    // Variables with an increment take theirs from list SC - 1. Under opt_lopt_support_mb those
    // with VI_FLOW are left to the loop that follows, which reads list R.
    for (VarRenameEntry* r = T->lists[SC - 1]; r; r = r->next) {
        const uint32_t f = r->info->flags;
        if ((f & VI_RENAMED) && !(opt_lopt_support_mb && (f & VI_FLOW)) && ((f & VI_LIVE_AFTER_LOOP) || !before) && r->copy &&
            r->info->oldInc)
            emit(r);
    }
    if (opt_lopt_support_mb)
        for (VarRenameEntry* r = T->lists[R]; r; r = r->next) {
            const uint32_t f = r->info->flags;
            if ((f & VI_RENAMED) && !(f & VI_ANTI) && ((f & VI_LIVE_AFTER_LOOP) || !before) && r->copy && r->info->oldInc)
                emit(r);
        }
}

int32_t Swpl_AttrByteSize(const ILNode* node)
{
    /* the ATTR code of a pointer or an aggregate is their own, neither of the sized ones */
    switch (lilGetNodeAttr(node)) {
    case 1:
    case 2: return 1;
    case 3:
    case 4: return 2;
    case ATTR_FLOAT_8:
    case ATTR_UNSIGNED_INT_8: return 8;
    case ATTR_FLOAT_16: return 16;
    // All other codes count as 4 bytes, pointers and aggregates among them.
    default: return 4;
    }
}

namespace {

// The result doubles as an index into the census: 0 and 1 are pair load and store, 2 and 3 single
// load and store, 4 to 7 the float operations, 8 other float results, 9 branches, 10 the rest.
// Swpl_TransferLoopResult lists its fields in the same order, so neither can be renumbered alone.
int32_t classify(const ILNode* n, const ILNode* assign, int32_t* bytes)
{
    if (!n) return 10;
    switch (IL_Kind(n)) {
    case IL_LIL_STMT_HEAD: return classify(IL_Op(n, 1), assign, bytes);
    case IL_LIL_ASSIGN: {
        const ILNode* d = IL_Op(n, 1);
        // The target is looked at before the value, so storing the result of a float addition
        // counts as a store and not as an addition.
        if (d && IL_Kind(d) == IL_STORE) {
            const ILNode* v = IL_Op(n, 2);
            if (v && IL_Kind(v) == IL_PAIR) {
                *bytes = 16;
                return 1;
            }
            *bytes = v ? Swpl_AttrByteSize(v) : 4;
            return 3;
        }
        return classify(IL_Op(n, 2), n, bytes);
    }
    case IL_COMBINE:
        for (const ILNode* x : IL_Elements(n)) {
            // The first element with a class other than 10 stands for the whole group; later
            // elements are not counted.
            const int32_t c = classify(x, assign, bytes);
            if (c != 10) return c;
        }
        return 10;
    case IL_LOAD: {
        // The size of a load is taken from the variable it fills, so a load reached without an
        // enclosing assignment cannot be classified.
        if (!assign) fail("no assign node?");
        const ILNode* d = IL_Op(assign, 1);
        if (d && IL_Kind(d) == IL_PAIR) {
            *bytes = 16;
            return 0;
        }
        *bytes = d ? Swpl_AttrByteSize(d) : 4;
        return 2;
    }
    case IL_FLOAT_ADD:
    case IL_FLOAT_SUB: return 4;
    case IL_FLOAT_MPY: return 5;
    case IL_FLOAT_MPY_ADDSUB: return 6;
    case IL_FLOAT_DIV:
    case IL_FLOAT_SQRT: return 7;
    case IL_CONDITIONAL: {
        // A conditional with an assignment as third operand is classed by that assignment; without
        // one it is a branch.
        const ILNode* third = IL_Op(n, 3);
        return third && IL_Kind(third) == IL_LIL_ASSIGN ? classify(third, assign, bytes) : 9;
    }
    default: {
        const ILNode* d = assign ? IL_Op(assign, 1) : nullptr;
        if (d && SwplLil_IsVariableLeaf(d)) {
            const int32_t attr = lilGetNodeAttr(d);
            if (attr >= ATTR_FLOAT_4 && attr <= ATTR_FLOAT_16) return 8;
        }
        return 10;
    }
    }
}

} // namespace

int32_t Swpl_ClassifyStatement(ILNode* stmt, int32_t* bytes)
{
    *bytes = 0;
    // Bytes was cleared first because classify sets it for loads and stores only, and the census
    // adds it for every statement.
    const int32_t c = classify(stmt, nullptr, bytes);
    if (c < 0 || c > 10) fail("unexpected kind of stmt");
    return c;
}

void Swpl_CountBodyStatements(BBlock* block, int32_t census[12])
{
    for (int32_t i = 0; i < 12; ++i) census[i] = 0;
    for (ILNode* s : IL_Stmts(block)) {
        int32_t bytes = 0;
        census[Swpl_ClassifyStatement(s, &bytes)] += 1;
        census[11] += bytes;
    }
    // Two statements of class 10 are left out, without going below zero: 5 becomes 3, and 1
    // becomes 0.
    census[10] = census[10] > 2 ? census[10] - 2 : 0;
}

void Swpl_ConvertDisplacementsToConst(BBlock* block)
{
    /* The displacements of this target's loads and stores are IMMEDIATEs
     * already in their constant form, and no other kind is converted: the
     * conversion leaves the block as it is instead of stopping the
     * function's compilation at its first IMMEDIATE. */
    (void)block;
}

/* The loop-nest optimizer's prefetch table of a loop, and the tables of its
 * siblings that prefetch for it as their next loop, must follow the loop
 * to the Loop the rebuilt blocks get: the siblings keep their Loops when the
 * tree is recomputed, the pipelined loop does not. */
void Swpl_MoveLoopPrefetchTable(Loop* old, BBlock* kernel)
{
    PrefetchTable* own = Prefetch_TableOf(old);
    std::vector<PrefetchTable*> naming;
    // Finds the first loop on the same level. An outermost loop has no parent to ask, so the walk
    // goes back over PreviousLoop instead.
    Loop* first = old->ParentLoop ? old->ParentLoop->FirstChildLoop : old;
    while (!old->ParentLoop && first->PreviousLoop) first = first->PreviousLoop;
    // The sibling tables that name the old loop are collected before the scope update, while the
    // links between the loops are still the old ones.
    for (Loop* l = first; l; l = l->NextLoop)
        if (PrefetchTable* t = Prefetch_TableOf(l); t && t->nextLoop == old) naming.push_back(t);
    if (!own && naming.empty()) return;
    CflowUpdateScope(16);
    // The kernel's Loop is looked up after the update, since the block was newly made. Without a
    // Loop or its extended record the tables stay as they are.
    Loop* fresh = kernel->Ext ? kernel->Ext->BelongingLoop : nullptr;
    ExtendedLoopHopt* x = fresh ? Hopt_ExtendedLoop(fresh) : nullptr;
    if (!x) return;
    x->PrefetchTable = own;
    for (PrefetchTable* t : naming) t->nextLoop = fresh;
}

void Swpl_TransferLoopResult(Loop* old, BBlock* kernel, int32_t status, const int32_t bounds[3], int32_t preloadLatency,
                             int32_t pitch, int32_t EC, int32_t SC, const int32_t census[12])
{
    // These values are read from the old loop before the update below recomputes the scope, and
    // are then put on the Loop the kernel belongs to.
    LowLevelLoopInfo* info = old->LowLevelLoopInfo_;
    const int32_t statements = old->StatementNum;
    const int32_t doNumber = old->DoLoopNumber;
    const LoopStfMarks marks = Cflow_LoopStfMarks(old);
    CflowUpdateScope(57);
    Loop* fresh = kernel->Ext ? kernel->Ext->BelongingLoop : nullptr;
    if (!fresh) fail("No new loop");
    if (info) fresh->LowLevelLoopInfo_ = info;
    fresh->StatementNum = statements;
    fresh->DoLoopNumber = doNumber;
    Cflow_SetLoopStfMarks(fresh, marks);
    Swpl_StorePvResult(fresh, status);
    // The loop keeps what was set so far; the detailed figures need a Swpl record to go into.
    if (!fresh->LowLevelLoopInfo_ || !fresh->LowLevelLoopInfo_->Swpl) return;
    auto* r = fresh->LowLevelLoopInfo_->Swpl;
    r->SwplStatus = status;
    r->ResourceII = bounds[0];
    r->RecurrenceII = bounds[1];
    r->PredictedII = bounds[2];
    // A load penalty that is not positive counts as 4, so a preload latency of 10 with penalty 0
    // is recorded as 14.
    r->Latency = preloadLatency + (opt_lopt_modulo_schedule_load_penalty > 0 ? opt_lopt_modulo_schedule_load_penalty : 4);
    r->SlideWidth = pitch;
    r->ModuloVariableExpansions = EC;
    r->Stages = SC;
    // The order must follow the codes of classify, with the byte total as the twelfth entry.
    int32_t* words[12] = {&r->LdSt0,  &r->LdSt1,     &r->LdSt2,    &r->LdSt3,      &r->AddSubCount, &r->MulCount,
                          &r->MulAddCount, &r->DivSqrtCount, &r->MiscFopCount, &r->BranchCount, &r->OtherCount, &r->BytesMoved};
    for (int32_t i = 0; i < 12; ++i) *words[i] = census[i];
}

void Swpl_SetBlockRole(BBlock* b, int32_t role, int32_t pitch)
{
    if (!b->Ext) return;
    // The record is made on first use and zeroed, so fields not set here start at 0. A block
    // without Ext gets no role.
    if (!b->Ext->Ext_Vectorize)
        b->Ext->Ext_Vectorize = static_cast<VectorizeRecord*>(AllocSectionMemZero(CflowFuncMemSection, sizeof(VectorizeRecord)));
    VectorizeRecord* r = b->Ext->Ext_Vectorize;
    r->Role = role;
    r->Pipelined = 1;
    r->Applied = 1;
    // A pitch of zero or less is stored as 0 and switches the slide mode off.
    r->Pitch = pitch > 0 ? pitch : 0;
    r->SlideMode = pitch > 0 ? 1 : 0;
}

int32_t Swpl_BuildPipelinedBlocks(Loop* loop, VarRenameTable* T, VirtualPrefetchTable* prefetches, Schedule* P, Schedule* K, Schedule* E,
                                  int32_t SC, int32_t EC, int32_t R, int32_t II, int32_t pitch, int32_t preloadLatency,
                                  LoadRemovalInfoSet* loadRemoval)
{
    (void)prefetches; /* the virtual prefetch table brings no statements of its own ahead of the loop */
    const bool known = CflowIsLoopLengthConstant(loop);
    const int32_t N = known ? loop->PredictedLoopLength : -1;
    SwplKernelCount counts;
    // Up to the check of the predecessors nothing is changed, so each return of 0 leaves the loop
    // as it was. New refusals belong in this part too.
    if (!Swpl_KernelCountOf(N, SC, EC, &counts)) return 0;
    const int32_t M = counts.minLoopCount;
    /* an unknown trip count is read from the loop-length variable: without
     * one the loop cannot be counted and keeps its code */
    if (!known && !loop->LoopLengthObject) return 0;
    BBlock* pre = loop->LoopPreheader;
    BBlock* body = loop->BBlockList->block;
    BBlock* post = Swpl_PostExitBlock(loop);
    // The two predecessors are the preheader and the body itself; another way into the loop would
    // be lost when the body is deleted.
    if (!pre || !post || BBlock_NumPred(body) != 2) return 0;
    int32_t preKind = EDGE_UNCOND;
    float preProbability = 1.0f;
    // The kind and probability of the edge into the loop are saved now, because the edge is
    // deleted further down.
    for (BBlockEdge* e = pre->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == body) {
            preKind = e->Kind;
            preProbability = e->BranchProb;
        }
    Swpl_SetPreheaderEdge(preKind, preProbability);

    BBlock* A = BBlock_New();
    BBlock* B = BBlock_New();
    BBlock* C = BBlock_New();
    Swpl_RecordBlock(&Swpl_LoopRecord.P, A->Number);
    Swpl_RecordBlock(&Swpl_LoopRecord.K, B->Number);
    Swpl_RecordBlock(&Swpl_LoopRecord.E, C->Number);
    ILNode* t;
    if (!known) {
        ILNode* u = Make_Ref_Node_Of_Object(static_cast<Object*>(loop->LoopLengthObject), REF_USE);
        // The counter is modelled on the loop-length variable, as it will be computed from it; a
        // constant count is held in a plain integer temporary.
        t = SwplLil_NewTempLike(u);
        IL_FreeTree(u);
    } else {
        t = SwplLil_NewIntTemp();
    }
    if (opt_lopt_dump_modulo_to_bb) {
        std::fprintf(Swpl_Dump(), "MS->BB: Loop_Len = ");
        if (N > 0) std::fprintf(Swpl_Dump(), "%d", N);
        else std::fprintf(Swpl_Dump(), "UNKNOWN");
        std::fprintf(Swpl_Dump(), "/Min Loop_Len = %d\n", M);
    }
    BBlock_DeleteEdge(pre, body);
    BBlock_DeleteEdge(body, body);
    // One kernel pass covers EC iterations at II cycles each: with EC = 2 and II = 5 the prefetch
    // record is given 10.
    if (opt_lopt_prefetch) SwplPrefetchInfo_Record(loop, B, EC * II);

    ILNode* kernelCount = nullptr;
    ILNode* remainder = nullptr;
    if (!known) {
        ILNode* n = nullptr;
        kernelCount = Swpl_BuildTripCountTest(pre, body, A, post, loop, SC, EC, &remainder, &n);
    } else {
        // A known remainder goes either here or to Swpl_AppendRemainderAfter. Passing 0 when it is
        // placed after the loop keeps those iterations from running twice.
        Swpl_ConnectKnownRemainder(pre, body, A, opt_lopt_modulo_schedule_place_remainder_loops_before ? counts.remainder : 0);
    }
    // The initial copies and the counter come before the scheduled prologue statements in A, which
    // may already read the renamed copies.
    Swpl_EmitInitCopies(T, A);
    Swpl_InitKernelCount(t, loop, SC, EC, body, A, kernelCount);
    Swpl_SetBlockRole(A, SWPL_ROLE_PROLOGUE, pitch);
    Swpl_SetBlockRole(B, SWPL_ROLE_KERNEL, pitch);
    Swpl_SetBlockRole(C, SWPL_ROLE_EPILOGUE, pitch);

    Schedule_EmitGroups(P, A, II, SC - 1, nullptr);
    connect(A, B, EDGE_UNCOND, 1.0f);
    Schedule_EmitGroups(K, B, II, EC, nullptr);
    // Added after the scheduled statements so that the branch ends the kernel, matching the taken
    // edge back to B and the other edge to C.
    Swpl_EmitKernelControl(body, B, T, EC, t, known, kernelCount != nullptr);
    connect(B, B, EDGE_TAKEN, 0.9f);
    connect(B, C, EDGE_NOT_TAKEN, 0.1f);
    Schedule_EmitGroups(E, C, II, SC - 2, nullptr);
    // Written behind the drained stages, so the copies see the values of the last iterations.
    Swpl_EmitLiveOutCopies(T, SC, EC, R, C, !known);
    if (!opt_lopt_modulo_schedule_place_remainder_loops_before)
        Swpl_AppendRemainderAfter(C, body, post, remainder, EC, known ? counts.remainder : 0);
    else
        connect(C, post, EDGE_UNCOND, 1.0f);

    int32_t census[12];
    // The old body is counted before its statements are deleted below. It had to last until here
    // because the remainder code is made from it.
    Swpl_CountBodyStatements(body, census);
    BBlock_DeleteEdge(body, post);
    while (ILNode* s = BBlock_GetEndStmt(body, 0)) BBlock_DeleteStmt(IL_GetStmtHead(s), 0);
    BBlock_Delete(body);

    if (opt_lopt_modulo_schedule_assign_pvp_reg && pitch > 0) {
        // A and C are partitioned before the load-removal offsets are normalized over all three
        // blocks, and the kernel is partitioned after that. The statistics reset keeps the counts
        // of A and C apart from those of B.
        PVPAlloc_PartitionBlock(A);
        PVPAlloc_PartitionBlock(C);
        if (opt_lopt_modulo_schedule_dump_pvp_statistics) PVPAlloc_ResetPartitionStatistics();
        if (loadRemoval) LoadRemoval_NormalizeOffsets(A, B, C, loadRemoval);
        PVPAlloc_PartitionBlock(B);
    }
    if (opt_lopt_modulo_schedule_convert_displacement_to_const) {
        Swpl_ConvertDisplacementsToConst(A);
        Swpl_ConvertDisplacementsToConst(C);
        Swpl_ConvertDisplacementsToConst(B);
    }
    if (opt_lopt_modulo_schedule_merge_updates) {
        // Updates are merged in the prologue and epilogue; the kernel is left as scheduled.
        Swpl_MergeUpdates(A);
        Swpl_MergeUpdates(C);
    }
    if (opt_lopt_modulo_schedule_eliminate_slide_instruction) {
        EliminateSlideInstructions(A, pitch, 1);
        EliminateSlideInstructions(C, pitch, 0);
    }
    // Registration waits until the passes above have finished rewriting, so it covers the
    // statements that remain.
    Swpl_RegisterBlock(A);
    Swpl_RegisterBlock(B);
    Swpl_RegisterBlock(C);
    if (SwplPrefetchInfo_Current()) {
        Swpl_RegisterPrefetchBlock(A);
        Swpl_RegisterPrefetchBlock(C);
    }
    IL_FreeTree(t);
    Swpl_MoveLoopPrefetchTable(loop, B);
    // The order is the one Swpl_TransferLoopResult expects: resource bound, recurrence bound, then
    // the larger figure stored as the predicted II.
    const int32_t bounds[3] = {Modulo_Bounds.resourceII, Modulo_Bounds.recurrenceII, Modulo_Bounds.maxII};
    Swpl_TransferLoopResult(loop, B, 1, bounds, preloadLatency, pitch, EC, SC, census);
    /* the next loop of the scope asks what is live around it: the new
     * blocks' references must be known by then */
    Reanalyze_Registered_Objects();
    return 1;
}
