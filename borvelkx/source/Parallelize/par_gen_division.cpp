/*
 * Parallel-function generation, the loop division: a parallel loop's bounds,
 * step and count as expressions, the loop shapes (block, cyclic, coalesced)
 * and the division of the iteration range among the processors, the tests
 * of the processor number, and the slot areas (COMRT, COMRE) through which
 * the processors and the serial function exchange values.
 */
#include "Parallelize/par_gen_local.h"

using namespace par_gen;

/* --- loop expressions ------------------------------------------------------- */

int32_t Par_LoopTestCode(const Loop* l)
{
    ILNode *a = nullptr, *b = nullptr;
    int32_t code = 0;
    if (!Hopt_DecomposeIfCondition(Hopt_GetLoopTestStmt(l), &a, &b, &code))
        gen_error(__LINE__, "ループ終了判定文がおかしい");
    /* the test reads "v code limit" when the control variable is its first side */
    if (!(Dflow_IsRefNode(a) && RP_Object(a) == Hopt_GetLoopControlVar(l))) {
        // Exchanging the sides mirrors the comparison: 0 (greater) and 1 (less) change places, as
        // do 4 (at or above) and 5 (at or below), while 2 and 3 read the same both ways. A test
        // written "n > i" arrives as 0 and leaves as 1, that is "i < n". A code outside 0 to 5
        // passes through unchanged.
        static const int32_t swapped[] = {1, 0, 2, 3, 5, 4};
        code = (code >= 0 && code <= 5) ? swapped[code] : code;
    }
    return code;
}

// Each call translates the initial value anew, so the caller owns the tree and may build it into a
// larger expression or statement.
ILNode* Par_LoopLowerExp(const Loop* l)
{
    ILNode* init = Hopt_GetLoopInitialValue(l);
    if (!init)
        gen_error(__LINE__, "ループ下限値式が無い");
    return Par_TranslateExp(init);
}

// The bound comes back inclusive: a strict test is tightened by one, so "i < 10" gives 9 and "i >
// 0" gives 1. Pair it with Par_LoopCompareCode, which makes the code inclusive to match; with the
// strict code the loop could lose its last value.
ILNode* Par_LoopUpperExp(const Loop* l)
{
    ILNode* limit = Hopt_GetLoopLimitExp(l);
    if (!limit)
        gen_error(__LINE__, "ループ上限値式が無い");
    ILNode* t = Par_TranslateExp(limit);
    // The code decides both the tightening and the direction of the clamp below. A bottom-tested
    // loop that starts at 5 and goes on while i < 3 gets the limit 2, and the MAX with its lower
    // bound raises that to 5, which leaves exactly one iteration.
    const int32_t code = Par_LoopTestCode(l);
    switch (code) {
    case 0: t = bin(IL_ADD, t, cst(1)); break;
    case 1: t = bin(IL_SUB, t, cst(1)); break;
    default: break;
    }
    /* tested at its bottom, the loop runs its first value whatever its limit */
    if (!Hopt_IsPretestDoLoop(l))
        t = bin(code == 1 || code == 5 ? IL_MAX : IL_MIN, t, Par_LoopLowerExp(l));
    return t;
}

// The result is always an amount to add, since Par_MakeDoLoop updates its variable with an
// addition. An update that subtracts 2 therefore yields minus 2.
ILNode* Par_LoopStepExp(const Loop* l)
{
    ILNode* update = Hopt_GetLoopUpdateStmt(l);
    if (!update)
        gen_error(__LINE__, "ループ制御変数更新文が無い");
    int32_t subtracts = 0;
    ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
    if (!step)
        gen_error(__LINE__, "ループ制御変数更新文が無い");
    ILNode* t = Par_TranslateExp(step);
    return subtracts ? Par_NewTypedUnaryNode(IL_MINUS, t) : t;
}

// Companion of Par_LoopUpperExp: as that bound is inclusive, 0 becomes 4 and 1 becomes 5. Codes 2
// and 3 give no direction to run in and are refused as an error.
int32_t Par_LoopCompareCode(const Loop* l)
{
    const int32_t code = Par_LoopTestCode(l);
    if (code == 0 || code == 4)
        return 4;
    if (code == 1 || code == 5)
        return 5;
    gen_error(__LINE__, "ループ終了条件がおかしい");
}

// Only codes 1 and 5 count as increasing. Callers pick MIN for an increasing loop and MAX
// otherwise when they clamp a share to the loop's upper bound.
bool Par_IsIncreasingLoop(const Loop* l)
{
    const int32_t code = Par_LoopTestCode(l);
    return code == 1 || code == 5;
}

ILNode* Par_LoopCountExp(const Loop* l)
{
    /* tested at its bottom, the loop runs at least once */
    const bool bottom = !Hopt_IsPretestDoLoop(l);
    ILNode* raw = Hopt_MakeLoopCountExp(l, IL_CopyTree(Hopt_GetLoopInitialValue(l)), bottom ? 0 : 1, 0);
    if (!raw)
        gen_error(__LINE__, "ループ回数式が作れない");
    // The translation stands on its own, so the raw tree is freed here once it has been read.
    ILNode* t = Par_TranslateExp(raw);
    IL_FreeTree(raw);
    return bottom ? bin(IL_MAX, t, cst(1)) : t;
}

