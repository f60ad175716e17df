/*
 * The shapes of a divided loop in which the processors do not each run a
 * range of it: a nest whose innermost iterations are dealt out in turn
 * while every processor walks the whole nest, and a pipeline over a
 * two-deep nest whose outer loop carries a dependence.
 */
#include <cstdlib>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/par_const.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_fold.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_vars.h"
#include "ANALYZE/LOOP/loop_doloop.h"

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_gen";

[[noreturn]] void gen_error(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

ILNode* cst(int64_t v) { return Par_MakeIntConstNode(v, Par_IndexAttrCode()); }
ILNode* copy(const ILNode* n) { return n ? IL_CopyTree(n) : nullptr; }
ILNode* bin(int32_t kind, ILNode* a, ILNode* b) { return Par_NewTypedBinaryNode(kind, a, b); }
void put_end(BBlock* b, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, b, 0); }
void put_start(BBlock* b, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, b, 1); }
ILNode* full_barrier() { return Par_NewBarrierNode(0, true, true); }

/* An assignment: STR_ASSIGN for a structure or string target, else ASSIGN. */
ILNode* assign(ILNode* target, ILNode* value)
{
    const int32_t code = Attr_CodeOfType(IL_GetNodeType(target));
    const int32_t kind = (code == ATTR_STRING || code == ATTR_STRUCTURE) ? IL_STR_ASSIGN : IL_ASSIGN;
    return Par_NewTypedBinaryNode(kind, target, Par_FoldExp(value));
}

void free_tree(ILNode* n)
{
    if (n)
        IL_FreeTree(n);
}

/* The DO loop of the bounds around (bf, bl), from fresh copies of them;
 * the test block takes the source loop's record when there is one. */
void wrap(const Par_LoopBounds& m, BBlock* bf, BBlock* bl, BBlock** first, BBlock** last)
{
    Par_MakeDoLoop(copy(m.index), copy(m.lower), copy(m.upper), copy(m.step), m.code, bf, bl, first, last);
    if (m.source)
        Par_RegisterCopiedLoop(m.source, (*first)->HeadSuccList->BBlock_);
}

void free_bounds(Par_LoopBounds& m)
{
    free_tree(m.index);
    free_tree(m.lower);
    free_tree(m.upper);
    free_tree(m.step);
    m = Par_LoopBounds{};
}

/* How an inner loop M of the parallel loop L is named in the copied body:
 * the executing processor's copy of its control variable in L's table. */
ILNode* control_ref(const Loop* l, const Loop* m)
{
    const ParVarInfo* v = Par_FindVarInfo(Hopt_GetLoopControlVar(m), l);
    if (!v)
        gen_error(__LINE__, "変数情報テーブルが無い");
    return Par_PrivateRef(v, nullptr);
}

Par_LoopBounds bounds_of(const Loop* l, const Loop* m, Loop* source)
{
    return {m == l ? Par_LoopIndexRef(l) : control_ref(l, m), Par_LoopLowerExp(m), Par_LoopUpperExp(m),
            Par_LoopStepExp(m), Par_LoopCompareCode(m), source};
}

/* The barrier loop for T from `from` while T `code` `to`, step 1. */
void barrier_loop(ILNode* from, ILNode* to, int32_t code, BBlock** out_first, BBlock** out_last)
{
    BBlock* body = BBlock_New();
    put_end(body, full_barrier());
    Par_MakeDoLoop(Par_NewIndexTemp(), from, to, cst(1), code, body, body, out_first, out_last);
}

} // namespace

/* --- a nest dealt out in turn ------------------------------------------------ */