// True only when the total is known at compile time and n divides it without remainder. The answer
// lets callers leave out the clamp to the upper bound, so an unknown count must give false. The
// test for n == 0 also keeps the modulo below from dividing by zero.
bool Par_IsCountDivisible(const Loop* l, int64_t n)
{
    if (n == 0 || !Hopt_IsLoopLengthConst(l))
        return false;
    // For a coalesced nest of 6 by 4 iterations the total is 24, which 8 processors divide evenly
    // although 8 divides neither count by itself.
    int64_t total = Hopt_GetConstLoopLength(l);
    /* a coalesced nest divides the product of its loops' counts */
    if (info(l)->division_type == PAR_DIVISION_COALESCED)
        for (const Loop* c = l->FirstChildLoop; c; c = c->FirstChildLoop)
            if (is_parallel(c)) {
                if (!Hopt_IsLoopLengthConst(c))
                    return false;
                total *= Hopt_GetConstLoopLength(c);
            }
    return total % n == 0;
}

/* The trip count of the loop times those of the coalesced loops of its
 * first-child chain. */
ILNode* Par_NestCountExp(const Loop* l)
{
    ILNode* product = Par_LoopCountExp(l);
    for (const Loop* c = l->FirstChildLoop; c; c = c->FirstChildLoop)
        if (is_parallel(c))
            product = bin(IL_MUL, product, Par_LoopCountExp(c));
    return fold(product);
}

namespace par_gen {

/* The deepest coalesced loop below the loop. */
Loop* innermost_coalesced(const Loop* l)
{
    // Each parallel loop met on the way down replaces the one before, so the last one wins. The
    // result is null when no loop below is parallel.
    Loop* n = nullptr;
    for (Loop* c = l->FirstChildLoop; c; c = c->FirstChildLoop)
        if (is_parallel(c))
            n = c;
    return n;
}

} // namespace par_gen

TypePair Par_ControlVarType(const Loop* l) { return object_type(Hopt_GetLoopControlVar(l)); }

/* The constant step of a DO loop; 0 when it has none. */
int64_t Par_LoopConstStep(const Loop* l)
{
    int64_t step = 0;
    return Hopt_GetLoopConstStep(l, &step) ? step : 0;
}

// One variable that needs its final value is enough. The division then also computes which
// processor runs the last iteration, for Par_FinalProcTest to compare with.
bool Par_NeedsFinalProc(const Loop* l)
{
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next)
        if (v->flags & ParVarInfo::need_final_value)
            return true;
    return false;
}

/* --- loop shapes ------------------------------------------------------------- */

void Par_MakeDoLoop(ILNode* v, ILNode* init, ILNode* limit, ILNode* step, int32_t code, BBlock* bf, BBlock* bl,
                    BBlock** out_first, BBlock** out_last)
{
    // Four blocks make the loop: i sets the variable, t tests it, u steps it and x is the exit.
    // The test stands at the top, so a share whose lower bound lies past its upper runs no
    // iteration. Callers rely on the single successor of i being t when they register the copied
    // loop.
    BBlock* i = BBlock_New();
    BBlock* t = BBlock_New();
    BBlock* u = BBlock_New();
    BBlock* x = BBlock_New();
    /* The loop's own bounds, as the caller gave them, before the statements
     * take and fold them: a divided loop runs over this processor's share,
     * not over its source loop's range.  No trip count goes with them: a
     * share may be empty, and a count read as a constant would promise an
     * iteration that the share need not have. */
    auto* d = static_cast<DoLoop*>(AllocSectionMemZero(BBlockMemSection, (int32_t)sizeof(DoLoop)));
    // The record keeps v itself, while the statements below get copies. A caller that needs the
    // variable again after this call must take its own copy beforehand. The init, limit and step
    // trees go into the statements and are used up.
    d->Exprs[0] = v;
    d->Exprs[1] = init ? IL_CopyTree(init) : nullptr;
    d->Exprs[2] = limit ? IL_CopyTree(limit) : nullptr;
    d->Exprs[3] = step ? IL_CopyTree(step) : nullptr;
    if (init)
        put_end(i, fold(assign(IL_CopyTree(v), init)));
    if (limit)
        put_end(t, fold(if_stmt(comp(IL_CopyTree(v), limit, code))));
    if (step)
        put_end(u, fold(assign(IL_CopyTree(v), bin(IL_ADD, IL_CopyTree(v), step))));
    t->DoLoop = d;
    BBlock_Connect(i, t, EDGE_UNCOND);
    // With no body the test leads straight to the update. When bl is null, no edge is made from a
    // body to the update.
    BBlock_Connect(t, bf ? bf : u, EDGE_TAKEN);
    BBlock_Connect(t, x, EDGE_NOT_TAKEN);
    if (bl)
        BBlock_Connect(bl, u, EDGE_UNCOND);
    BBlock_Connect(u, t, EDGE_UNCOND);
    *out_first = i;
    *out_last = x;
}

// Par_GenDivision must have run first: the bounds and step are this processor's share as saved in
// Par_Division. The loop is pushed before its body is copied and popped once the blocks are
// linked.
void Par_GenBlockLoop(Loop* l, BBlock** out_first, BBlock** out_last)
{
    BBlock *bf = nullptr, *bl = nullptr;
    Par_PushLoop(l);
    Par_CopyLoopBody(l, &bf, &bl);
    Par_MakeDoLoop(Par_LoopIndexRef(l), Par_SavedLowerExp(), Par_SavedUpperExp(), Par_SavedStepExp(),
                   Par_LoopCompareCode(l), bf, bl, out_first, out_last);
    Par_PopLoop();
}

void Par_GenCyclicLoop(Loop* l, BBlock** out_first, BBlock** out_last)
{
    int64_t b = 0;
    // With blocks of one iteration the stride alone steps from one own iteration to the next, so a
    // single loop is enough.
    if (const_value(Par_Division.chunk, &b) && b == 1) {
        Par_GenBlockLoop(l, out_first, out_last);
        return;
    }
    // Otherwise two loops are nested: k strides from block to block, and the loop's index runs
    // through one block from k. With iterations 0 to 19, 4 processors and blocks of 3, processor 1
    // starts at 3 with stride 12 and runs 3 to 5, then 15 to 17.
    BBlock *bf = nullptr, *bl = nullptr;
    Par_PushLoop(l);
    Par_CopyLoopBody(l, &bf, &bl);
    ILNode* k = Par_NewTempNode(Par_ControlVarType(l));
    ILNode* s = Par_LoopStepExp(l);
    ILNode* end = bin(IL_ADD, IL_CopyTree(k), bin(IL_MUL, bin(IL_SUB, Par_SavedChunkExp(), cst(1)), copy(s)));
    // The final block may be short: in the same example processor 2 reaches 18 and its block would
    // end at 20, so the end is clamped to 19. The clamp is left out only when the constant count
    // is a multiple of the constant block size, since each block is then full.
    if (!(const_value(Par_Division.chunk, &b) && Par_IsCountDivisible(l, b)))
        end = bin(Par_IsIncreasingLoop(l) ? IL_MIN : IL_MAX, end, Par_LoopUpperExp(l));
    BBlock *inf = nullptr, *inl = nullptr;
    Par_MakeDoLoop(Par_LoopIndexRef(l), IL_CopyTree(k), end, s, Par_LoopCompareCode(l), bf, bl, &inf, &inl);
    /* the loop over one block runs L's iterations; the stride loop around
     * it stands for no loop of the source */
    Par_RegisterCopiedLoop(l, inf->HeadSuccList->BBlock_);
    // The outer loop takes k itself, which is why the inner bounds above were built from copies.
    // Its limit is the whole loop's upper bound, as Par_GenCyclicDivisionOf saved it.
    Par_MakeDoLoop(k, Par_SavedLowerExp(), Par_SavedUpperExp(), Par_SavedStepExp(),
                   Par_LoopCompareCode(l), inf, inl, out_first, out_last);
    Par_PopLoop();
}