void Par_GenCyclicNestLoopOf(Par_LoopBounds* loops, int32_t count, bool final_proc, BBlock* bf, BBlock* bl,
                             BBlock** out_first, BBlock** out_last)
{
    if (count < 1)
        gen_error(__LINE__, "内側並列ループがない");
    /* C counts the innermost iterations that every processor walks; the
     * body runs on the processor whose number the count gives */
    ILNode* c = Par_NewIndexTemp();
    BBlock* g = BBlock_New();
    ILNode* test = Par_NewUnaryNode(
        IL_IF, Par_NewCompNode(Par_ProcNoRef(), Par_FoldExp(bin(IL_MOD, copy(c), Par_NumProcsExp())), 3));
    IL_SetWord32(test, IL_WORD_ATTRIBUTE, 2);
    put_end(g, test);
    BBlock* a = BBlock_New();
    put_end(a, assign(copy(c), bin(IL_ADD, copy(c), cst(1))));
    BBlock_Connect(g, bf, EDGE_TAKEN);
    BBlock_Connect(g, a, EDGE_NOT_TAKEN);
    BBlock_Connect(bl, a, EDGE_UNCOND);
    BBlock* first = g;
    BBlock* last = a;
    for (int32_t i = 0; i < count; ++i) {
        BBlock *f = nullptr, *x = nullptr;
        wrap(loops[i], first, last, &f, &x);
        free_bounds(loops[i]);
        first = f;
        last = x;
    }
    if (final_proc) {
        /* the last innermost iteration had count C - 1 */
        Par_Division.final_proc_temp = Par_NewIndexTemp();
        put_end(last, assign(copy(Par_Division.final_proc_temp), bin(IL_MOD, bin(IL_SUB, copy(c), cst(1)),
                                                                       Par_NumProcsExp())));
    }
    put_start(first, assign(copy(c), cst(0)));
    IL_FreeTree(c);
    *out_first = first;
    *out_last = last;
}

void Par_GenCyclicNestLoop(Loop* l, BBlock** out_first, BBlock** out_last)
{
    Loop* n = Par_InnermostParallelChild(l);
    if (!n)
        gen_error(__LINE__, "内側並列ループがない");
    Par_PushLoop(l);
    BBlock *bf = nullptr, *bl = nullptr;
    Par_CopyLoopBody(n, &bf, &bl);
    /* every loop from the innermost parallel one out, then L over its
     * full range */
    std::vector<Par_LoopBounds> loops;
    for (Loop* m = n; m && m != l; m = m->ParentLoop)
        loops.push_back(bounds_of(l, m, m));
    loops.push_back(bounds_of(l, l, l));
    Par_GenCyclicNestLoopOf(loops.data(), (int32_t)loops.size(), Par_NeedsFinalProc(l), bf, bl, out_first,
                            out_last);
    Par_PopLoop();
}

/* --- the pipeline ------------------------------------------------------------ */

void Par_GenPipelineSkew(BBlock** out_first, BBlock** out_last)
{
    barrier_loop(cst(0), Par_ProcNoRef(), 1, out_first, out_last);
}

void Par_GenPipelineDrain(BBlock** out_first, BBlock** out_last)
{
    barrier_loop(Par_ProcNoRef(), Par_LastProcExp(), 5, out_first, out_last);
}