void Par_GenCoalescedLoop(Loop* l, BBlock** out_first, BBlock** out_last)
{
    Loop* n = innermost_coalesced(l);
    if (!n)
        gen_error(__LINE__, "内側並列ループがない");
    /* an inner loop's index is the private copy of its control variable
     * in the coalesced loop, as the copied body names it */
    auto index_of = [&](const Loop* m) {
        const ParVarInfo* v = Par_FindVarInfo(Hopt_GetLoopControlVar(m), l);
        if (!v)
            gen_error(__LINE__, "変数情報テーブルが無い");
        return Par_PrivateRef(v, nullptr);
    };
    // Only the innermost coalesced loop's body is copied; the loops around it are rebuilt here
    // from the inside out.
    BBlock *bf = nullptr, *bl = nullptr;
    Par_PushLoop(l);
    Par_CopyLoopBody(n, &bf, &bl);
    Chain c;
    c.append(bf, bl);
    /* the loops between that are not coalesced run whole */
    for (Loop* m = n->ParentLoop; m && m != l; m = m->ParentLoop) {
        if (is_parallel(m))
            continue;
        BBlock *f = nullptr, *x = nullptr;
        Par_MakeDoLoop(index_of(m), Par_LoopLowerExp(m), Par_LoopUpperExp(m), Par_LoopStepExp(m),
                       Par_LoopCompareCode(m), c.first, c.last, &f, &x);
        Par_RegisterCopiedLoop(m, f->HeadSuccList->BBlock_);
        c.first = f;
        c.last = x;
    }
    /* the normalized index I gives each coalesced loop its index: the
     * quotient by the count of the loops inside it, the rest going on */
    const TypePair type = Par_ControlVarType(l);
    // Take counts of 2, 3 and 4 and an index of 17. Dividing by 12 gives 1 for the outer loop and
    // leaves 5; dividing that by 4 gives 1 for the middle loop and leaves 1 for the innermost.
    // Each result is added to its loop's lower bound without a step factor, so the scheme holds
    // for coalesced loops that step by 1.
    ILNode* index = Par_NewTempNode(type);
    ILNode* q = Par_NewTempNode(type);
    ILNode* r = Par_NewTempNode(type);
    BBlock* p = BBlock_New();
    // Gives the remainder of a division whose quotient is already in r, so the statement that sets
    // r must come before the one using this result. A constant power of two uses MOD; otherwise r
    // times d is subtracted. The range check comes before the narrowing to int32_t, which would
    // otherwise cut off high bits. Both argument trees are used up.
    auto rest = [&](ILNode* from, ILNode* d) {
        int64_t k = 0;
        if (const_value(d, &k) && k >= INT32_MIN && k <= INT32_MAX && Par_IsPowerOfTwo((int32_t)k))
            return bin(IL_MOD, from, d);
        return bin(IL_SUB, from, bin(IL_MUL, IL_CopyTree(r), d));
    };
    const Loop* first_inner = nullptr;
    for (const Loop* m = l->FirstChildLoop; m && !first_inner; m = m->FirstChildLoop)
        if (is_parallel(m))
            first_inner = m;
    // The divisor is the product of the counts from the first inner parallel loop down, that is,
    // how many normalized iterations make up one step of the outer loop.
    ILNode* d = Par_NestCountExp(first_inner);
    put_end(p, assign(IL_CopyTree(r), bin(IL_DIV, IL_CopyTree(index), IL_CopyTree(d))));
    put_end(p, assign(Par_LoopIndexRef(l), bin(IL_ADD, Par_LoopLowerExp(l), IL_CopyTree(r))));
    put_end(p, assign(IL_CopyTree(q), rest(IL_CopyTree(index), d)));
    for (Loop* m = l->FirstChildLoop; m && m != n; m = m->FirstChildLoop) {
        if (!is_parallel(m))
            continue;
        const Loop* below = nullptr;
        for (const Loop* k = m->FirstChildLoop; k && !below; k = k->FirstChildLoop)
            if (is_parallel(k))
                below = k;
        ILNode* dm = Par_NestCountExp(below);
        put_end(p, assign(IL_CopyTree(r), bin(IL_DIV, IL_CopyTree(q), IL_CopyTree(dm))));
        put_end(p, assign(index_of(m), bin(IL_ADD, Par_LoopLowerExp(m), IL_CopyTree(r))));
        // Here q is both read and replaced, so it may change only after r has taken its quotient.
        put_end(p, assign(IL_CopyTree(q), rest(IL_CopyTree(q), dm)));
    }
    // What remains after the last division is already the innermost loop's offset, so no further
    // quotient is needed.
    put_end(p, assign(index_of(n), bin(IL_ADD, Par_LoopLowerExp(n), IL_CopyTree(q))));
    IL_FreeTree(r);
    IL_FreeTree(q);
    // The indexes are set ahead of the loops between, whose bounds may depend on them.
    c.prepend(p, p);
    // The normalized index counts upwards whichever way the source loops run, hence the fixed code
    // 5, at or below the limit.
    Par_MakeDoLoop(index, Par_SavedLowerExp(), Par_SavedUpperExp(), Par_SavedStepExp(), 5, c.first,
                   c.last, out_first, out_last);
    Par_RegisterCopiedLoop(l, (*out_first)->HeadSuccList->BBlock_);
    Par_PopLoop();
}

// The cast to int64_t selects the 64-bit overload, so this is not a call to itself.
int32_t Par_IsPowerOfTwo(int32_t value)
{
    /* the magnitude of INT32_MIN, 2 to the 31st, is no int32_t */
    return value != INT32_MIN && Par_IsPowerOfTwo((int64_t)value);
}

/* --- range division ------------------------------------------------------------ */

void Par_GenBlockDivisionOf(ILNode* lower, ILNode* upper, ILNode* step, ILNode* count, TypePair type,
                            bool increasing_loop, bool count_divisible_by_procs, bool final_proc, BBlock** out_first,
                            BBlock** out_last)
{
    BBlock* d = BBlock_New();
    ILNode* f = Par_NewTempNode(type);
    ILNode* lt = Par_NewTempNode(type);
    ILNode* c = Par_NewTempNode(type);
    // The chunk is the count divided by the processors, rounded up. With 5 iterations from 0 and 4
    // processors it is 2, and the starts are 0, 2, 4 and 6.
    put_end(d, assign(IL_CopyTree(c), bin(IL_DIV, bin(IL_ADD, copy(count), bin(IL_SUB, Par_NumProcsExp(), cst(1))),
                                          Par_NumProcsExp())));
    put_end(d, assign(IL_CopyTree(f), bin(IL_ADD, lower, bin(IL_MUL, Par_ProcNoRef(),
                                                                bin(IL_MUL, IL_CopyTree(c), copy(step))))));
    ILNode* last = bin(IL_ADD, IL_CopyTree(f), bin(IL_MUL, bin(IL_SUB, IL_CopyTree(c), cst(1)), copy(step)));
    // Rounding up can carry a share past the end: in that example processor 2 would end at 5 and
    // is clamped to 4, while processor 3 gets 6 to 4, an empty share. The clamp can go only when
    // the count divides evenly and there is no total_procs, because divisibility was tested
    // against opt_par_proc_num and not a run-time number.
    if (!(count_divisible_by_procs && !G.total_procs))
        last = bin(increasing_loop ? IL_MIN : IL_MAX, last, upper);
    else
        IL_FreeTree(upper);
    put_end(d, assign(IL_CopyTree(lt), last));
    if (final_proc) {
        // The last iteration need not belong to the highest processor. The count over the chunk,
        // rounded up, less one gives it: 5 iterations in chunks of 2 make 3 shares, so processor 2
        // is the final one.
        Par_Division.final_proc_temp = Par_NewIndexTemp();
        put_end(d, assign(IL_CopyTree(Par_Division.final_proc_temp),
                          bin(IL_SUB, bin(IL_DIV, bin(IL_ADD, copy(count), bin(IL_SUB, IL_CopyTree(c), cst(1))),
                                          IL_CopyTree(c)),
                              cst(1))));
    }
    IL_FreeTree(count);
    Par_SaveDivision(f, lt, step, c);
    *out_first = *out_last = d;
}

void Par_GenWeightedDivisionOf(const int64_t* weights, int32_t weight_count, ILNode* lower, ILNode* upper,
                               ILNode* step, ILNode* count, TypePair type, bool increasing_loop, bool final_proc,
                               BBlock** out_first, BBlock** out_last)
{
    // Both tables below have opt_par_proc_num entries and are indexed by the processor number,
    // which must stay below that.
    const int32_t p = opt_par_proc_num;
    if (p < 1)
        gen_error(__LINE__, "分割指示の値が不正");
    /* one weight and one start per processor, unlisted processors weigh 0 */
    std::vector<int64_t> w((size_t)p, 0), start((size_t)p, 0);
    int64_t total = 0;
    // Weights beyond the processor count are ignored.
    for (int32_t i = 0; i < weight_count && i < p; ++i) {
        if (weights[i] < 0)
            gen_error(__LINE__, "分割指示の値が不正");
        w[(size_t)i] = weights[i];
    }
    for (int32_t i = 0; i < p; ++i) {
        if (i > 0)
            start[(size_t)i] = start[(size_t)i - 1] + w[(size_t)i - 1];
        total += w[(size_t)i];
    }
    // All weights being 0 would leave no processor to run the loop, and the total is a divisor
    // below.
    if (total < 1)
        gen_error(__LINE__, "分割指示の値が不正");
    DictSymbol* wt = Par_MakeConstTable(w.data(), p);
    DictSymbol* st = Par_MakeConstTable(start.data(), p);
    BBlock* d = BBlock_New();
    ILNode* f = Par_NewTempNode(type);
    ILNode* lt = Par_NewTempNode(type);
    ILNode* c = Par_NewTempNode(type);
    // One unit of weight is worth the count over the total, rounded up. Weights 1, 2, 1 give
    // starts 0, 1, 3 and total 4; for 10 iterations c is 3, so the processors run iterations 0 to
    // 2, 3 to 8 and, after clamping, 9 alone.
    put_end(d, assign(IL_CopyTree(c), bin(IL_DIV, bin(IL_ADD, copy(count), cst(total - 1)), cst(total))));
    /* this processor's first iteration is the sum of the chunks before it */
    put_end(d, assign(IL_CopyTree(f),
                      bin(IL_ADD, lower, bin(IL_MUL, bin(IL_MUL, Par_TableElement(st, Par_ProcNoRef()), IL_CopyTree(c)),
                                             copy(step)))));
    // A weight of 0 makes this 0, which puts the end one step before the start and so leaves the
    // share empty.
    ILNode* mine = bin(IL_MUL, IL_CopyTree(c), Par_TableElement(wt, Par_ProcNoRef()));
    put_end(d, assign(IL_CopyTree(lt), bin(increasing_loop ? IL_MIN : IL_MAX,
                                           bin(IL_ADD, IL_CopyTree(f),
                                               bin(IL_MUL, bin(IL_SUB, IL_CopyTree(mine), cst(1)), copy(step))),
                                           upper)));
    Chain range;
    range.append(d, d);
    if (final_proc) {
        /* the last processor whose start lies before the end */
        Par_Division.final_proc_temp = Par_NewIndexTemp();
        // The generated search stops at the first processor whose start is at or past the count,
        // and the one before it is final. With the weights above and 3 iterations c is 1,
        // processor 2 starts at 3 and stops the search, so processor 1 is final. If nothing stops
        // it, k ends at p and the final processor is p - 1, which also holds for p equal to 1.
        ILNode* k = Par_NewIndexTemp();
        BBlock* g = BBlock_New();
        BBlock* brk = BBlock_New();
        BBlock* e = BBlock_New();
        put_end(g, if_stmt(comp(bin(IL_MUL, Par_TableElement(st, IL_CopyTree(k)), IL_CopyTree(c)), copy(count), 4)));
        BBlock_Connect(g, brk, EDGE_TAKEN);
        BBlock_Connect(g, e, EDGE_NOT_TAKEN);
        BBlock *lf = nullptr, *lx = nullptr;
        // Copied now because Par_MakeDoLoop takes k, and the value is needed after the loop.
        ILNode* k_end = IL_CopyTree(k);
        Par_MakeDoLoop(k, cst(1), cst(p - 1), cst(1), 5, g, e, &lf, &lx);
        BBlock_Connect(brk, lx, EDGE_UNCOND);
        put_end(lx, assign(IL_CopyTree(Par_Division.final_proc_temp), bin(IL_SUB, k_end, cst(1))));
        range.append(lf, lx);
    }
    IL_FreeTree(count);
    Par_SaveDivision(f, lt, step, mine);
    *out_first = range.first;
    *out_last = range.last;
}