void Par_GenPipelineLoopOf(Par_PipelineShape* p, BBlock* bf, BBlock* bl, BBlock** out_first, BBlock** out_last)
{
    const int64_t s = p->inner_step;
    const int64_t b = p->block_size;
    /* without a step or a block the stages would not advance */
    if (s == 0 || b < 1 || p->distance < 0)
        gen_error(__LINE__, "パイプラインの段の幅が不正");
    const int64_t skew = std::llabs(s * p->distance);
    BBlock *sf = nullptr, *sl = nullptr;
    Par_GenPipelineSkew(&sf, &sl);

    /* the inner loop's share in a stage: the block from the stage index,
     * moved back by the skew for each outer iteration */
    const Par_LoopBounds& in = p->inner;
    ILNode *h = nullptr, *lo = nullptr;
    if (skew == 0) {
        h = copy(p->stage);
        lo = copy(p->stage);
    } else {
        h = bin(IL_SUB, copy(p->stage), bin(IL_MUL, copy(p->outer.index), cst(skew)));
        lo = bin(s >= 0 ? IL_MAX : IL_MIN, copy(h), copy(in.lower));
    }
    ILNode* hi = bin(s >= 0 ? IL_MIN : IL_MAX, bin(IL_ADD, h, cst((b - 1) * s)), copy(in.upper));
    BBlock *nf = nullptr, *nx = nullptr;
    Par_MakeDoLoop(copy(in.index), lo, hi, copy(in.step), in.code, bf, bl, &nf, &nx);

    /* this processor's share of the outer loop, then the stage's barrier */
    BBlock *mf = nullptr, *mx = nullptr;
    Par_MakeDoLoop(copy(p->outer.index), copy(p->share_lower), copy(p->share_upper), copy(p->share_step),
                   p->outer.code, nf, nx, &mf, &mx);
    if (p->outer.source)
        Par_RegisterCopiedLoop(p->outer.source, mf->HeadSuccList->BBlock_);
    put_end(mx, full_barrier());

    /* the stages: over the inner range, widened by the skew of the outer
     * loop's first and last iterations */
    ILNode* zl = copy(in.lower);
    ILNode* zh = copy(in.upper);
    if (skew != 0) {
        zl = bin(IL_ADD, zl, bin(IL_MUL, copy(p->outer.lower), cst(skew)));
        zh = bin(IL_ADD, zh, bin(IL_MUL, copy(p->outer.upper), cst(skew)));
    }
    BBlock *zf = nullptr, *zx = nullptr;
    Par_MakeDoLoop(copy(p->stage), zl, zh, cst(s * b), in.code, mf, mx, &zf, &zx);

    BBlock *df = nullptr, *dl = nullptr;
    Par_GenPipelineDrain(&df, &dl);
    BBlock_Connect(sl, zf, EDGE_UNCOND);
    BBlock_Connect(zx, df, EDGE_UNCOND);

    free_bounds(p->outer);
    free_bounds(p->inner);
    free_tree(p->share_lower);
    free_tree(p->share_upper);
    free_tree(p->share_step);
    free_tree(p->stage);
    p->share_lower = p->share_upper = p->share_step = p->stage = nullptr;
    *out_first = sf;
    *out_last = dl;
}

void Par_GenPipelineLoop(Loop* l, BBlock** out_first, BBlock** out_last)
{
    Loop* n = l->FirstChildLoop;
    if (!n)
        gen_error(__LINE__, "パイプラインの内側ループがない");
    const IntraParLoopInfo* r = Par_LoopInfo(l);
    Par_PushLoop(l);
    BBlock *bf = nullptr, *bl = nullptr;
    Par_CopyLoopBody(n, &bf, &bl);
    Par_PipelineShape p{};
    p.outer = bounds_of(l, l, l);
    p.share_lower = Par_SavedLowerExp();
    p.share_upper = Par_SavedUpperExp();
    p.share_step = Par_SavedStepExp();
    /* the rebuilt inner loop stands for no loop of the source: its bounds
     * are the stage's */
    p.inner = bounds_of(l, n, nullptr);
    p.stage = Par_NewTempNode(Par_ControlVarType(l));
    p.inner_step = Par_LoopConstStep(n);
    p.distance = r->pipeline_distance;
    p.block_size = r->pipeline_block_size;
    Par_GenPipelineLoopOf(&p, bf, bl, out_first, out_last);
    Par_PopLoop();
}

const char* Par_PipelineRefusal(const Loop* l)
{
    const Loop* n = l->FirstChildLoop;
    if (!n || !Hopt_GetLoopControlVar(n) || !Hopt_GetLoopUpdateStmt(n) || !Hopt_GetLoopTestStmt(n))
        return "a pipeline without its inner DO loop";
    const IntraParLoopInfo* r = Par_LoopInfo(l);
    if (Par_LoopConstStep(n) == 0 || r->pipeline_block_size < 1 || r->pipeline_distance < 0)
        return "a pipeline whose stages do not advance";
    const ParVarInfo* index = Par_FindVarInfo(Hopt_GetLoopControlVar(n), l);
    if (!index || index->var_type != PRIVATE || (index->flags & ParVarInfo::need_final_value))
        return "an inner index of a pipeline read after it";
    /* each processor runs its iterations stage by stage, not in the
     * serial order: what depends on that order stays serial */
    for (const ParVarInfo* v = r->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (v->var_type == INDUCTION)
            return "an induction in a pipeline";
        if (v->var_type == REDUCTION_MAX_MIN_LOC || v->location_link)
            return "a reduction with a location in a pipeline";
        if (v->flags & ParVarInfo::need_conditional_final_value)
            return "a conditional final value in a pipeline";
        if (v->var_type == PRIVATE && o && o->Kind == OBJ_ARRAY)
            return "a private array in a pipeline";
    }
    return nullptr;
}