void Par_GenCyclicDivisionOf(ILNode* lower, ILNode* upper, ILNode* step, ILNode* count, ILNode* block_size,
                             TypePair type, bool final_proc, BBlock** out_first, BBlock** out_last)
{
    int64_t b = 0;
    // A block size known to be 1 leaves out the multiplications by it. A size that is not constant
    // is handled as blocked, even if it turns out to be 1 at run time.
    const bool blocked = !(const_value(block_size, &b) && b == 1);
    BBlock* d = BBlock_New();
    ILNode* f = Par_NewTempNode(type);
    ILNode* stride = blocked ? bin(IL_MUL, bin(IL_MUL, copy(step), Par_NumProcsExp()), copy(block_size))
                             : bin(IL_MUL, copy(step), Par_NumProcsExp());
    ILNode* first = blocked ? bin(IL_MUL, Par_ProcNoRef(), bin(IL_MUL, copy(step), copy(block_size)))
                            : bin(IL_MUL, Par_ProcNoRef(), copy(step));
    put_end(d, assign(IL_CopyTree(f), bin(IL_ADD, lower, first)));
    if (final_proc) {
        Par_Division.final_proc_temp = Par_NewIndexTemp();
        // The last block's number, modulo the processors, names its owner. For 20 iterations in
        // blocks of 3 on 4 processors there are 7 blocks, and 6 modulo 4 is processor 2. Without
        // blocks, the last of 10 iterations is number 9 and belongs to processor 1.
        ILNode* last_iteration =
            blocked ? bin(IL_SUB, bin(IL_DIV, bin(IL_ADD, copy(count), bin(IL_SUB, copy(block_size), cst(1))),
                                      copy(block_size)),
                          cst(1))
                    : bin(IL_SUB, copy(count), cst(1));
        put_end(d, assign(IL_CopyTree(Par_Division.final_proc_temp), bin(IL_MOD, last_iteration, Par_NumProcsExp())));
    }
    IL_FreeTree(count);
    IL_FreeTree(step);
    // The upper bound is saved for the whole loop, not per processor; the stride loop's test and
    // the block's clamp keep each processor within it. The source step lives on only inside the
    // stride, so Par_GenCyclicLoop asks for it again.
    Par_SaveDivision(f, upper, fold(stride), block_size);
    *out_first = *out_last = d;
}

void Par_SaveDivision(ILNode* lower, ILNode* upper, ILNode* step, ILNode* chunk)
{
    // The state takes over the four trees. The final processor's temporary is not touched here;
    // the division functions set it themselves.
    Par_Division.lower = lower;
    Par_Division.upper = upper;
    Par_Division.step = step;
    Par_Division.chunk = chunk;
}

// These accessors hand out copies, so a shape can use a bound several times and the saved tree
// stays whole.
ILNode* Par_SavedLowerExp(void) { return copy(Par_Division.lower); }
ILNode* Par_SavedUpperExp(void) { return copy(Par_Division.upper); }
ILNode* Par_SavedStepExp(void) { return copy(Par_Division.step); }
ILNode* Par_SavedChunkExp(void) { return copy(Par_Division.chunk); }

ILNode* Par_DivisionCountExp(const Loop* l)
{
    return info(l)->division_type == PAR_DIVISION_COALESCED ? Par_NestCountExp(l) : Par_LoopCountExp(l);
}

// A block size given in the loop's directive takes precedence over the option's value.
ILNode* Par_CyclicBlockSize(const Loop* l)
{
    const ParallelDirective* directive = l->ParallelDirective_;
    return directive && directive->CyclicExpression ? Par_TranslateExp(directive->CyclicExpression)
                                                    : cst(opt_par_cyclic_block_size);
}

void Par_GenBlockDivision(Loop* l, BBlock** out_first, BBlock** out_last)
{
    /* a coalesced nest: its normalized index from 0 to the product of the
     * counts less one */
    if (info(l)->division_type == PAR_DIVISION_COALESCED) {
        // The count is passed on as well as copied into the upper bound, and the callee frees it.
        ILNode* count = Par_DivisionCountExp(l);
        Par_GenBlockDivisionOf(cst(0), bin(IL_SUB, IL_CopyTree(count), cst(1)), cst(1), count, Par_ControlVarType(l),
                               true, Par_IsCountDivisible(l, opt_par_proc_num), Par_NeedsFinalProc(l), out_first,
                               out_last);
        return;
    }
    Par_GenBlockDivisionOf(Par_LoopLowerExp(l), Par_LoopUpperExp(l), Par_LoopStepExp(l), Par_DivisionCountExp(l),
                           Par_ControlVarType(l), Par_IsIncreasingLoop(l), Par_IsCountDivisible(l, opt_par_proc_num),
                           Par_NeedsFinalProc(l), out_first, out_last);
}

void Par_GenWeightedDivision(Loop* l, BBlock** out_first, BBlock** out_last)
{
    std::vector<int64_t> w;
    for (const ILNode* e : IL_Elements(l->ParallelDirective_->LoopdivList)) {
        int64_t v = 0;
        // An element is either the weight itself or a node that holds the weight as its operand 1.
        const ILNode* value = IL_Kind(e) == IL_CONST ? e : IL_Op(e, 1);
        if (!const_value(value, &v) || v < 0)
            gen_error(__LINE__, "分割指示の値が不正");
        w.push_back(v);
    }
    G.exact_count = true;
    Par_GenWeightedDivisionOf(w.data(), (int32_t)w.size(), Par_LoopLowerExp(l), Par_LoopUpperExp(l),
                              Par_LoopStepExp(l), Par_DivisionCountExp(l), Par_ControlVarType(l),
                              Par_IsIncreasingLoop(l), Par_NeedsFinalProc(l), out_first, out_last);
}

void Par_GenCyclicDivision(Loop* l, BBlock** out_first, BBlock** out_last)
{
    ILNode* b = Par_CyclicBlockSize(l);
    Par_GenCyclicDivisionOf(Par_LoopLowerExp(l), Par_LoopUpperExp(l), Par_LoopStepExp(l), Par_DivisionCountExp(l), b,
                            Par_ControlVarType(l), Par_NeedsFinalProc(l), out_first, out_last);
}

// Run this before the loop shape is generated, since the shapes read what it leaves in
// Par_Division. A weight list together with a coalesced division ends in the error below, while
// cyclic divisions do not consult the list.
void Par_GenDivision(Loop* l, BBlock** out_first, BBlock** out_last)
{
    const int32_t type = info(l)->division_type;
    const bool weighted = l->ParallelDirective_ && l->ParallelDirective_->LoopdivList;
    const bool ranged = type == PAR_DIVISION_BLOCK || type == PAR_DIVISION_PIPELINE;
    if (type == PAR_DIVISION_COALESCED && !weighted)
        Par_GenBlockDivision(l, out_first, out_last);
    else if (ranged && weighted)
        Par_GenWeightedDivision(l, out_first, out_last);
    else if (ranged)
        Par_GenBlockDivision(l, out_first, out_last);
    else if (type == PAR_DIVISION_COALESCED_CYCLIC) {
        /* every processor walks the whole nest: no range, and no earlier
         * loop's left for the shape */
        Par_Division = Par_DivisionState{};
        *out_first = *out_last = BBlock_New();
    } else if (type == PAR_DIVISION_CYCLIC)
        Par_GenCyclicDivision(l, out_first, out_last);
    else
        gen_error(__LINE__, "分割タイプがおかしい");
}

ILNode* Par_ProcNoTest(int32_t n)
{
    ILNode* s = if_stmt(comp(Par_ProcNoRef(), cst(n), 3));
    IL_SetWord32(s, IL_WORD_ATTRIBUTE, 2);
    return s;
}

// Needs a division generated with final_proc set, as that is what creates the temporary. The
// temporary is copied, so the test can be made more than once.
ILNode* Par_FinalProcTest(void)
{
    if (!Par_Division.final_proc_temp)
        gen_error(__LINE__, "final_proc_tempが無い");
    ILNode* s = if_stmt(comp(Par_ProcNoRef(), IL_CopyTree(Par_Division.final_proc_temp), 3));
    IL_SetWord32(s, IL_WORD_ATTRIBUTE, 2);
    return s;
}

/* --- run-time conditions ------------------------------------------------------- */

ILNode* Par_MakeCountGuard(Loop* l) { return if_stmt(comp(Par_LoopCountExp(l), cst(0), 0)); }

// False means "not known to be positive": a count that is not constant gives the same answer as
// one that is 0. Loops on the chain that are not parallel are skipped.
bool Par_NestCountsPositive(const Loop* l)
{
    for (const Loop* m = l; m; m = m->FirstChildLoop)
        if (is_parallel(m) && !(Hopt_IsLoopLengthConst(m) && Hopt_GetConstLoopLength(m) > 0))
            return false;
    return true;
}

/* --- loop expressions ------------------------------------------------------------ */

ILNode* Par_ProcNoRef(void) { return Par_NewIdNode(G.proc_no); }

// The run-time processor number is used when the function has one; otherwise the option's number
// becomes a constant that can be folded.
ILNode* Par_NumProcsExp(void) { return G.total_procs ? Par_NewIdNode(G.total_procs) : cst(opt_par_proc_num); }

ILNode* Par_LastProcExp(void)
{
    return G.total_procs ? bin(IL_SUB, Par_NewIdNode(G.total_procs), cst(1)) : cst(opt_par_proc_num - 1);
}

ILNode* Par_NewIndexTemp(void) { return Par_NewTempNode(index_type()); }

DictSymbol* Par_MakeConstTable(const int64_t* values, int32_t count)
{
    // Entries are as wide as an index, so entry 3 lies at byte 24 when the index has 8 bytes. With
    // a 4-byte index the high word is passed as 0.
    const int32_t size = index_size();
    DictSymbol* s = new_symbol(nullptr);
    set_symbol_code(s, index_code());
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_STATIC);
    s->TypeInfo |= TI_IS_ARRAY | TI_HAS_INIT_VALUE;
    s->ByteOrBitSize = count * size;
    s->Boundary = (uint8_t)size;
    s->Array = one_dim_array(count, size);
    ILNode* list = IL_NewStaticNode(IL_INIT_LIST);
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t low = (uint32_t)values[k];
        const uint32_t high = (uint32_t)((uint64_t)values[k] >> 32);
        IL_ListAppend(list, PE_StaticElement(IL_INIT, k * size, size,
                                             PE_StaticConst(index_code(), Dict_LookupIntConst(index_code(), low,
                                                                                              size == 8 ? high : 0))));
    }
    s->Init_IL_Tree = list;
    /* the front end's initial values hold no record of it: the object
     * writer takes its words as a record of the back end's own */
    std::vector<MadeInitItem> items((size_t)count);
    for (int32_t k = 0; k < count; ++k)
        items[(size_t)k] = MadeInitItem{(uint16_t)size, (uint8_t)size, (uint64_t)values[k], nullptr, 0, 0, 0, 0, 0, 0};
    InitData_AddMadeValue(s, items.data(), count);
    add_serial_static(s);
    return s;
}

ILNode* Par_TableElement(DictSymbol* table, ILNode* index) { return element_of(table, index); }

/* --- the COMRT and COMRE slot areas ----------------------------------------------- */

uint32_t Par_ComrtSlotAddress(int32_t row, int32_t slot)
{
    // Rows are 4096 bytes apart and slots 8 bytes, so row 2, slot 1 lies 8200 bytes past the base.
    return (uint32_t)opt_par_comrt_address + (uint32_t)row * 4096u + (uint32_t)slot * 8u;
}

uint32_t Par_ComreSlotAddress(int32_t row, int32_t slot)
{
    // Slots go in pairs, each pair starting on its own 128-byte step: row 1, slot 3 lies at 4096 +
    // 128 + 8 = 4232. Slots 0 and 1 are adjacent, but slots 1 and 2 are not.
    return (uint32_t)opt_par_comre_address + (uint32_t)row * 4096u + (uint32_t)(slot / 2) * 128u +
           (uint32_t)(slot % 2) * 8u;
}

uint32_t Par_ComrtProcessorAddress(int32_t row, int32_t slot, int32_t processor)
{
    // Each processor has its own 128-byte step within the row, which holds 32 of them; processor
    // 32 would already fall on the next row.
    return Par_ComrtSlotAddress(row, slot) + 128u * (uint32_t)processor;
}

namespace par_gen {

/* 8 rows of 2 slots, and 8 rows of 4 */
bool comrt_used[16];
bool comre_used[32];

// Takes the lowest free entry and returns row * per_row + slot, from which the row and slot can be
// recovered, or -1 when nothing fits. A value of size 2 starts only at an even slot, so that its
// halves are adjacent in memory in both areas.
int32_t first_fit(bool* used, int32_t rows, int32_t per_row, int32_t size)
{
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t slot = 0; slot < per_row; ++slot) {
            const int32_t e = row * per_row + slot;
            if (size == 1 && !used[e]) {
                used[e] = true;
                return e;
            }
            if (size == 2 && slot % 2 == 0 && slot + 1 < per_row && !used[e] && !used[e + 1]) {
                used[e] = used[e + 1] = true;
                return e;
            }
        }
    return -1;
}

} // namespace par_gen

// Counts slots of 8 bytes. A 4-byte value still takes a whole slot, and 0 marks a type that cannot
// go through one.
int32_t Par_SlotSizeOfAttr(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_SIGNED_INT_8:
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8:
    case ATTR_COMPLEX_8:
    case ATTR_UNSIGNED_INT_8: return 1;
    case ATTR_COMPLEX_16: return 2;
    default: return 0;
    }
}

void Par_ClearComrtTable(void)
{
    for (bool& u : comrt_used)
        u = false;
}

void Par_ClearComreTable(void)
{
    for (bool& u : comre_used)
        u = false;
    // Row 0, slots 0 and 2, and row 1, slot 0 stay reserved after clearing. The first request for
    // one slot therefore gets entry 1, and a first request for a pair gets entry 6.
    comre_used[0] = comre_used[2] = comre_used[4] = true;
}

int32_t Par_TakeComrtSlot(int32_t code)
{
    const int32_t size = Par_SlotSizeOfAttr(code);
    if (size == 0)
        return -1;
    /* a processor count beyond the table's rows searches the rows there are */
    const int32_t rows = opt_par_dynamic_proc_num ? 1 : (opt_par_proc_num < 8 ? opt_par_proc_num : 8);
    // With 4 processors there are 8 entries, and a ninth single request gets -1. A dynamic
    // processor number leaves one row, room for two single values or one pair.
    return first_fit(comrt_used, rows, 2, size);
}

int32_t Par_TakeComreSlot(int32_t code, bool array)
{
    // An array takes one slot whatever its type code, even a code that has no slot size of its
    // own.
    const int32_t size = array ? 1 : Par_SlotSizeOfAttr(code);
    if (size == 0)
        return -1;
    return first_fit(comre_used, 8, 4, size);
}
