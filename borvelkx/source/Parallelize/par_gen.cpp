/*
 * Parallel-function generation, the driver: which regions may become
 * parallel functions, the new function and its parameters, the table of the
 * region's variables, and the code of each section of the region (serial
 * code, branches, serial and parallel loops with their run-time versions)
 * laid out in the parallel function.  The copying of references, the
 * division of a loop, the code around it and the FORK have files of their
 * own beside this one; they share the generation's state through
 * par_gen_local.h.
 */
#include "Parallelize/par_gen_local.h"

using namespace par_gen;

int32_t Par_ParallelFunctionCounter = 0;
Par_DivisionState Par_Division{};

namespace par_gen {

G_t G;
DictionaryBound<DictSymbol*> link_var;
MemSection* parallel_gen_MemSection = nullptr;
HashTable* inline_loop_map = nullptr;

} // namespace par_gen

bool Par_IsParallelNest(const Loop* l) { return (info(l)->flags & IntraParLoopInfo::is_parallel_nest) != 0; }

bool Par_IsFirstInList(const ParSection* s)
{
    return s->parent && s->parent->kind == PAR_SECTION_REGION_CONTROL && !s->previous;
}

bool Par_IsLastInList(const ParSection* s)
{
    return s->parent && s->parent->kind == PAR_SECTION_REGION_CONTROL && !s->next;
}

/* A serial loop may carry the division of the parallel nest below it when
 * every loop between them is a perfect DO child whose control variable is
 * not needed after it, and the nest's bounds do not change while it runs. */
bool Par_IsNestSafe(const Loop* l)
{
    if (Par_IsParallelNest(l))
        return true;
    for (const Loop* c = l->FirstChildLoop; c; c = c->FirstChildLoop) {
        if (!Par_IsPerfectDoChild(c) || (info(c)->flags & IntraParLoopInfo::control_var_final_value))
            return false;
        if (Par_IsParallelNest(c)) {
            for (const Loop* m = c; m; m = m->FirstChildLoop)
                if (!Par_BoundsInvariantIn(m, l))
                    return false;
            return true;
        }
    }
    return true;
}

ParSection* Par_FindParallelLoopSection(const ParSection* s)
{
    for (ParSection* c = s->first_child; c;) {
        if (c->kind == PAR_SECTION_PARALLEL_LOOP)
            return c;
        c = (c->flags & PAR_SECTION_CONTAIN_PARALLEL_LOOP) ? c->first_child : c->next;
    }
    gen_error(__LINE__, "並列セクションが見つからない");
}

namespace par_gen {

/* The serial loop of section s divides the parallel loop below it once,
 * before its rounds: the nest allows it, and the parallel loop's bounds
 * are the same in every round, also where the serial loop is the nest's
 * own outer loop. */
bool Par_OpensRegion(const ParSection* s)
{
    return Par_IsNestSafe(s->object) && Par_BoundsInvariantIn(Par_FindParallelLoopSection(s)->object, s->object);
}

} // namespace par_gen

/* Joins a range to the end of a chain being built; an empty range leaves
 * the chain as it is. */
void Par_AppendBlockRange(BBlock** head, BBlock** tail, BBlock* first, BBlock* last)
{
    if (!first)
        return;
    if (!*head)
        *head = first;
    else
        BBlock_Connect(*tail, first, EDGE_UNCOND);
    *tail = last;
}

namespace par_gen {

/* --- section generation ----------------------------------------------------- */

void Par_GenSection(ParSection* s, BBlock** first, BBlock** last);

void Par_GenControlSection(ParSection* s, BBlock** first, BBlock** last)
{
    Chain c;
    for (ParSection* child = s->first_child; child; child = child->next) {
        if (child->flags & PAR_SECTION_IS_EMPTY)
            continue;
        BBlock *f = nullptr, *l = nullptr;
        Par_GenSection(child, &f, &l);
        c.append(f, l);
    }
    if (!c.first) {
        BBlock* b = BBlock_New();
        c.append(b, b);
    }
    *first = c.first;
    *last = c.last;
}

/* The block's last statement when the block ends in a branch. */
const ILNode* last_branch(const BBlock* b)
{
    bool branches = false;
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        branches = branches || e->Kind == EDGE_TAKEN || e->Kind == EDGE_NOT_TAKEN || e->Kind == EDGE_SWITCH;
    if (!branches)
        return nullptr;
    const ILNode* last = nullptr;
    for (ILNode* h : IL_Stmts(b))
        last = IL_Op(h, 1);
    return last;
}

/* Serial code inside the region: processor 0 runs it. */
const ParSection* outermost_loop_section(const ParSection* s);

/* The statements of the serial code that its copy keeps. */
std::vector<const ILNode*> kept_statements(const ParSection* s)
{
    std::vector<const ILNode*> kept;
    for (BBlock* b = s->first_block; b; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* st = IL_Op(h, 1);
            if (st && IL_Kind(st) != IL_INFO_LIST &&
                std::find(G.left_out.begin(), G.left_out.end(), st) == G.left_out.end())
                kept.push_back(st);
        }
        if (b == s->last_block)
            break;
    }
    return kept;
}

/* The loop whose entry test ends the serial code before a branch section
 * (the first loop inside the branch): its initialisation and the test are
 * made by every processor on its own index, so that all of them take the
 * branch alike. */
Loop* entry_loop(const ParSection* s)
{
    const ParSection* next = s->next;
    if (!next || next->kind != PAR_SECTION_BRANCH || !last_branch(s->last_block))
        return nullptr;
    const ParSection* ls = outermost_loop_section(next);
    if (!ls)
        return nullptr;
    const ILNode* init = Hopt_GetLoopInitStmt(ls->object);
    for (const ILNode* st : kept_statements(s))
        if (st == init)
            return ls->object;
    return nullptr;
}

/* The statements of the serial code that processor 0 runs: all but the
 * initialisation of the loop that follows (which sets its own start, or
 * which every processor makes with the entry test) and the branch that the
 * branch section makes. */
struct SerialParts {
    const ILNode* init = nullptr;
    const ILNode* branch = nullptr;
    Loop* entry = nullptr;
    std::vector<const ILNode*> rest;
};

SerialParts serial_parts(const ParSection* s)
{
    SerialParts p;
    if (const ParSection* next = s->next) {
        if (next->kind == PAR_SECTION_PARALLEL_LOOP || next->kind == PAR_SECTION_SERIAL_LOOP)
            p.init = Hopt_GetLoopInitStmt(next->object);
        if (next->kind == PAR_SECTION_BRANCH) {
            p.branch = last_branch(s->last_block);
            if ((p.entry = entry_loop(s)))
                p.init = Hopt_GetLoopInitStmt(p.entry);
        }
    }
    for (const ILNode* st : kept_statements(s))
        if (st != p.init && st != p.branch)
            p.rest.push_back(st);
    return p;
}

} // namespace par_gen

void Par_GenSerialSection(ParSection* s, BBlock** first, BBlock** last)
{
    const SerialParts parts = serial_parts(s);
    /* inside a serial loop every processor runs the code on its way; at
     * the region's top the barriers of the sections say where they wait */
    const bool inside = G.current != nullptr;
    Chain c;
    if (!inside || !parts.rest.empty()) {
        auto map = Par_CopyBlocks(s->first_block, s->last_block, parts.init, parts.branch, nullptr);
        BBlock* c1 = map[s->first_block];
        BBlock* c2 = map[s->last_block];
        if (c2->HeadSuccList)
            c2 = c2->HeadSuccList->BBlock_;
        BBlock* x = BBlock_New();
        put_end(x, Par_ProcNoTest(0));
        BBlock* y = BBlock_New();
        BBlock_Connect(x, c1, EDGE_TAKEN);
        BBlock_Connect(x, y, EDGE_NOT_TAKEN);
        BBlock_Connect(c2, y, EDGE_UNCOND);
        /* processor 0 reads what the others stored in the iteration before
         * and they read what it stores: it runs between two barriers */
        const bool entry_barrier = s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY;
        const bool exit_barrier = s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT;
        if (inside && !entry_barrier)
            put_start(x, full_barrier());
        /* every processor takes the branch on what it stored */
        if ((inside || (parts.branch && !parts.rest.empty())) && !exit_barrier)
            put_end(y, full_barrier());
        c.append(x, y);
    }
    if (parts.entry || inside) {
        BBlock* b = BBlock_New();
        if (parts.entry) {
            G.redundant = s;
            if (parts.init) {
                G.index_of = parts.entry;
                Par_CopyStatement(parts.init, b);
                G.index_of = nullptr;
            }
        }
        c.append(b, b);
    }
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY)
        put_start(c.first, full_barrier());
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
        put_end(c.last, full_barrier());
    *first = c.first;
    *last = c.last;
}

namespace par_gen {

/* --- run-time versions ------------------------------------------------------------- */

/* The trip count of a loop, at least zero, in the serial function's own
 * terms or translated for the parallel function; none when it has no
 * expression. */
ILNode* count_in(const Loop* l, bool translated)
{
    const ILNode* init = Hopt_GetLoopInitialValue(l);
    ILNode* raw = init ? Hopt_MakeLoopCountExp(l, IL_CopyTree(init), 1, 0) : nullptr;
    if (!raw || !translated)
        return raw;
    ILNode* t = Par_TranslateExp(raw);
    IL_FreeTree(raw);
    return t;
}

bool bounds_invariant_in(const Loop* l, const Loop* outer)
{
    int32_t subtracts = 0;
    const ILNode* step = Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(l), &subtracts);
    return Hopt_IsLoopInvariantExp(Hopt_GetLoopInitialValue(l), outer) &&
           Hopt_IsLoopInvariantExp(Hopt_GetLoopLimitExp(l), outer) && step && Hopt_IsLoopInvariantExp(step, outer);
}

/* Whether the nest of loop L is worth running in parallel: its trip count
 * reaches the iterations whose work covers the least granularity and the
 * parallel overhead, and the FORK's when the test decides the FORK (in
 * the serial function) rather than runs in the parallel function.  None
 * when the count is a constant, when an inner count cannot be told, or when
 * the loop's directive gives a condition of its own (the loop then runs in
 * parallel, guarded by its trip count). */
/* The condition of the loop's directive, in the terms of the function
 * that tests it, with the test that the loop runs at all unless the
 * condition says so itself. */
ILNode* directive_condition(Loop* N, bool in_parallel)
{
    const ILNode* c = N->ParallelDirective_->Condition;
    ILNode *a = nullptr, *b = nullptr;
    int32_t code = 0;
    if (!Hopt_DecomposeCompNode(c, &a, &b, &code))
        gen_error(__LINE__, "並列化条件の指示式がCOMPでない");
    ILNode* condition = in_parallel ? Par_TranslateExp(c) : IL_CopyTree(c);
    if (Hopt_IsLoopLengthConst(N) && Hopt_GetConstLoopLength(N) > 0)
        return condition;
    ILNode* count = count_in(N, false);
    if (!count)
        return condition;
    int64_t v = 0;
    const bool implies_positive =
        IsSameTreeStrict(a, count) && const_value(b, &v) && ((code == 4 && v >= 1) || (code == 0 && v >= 0));
    IL_FreeTree(count);
    if (implies_positive)
        return condition;
    ILNode* positive = comp(count_in(N, in_parallel), cst(0), 0);
    return Par_NewTypedBinaryNode(IL_BIT_AND, condition, positive);
}

/* The loop that stands for L's nest in the condition: L when it heads a
 * parallel nest, else the deepest loop of its first-child chain that does. */
Loop* profit_nest(Loop* L)
{
    auto nest_flag = [](const Loop* l) { return (info(l)->flags & IntraParLoopInfo::is_parallel_nest) != 0; };
    Loop* N = L;
    if (!nest_flag(L))
        for (Loop* c = L->FirstChildLoop; c; c = c->FirstChildLoop)
            if (nest_flag(c))
                N = c;
    return N;
}

} // namespace par_gen

/* The condition alone (see Par_MakeProfitTest) for the nest loop N of L;
 * with use_directive N's directive may give it. */
ILNode* Par_ProfitCondition(Loop* N, Loop* L, bool in_parallel, bool use_directive)
{
    if (use_directive && N->ParallelDirective_ && N->ParallelDirective_->Condition)
        return directive_condition(N, in_parallel);
    if (N != L && (!Hopt_IsDoFormLoop(N) || !Hopt_IsSimpleInductionLoop(N) || !bounds_invariant_in(N, L)))
        return nullptr;
    ILNode* product = count_in(N, in_parallel);
    if (!product)
        return nullptr;
    const Loop* M = N;
    for (Loop* l = N->FirstChildLoop; l && !l->NextLoop && Hopt_IsDoFormLoop(l) && Hopt_IsSimpleInductionLoop(l);
         l = l->FirstChildLoop) {
        /* an inner loop whose bounds move with L counts as the outer one */
        ILNode* count = bounds_invariant_in(l, L) ? count_in(l, in_parallel) : count_in(N, in_parallel);
        if (!count) {
            IL_FreeTree(product);
            return nullptr;
        }
        product = bin(IL_MUL, product, count);
        M = l;
    }
    product = fold(product);
    if (IL_Kind(product) == IL_CONST) {
        IL_FreeTree(product);
        return nullptr;
    }
    const Loop* Q = N;
    while (Q && !is_parallel(Q))
        Q = Q->FirstChildLoop;
    const double overhead = (Q ? info(Q)->overhead : 0.0) + (in_parallel ? 0.0 : opt_par_fork_overhead);
    int64_t threshold = opt_par_min_loop_length;
    if (!(info(N)->stmt_kinds & (PAR_STMT_CALL | PAR_STMT_LIB_CALL))) {
        const double x = info(M)->iteration_cost > 0.0 ? info(M)->iteration_cost : 1.0;
        const auto t = (int32_t)((opt_par_min_granularity_of_loop + overhead) / x);
        if (t > threshold)
            threshold = t;
    }
    /* the parallel version has no guard of its own: a loop that runs no
     * iteration never takes it */
    if (threshold < 1)
        threshold = 1;
    return Par_NewCompNode(product, Par_MakeIntConstNode(threshold, Attr_CodeOfType(IL_GetNodeType(product))), 4);
}

ILNode* Par_MakeProfitTest(Loop* L, bool in_parallel)
{
    ILNode* e = Par_ProfitCondition(profit_nest(L), L, in_parallel, true);
    return e ? if_stmt(e) : nullptr;
}

namespace par_gen {

/* The FORK of a region of several sections is worth it when one of its
 * nests is: the nests' conditions joined by BIT_OR, none when a nest needs
 * no condition and is certainly worth it (stop set). */
ILNode* Par_NestForkCondition(const ParSection* s, bool* stop)
{
    *stop = false;
    if ((s->kind == PAR_SECTION_PARALLEL_LOOP || s->kind == PAR_SECTION_SERIAL_LOOP) && s->object &&
        Par_IsParallelNest(s->object)) {
        Loop* l = s->object;
        ILNode* e = Par_ProfitCondition(profit_nest(l), l, false, false);
        if (!e) {
            const Loop* q = l;
            while (q && !is_parallel(q))
                q = q->FirstChildLoop;
            if (q && (info(q)->flags & IntraParLoopInfo::is_effective))
                *stop = true;
        }
        return e;
    }
    ILNode* all = nullptr;
    for (const ParSection* c = s->first_child; c; c = c->next) {
        ILNode* e = Par_NestForkCondition(c, stop);
        if (*stop) {
            if (all)
                IL_FreeTree(all);
            if (e)
                IL_FreeTree(e);
            return nullptr;
        }
        if (e)
            all = all ? Par_NewTypedBinaryNode(IL_BIT_OR, all, e) : e;
    }
    return all;
}

/* The region is the loop's blocks alone, entered at its header: a copy of
 * them is the whole serial way. */
bool region_is_loop(const ParRegion* r, const Loop* l)
{
    if (!r || r->first_block != l->LoopHeader)
        return false;
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        if (!Hopt_IsBBlockInLoop(b, l))
            return false;
        if (b == r->last_block)
            return true;
    }
    return false;
}

} // namespace par_gen

/* The loop as the serial function had it, run by processor 0 alone: every
 * reference is the shared variable's (a frame scalar's carrier), so the
 * results land where the serial function reads them. */
void Par_GenSerialLoopCopy(Loop* l, BBlock** first, BBlock** last)
{
    Loop* const saved = G.current;
    G.current = nullptr;
    G.serial_copy = l;
    BBlock* header = l->LoopHeader;
    BBlock* latch = last_block_in_layout(l);
    BBlock* init = BBlock_New();
    if (const ILNode* i = Hopt_GetLoopInitStmt(l))
        Par_CopyStatement(i, init);
    auto map = Par_CopyBlocks(header, latch, nullptr, nullptr, nullptr);
    BBlock_Connect(init, map[header], EDGE_UNCOND);
    BBlock* out = BBlock_New();
    for (BBlock* b = header; b; b = b->Sequence) {
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (map.find(e->BBlock_) == map.end())
                BBlock_Connect(map[b], out, e->Kind);
        if (b == latch)
            break;
    }
    G.current = saved;
    G.serial_copy = nullptr;
    BBlock* x = BBlock_New();
    put_end(x, Par_ProcNoTest(0));
    BBlock* y = BBlock_New();
    BBlock_Connect(x, init, EDGE_TAKEN);
    BBlock_Connect(x, y, EDGE_NOT_TAKEN);
    BBlock_Connect(out, y, EDGE_UNCOND);
    *first = x;
    *last = y;
}

namespace par_gen {

/* A branch inside the region: every processor takes it alike (its
 * operands are shared, written before the barrier at its entry), into the
 * child sections its edges lead to. */
void Par_GenBranchSection(ParSection* s, BBlock** first, BBlock** last)
{
    if (!s->previous || s->previous->kind != PAR_SECTION_SERIAL)
        gen_error(__LINE__, "接続されていない子セクションがある");
    const BBlock* b = s->previous->last_block;
    BBlock* e = BBlock_New();
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY)
        put_start(e, full_barrier());
    if (const ILNode* branch = last_branch(b)) {
        if (G.redundant == s->previous)
            G.index_of = entry_loop(s->previous);
        Par_CopyStatement(branch, e);
        G.index_of = nullptr;
    }
    BBlock* x = BBlock_New();
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
        put_start(x, full_barrier());
    ParSection* c = s->first_child;
    for (const BBlockEdge* edge = b->HeadSuccList; edge; edge = edge->Next) {
        if (!c || Par_SectionOfBlock(edge->BBlock_) != c) {
            BBlock_Connect(e, x, edge->Kind);
            continue;
        }
        BBlock *f = nullptr, *l = nullptr;
        Par_GenSection(c, &f, &l);
        BBlock_Connect(e, f, edge->Kind);
        BBlock_Connect(l, x, EDGE_UNCOND);
        c = c->next;
    }
    if (c)
        gen_error(__LINE__, "接続されていない子セクションがある");
    *first = e;
    *last = x;
}

/* The section's first child, with the section's loop the current one. */
void Par_GenLoopSectionBody(ParSection* s, BBlock** first, BBlock** last)
{
    Par_PushLoop(s->object);
    Par_GenSection(s->first_child, first, last);
    Par_PopLoop();
}

/* Whether every per-processor copy of the parallel loop p may live through
 * all iterations of the serial loops around it, started once before them
 * and published once after them.  A sum, a product, a maximum, a minimum
 * or an all/any test gathers the whole nest's iterations alike, and a
 * private variable's last value is the one of the processor that runs p's
 * last iterations, since every round divides p the same way.  An induction
 * starts each round from where the round before left it, a location or a
 * value assigned in some iterations only goes with the serial order of the
 * rounds, and a private array's elements are published per round: these
 * keep the code around p inside the serial loop. */
bool copies_span_rounds(const Loop* p)
{
    for (const ParVarInfo* v = info(p)->variables; v; v = v->next) {
        if (v->var_type == INDUCTION || v->var_type == REDUCTION_MAX_MIN_LOC || v->location_link ||
            conditional_final(v) || conditional_array(v))
            return false;
        if ((is_private_array(v) || is_private_element(v)) &&
            (v->flags & (ParVarInfo::need_init_value | ParVarInfo::need_final_value)))
            return false;
    }
    return true;
}

/* What the section that opens parallel loop p's pre- and post-loop code
 * decided for it. */
struct NestCode {
    Loop* p = nullptr;
    /* p's combination follows the FORK, in the serial function */
    bool outside = false;
    /* p's pre-loop code runs before every guard and version: the copies
     * that the serial function combines start from their identity whether
     * or not p runs */
    bool init_first = false;
    /* the allocation of p's copies whose size the run decides */
    bool allocated = false;
    BBlock* alloc_first = nullptr;
    BBlock* alloc_last = nullptr;
};

/* The pre-loop code of p that section s places, appended to the chain:
 * the decision whether p's combination may follow the FORK, a fresh
 * structure in the common areas, then p's copies' start. */
NestCode Par_OpenNestCode(const ParSection* s, Loop* p, Chain& c)
{
    NestCode n;
    n.p = p;
    if ((s->flags & PAR_SECTION_NEED_FINAL_BARRIER) && Par_IsLastInList(s) && Par_CanMoveFinalOut(p)) {
        G.final_outside = true;
        G.final_loop = p;
    }
    n.outside = G.final_outside && G.final_loop == p;
    /* the per-processor data of p's code start a structure of their own
     * in the common areas */
    Par_ForgetAreaStructures();
    bool frame_arrays = false;
    for (const ParVarInfo* v = info(p)->variables; v; v = v->next)
        frame_arrays = frame_arrays || is_frame_array_reduction(v);
    n.init_first = n.outside || frame_arrays;
    /* the copies whose size the run decides are allocated before the
     * pre-loop code writes into them, and released after the last reader */
    n.allocated = Par_GenAutoAlloc(p, &n.alloc_first, &n.alloc_last);
    if (n.allocated && !n.init_first)
        c.append(n.alloc_first, n.alloc_last);
    BBlock *f = nullptr, *e = nullptr;
    if (!n.init_first && Par_GenVarInit(p, &f, &e))
        c.append(f, e);
    return n;
}

/* Whether code of the same parallel function follows section s with no
 * barrier between them: the next section that is not empty, at s's level
 * or after the branch whose arm s ends.  The next round of a serial loop
 * around s waits at its own barrier. */
bool follows_unwaited(const ParSection* s)
{
    for (const ParSection* at = s;;) {
        if (at->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
            return false;
        const ParSection* next = at->next;
        while (next && (next->flags & PAR_SECTION_IS_EMPTY))
            next = next->next;
        if (next)
            return !(next->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY);
        const ParSection* up = at->parent;
        if (!up || up->kind != PAR_SECTION_CONTROL || !up->parent || up->parent->kind != PAR_SECTION_BRANCH)
            return false;
        at = up->parent;
    }
}

/* p's post-loop code after the chain: publishing, the barrier before the
 * results are read, final values, combination, and the release of what
 * the pre-loop code allocated. */
void Par_CloseNestCode(const ParSection* s, const NestCode& n, Chain& c)
{
    BBlock *f = nullptr, *e = nullptr;
    int32_t r = 0;
    bool read_back = false;
    if (!n.outside) {
        BBlock* b = BBlock_New();
        c.append(b, b);
        Par_GenPublish(n.p, c.last);
        if (Par_GenPublishCopies(n.p, &f, &e))
            c.append(f, e);
        r = Par_AllResultsInComrt(n.p);
        /* every processor's result is in place before anyone reads them: a
         * reduction's combination reads them all, whatever the section says */
        bool combined = false;
        for (const ParVarInfo* v = info(n.p)->variables; v; v = v->next)
            combined = combined || Par_IsReduction(v->var_type) || conditional_final(v) || conditional_array(v);
        read_back = (s->flags & PAR_SECTION_NEED_FINAL_BARRIER) || combined;
        if (read_back)
            put_end(c.last, Par_NewBarrierNode(0, r == 0, true));
    }
    if (Par_GenFinalValues(n.p, &f, &e))
        c.append(f, e);
    if (!n.outside) {
        if (Par_GenCombine(n.p, &f, &e))
            c.append(f, e);
        if (r != 0)
            put_end(c.last, Par_NewBarrierNode(0, true, false));
        else if (n.allocated && Par_Alloc.pointer_barrier_needed)
            put_end(c.last, full_barrier());
        /* the combination reads the other processors' results, in storage
         * that the code after it (another loop's copies, which share the
         * result area) may write, or writes what that code reads */
        else if (read_back && follows_unwaited(s))
            put_end(c.last, full_barrier());
    }
    if (n.allocated && !n.init_first && Par_GenAutoFree(&f, &e))
        c.append(f, e);
}

/* Section s opened the region of parallel loop p: with run-time versions
 * the chain runs when loop l is worth dividing, processor 0 running l
 * serially otherwise; else the chain is skipped when p has no iteration.
 * A FORK made under l's own condition needs neither. */
void Par_WrapForkedChain(const ParSection* s, Loop* l, Loop* p, Chain& c)
{
    if (G.conditional_fork && Par_IsFirstInList(s) && Par_IsLastInList(s))
        return;
    ILNode* test = opt_par_multiversion && region_is_loop(G.region, l) ? Par_MakeProfitTest(l, true) : nullptr;
    if (test) {
        BBlock *sf = nullptr, *sl = nullptr;
        Par_GenSerialLoopCopy(l, &sf, &sl);
        BBlock* t = BBlock_New();
        put_end(t, test);
        BBlock* j = BBlock_New();
        BBlock_Connect(t, c.first, EDGE_TAKEN);
        BBlock_Connect(c.last, j, EDGE_UNCOND);
        BBlock_Connect(t, sf, EDGE_NOT_TAKEN);
        BBlock_Connect(sl, j, EDGE_UNCOND);
        c.first = t;
        c.last = j;
    } else if (!Par_NestCountsPositive(p)) {
        c.guard(Par_MakeCountGuard(p));
    }
}

/* The pre-loop code that goes before every guard, and the publishing of
 * a combination that follows the FORK: every processor publishes, whether
 * or not it ran an iteration, since the serial function combines all. */
void Par_FinishNestCode(const NestCode& n, Chain& c)
{
    BBlock *f = nullptr, *e = nullptr;
    if (n.init_first && Par_GenVarInit(n.p, &f, &e))
        c.prepend(f, e);
    if (n.allocated && n.init_first)
        c.prepend(n.alloc_first, n.alloc_last);
    if (n.outside) {
        BBlock* b = BBlock_New();
        c.append(b, b);
        Par_GenPublish(n.p, b);
    }
    if (n.allocated && n.init_first && Par_GenAutoFree(&f, &e))
        c.append(f, e);
}

/* The loop's control variable after it, and the section's barriers. */
void Par_EndLoopSection(const ParSection* s, Loop* l, Chain& c)
{
    if (needs_control_var_final(l))
        c.last = Par_GenControlVarFinal(l, c.last);
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY)
        put_start(c.first, full_barrier());
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
        put_end(c.last, full_barrier());
}

/* A serial loop around the parallel loop: every processor runs it, with
 * its control variable of its own.  When the parallel loop's bounds do not
 * change while it runs, the division of the parallel loop is made once
 * before it; when it is the outer loop of the parallel nest, the copies'
 * start and their publishing and combination go outside it too, so that
 * each round only runs its share. */
void Par_GenSerialLoopSection(ParSection* s, BBlock** first, BBlock** last)
{
    Loop* l = s->object;
    bool fork_here = false;
    bool nest_here = false;
    if (!G.region_opened && Par_OpensRegion(s)) {
        fork_here = true;
        G.region_opened = true;
    }
    Loop* p = nullptr;
    if (G.region_opened && !G.loop_opened && Par_IsParallelNest(l)) {
        p = Par_FindParallelLoopSection(s)->object;
        if (copies_span_rounds(p) && Par_BoundsInvariantIn(p, l)) {
            nest_here = true;
            G.loop_opened = true;
        }
    }
    Chain c;
    BBlock *f = nullptr, *e = nullptr;
    if (fork_here) {
        p = Par_FindParallelLoopSection(s)->object;
        Par_GenDivision(p, &f, &e);
        c.append(f, e);
    }
    /* the chain of the rounds alone, guarded below when p's copies start
     * outside it */
    Chain nest;
    NestCode n;
    if (nest_here)
        n = Par_OpenNestCode(s, p, nest);
    G.left_out.push_back(Hopt_GetLoopUpdateStmt(l));
    G.left_out.push_back(Hopt_GetLoopTestStmt(l));
    BBlock *bf = nullptr, *bl = nullptr;
    Par_GenLoopSectionBody(s, &bf, &bl);
    G.left_out.pop_back();
    G.left_out.pop_back();
    Par_MakeDoLoop(Par_LoopIndexRef(l), Par_LoopLowerExp(l), Par_LoopUpperExp(l), Par_LoopStepExp(l),
                   Par_LoopCompareCode(l), bf, bl, &f, &e);
    Par_RegisterCopiedLoop(l, f->HeadSuccList->BBlock_);
    nest.append(f, e);
    if (nest_here) {
        Par_CloseNestCode(s, n, nest);
        /* a serial loop of no round, or a parallel loop that each round's
         * entry test skips, leaves the copies as they started: nothing of
         * them may be published then */
        if (Par_NeedsFinalProc(p))
            for (Loop* m : {p, l})
                if (!(Hopt_IsLoopLengthConst(m) && Hopt_GetConstLoopLength(m) > 0)) {
                    ILNode* count = count_in(m, true);
                    if (!count)
                        gen_error(__LINE__, "ループ回数式が作れない");
                    nest.guard(if_stmt(comp(count, cst(0), 0)));
                }
    }
    c.append(nest.first, nest.last);
    if (fork_here)
        Par_WrapForkedChain(s, l, p, c);
    if (nest_here)
        Par_FinishNestCode(n, c);
    Par_EndLoopSection(s, l, c);
    *first = c.first;
    *last = c.last;
}

void Par_GenParallelLoopSection(ParSection* s, BBlock** first, BBlock** last)
{
    Loop* l = s->object;
    /* A loop that the interprocedural parallelization runs in parallel
     * across its calls marks, in its procedure and in every procedure it
     * calls, the element of the calling processor in the masks of the
     * variables whose final value comes from the last processor that
     * assigned them: the procedure's record says that it sets such masks.
     * The masks are named by the loop's interprocedural record, which the
     * mask references take from the loop they are made for. */
    if (Par_IpsPass == PAR_IPS_PPT && !(info(l)->flags & IntraParLoopInfo::tested_locally))
        if (ParProc* proc = IPS_CurrentParProc())
            if (!(proc->prepared_flags & PAR_PROC_MASKS_MADE) && Par_HasConditionalFinalVar(l))
                proc->prepared_flags |= PAR_PROC_MASKS_MADE;
    Chain c;
    const bool open_region = !G.region_opened;
    const bool open_loop = !G.loop_opened;
    BBlock *f = nullptr, *e = nullptr;
    if (open_region) {
        Par_GenDivision(l, &f, &e);
        c.append(f, e);
    }
    NestCode n;
    if (open_loop)
        n = Par_OpenNestCode(s, l, c);
    const int32_t type = info(l)->division_type;
    if (type == PAR_DIVISION_BLOCK)
        Par_GenBlockLoop(l, &f, &e);
    else if (type == PAR_DIVISION_CYCLIC)
        Par_GenCyclicLoop(l, &f, &e);
    else if (type == PAR_DIVISION_COALESCED_CYCLIC)
        Par_GenCyclicNestLoop(l, &f, &e);
    else if (type == PAR_DIVISION_COALESCED)
        Par_GenCoalescedLoop(l, &f, &e);
    else if (type == PAR_DIVISION_PIPELINE)
        Par_GenPipelineLoop(l, &f, &e);
    else
        gen_error(__LINE__, "分割タイプがおかしい");
    c.append(f, e);
    if (open_loop)
        Par_CloseNestCode(s, n, c);
    if (open_region)
        Par_WrapForkedChain(s, l, l, c);
    if (open_loop)
        Par_FinishNestCode(n, c);
    if (needs_control_var_final(l))
        c.last = Par_GenControlVarFinal(l, c.last);
    /* inside a serial loop the next round reads what this one wrote, on
     * any processor */
    if (G.current && !(s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT))
        put_end(c.last, full_barrier());
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY)
        put_start(c.first, full_barrier());
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
        put_end(c.last, full_barrier());
    G.loop_opened = G.region_opened = false;
    *first = c.first;
    *last = c.last;
}

void Par_GenSection(ParSection* s, BBlock** first, BBlock** last)
{
    *first = *last = nullptr;
    switch (s->kind) {
    case PAR_SECTION_REGION_CONTROL:
    case PAR_SECTION_CONTROL: Par_GenControlSection(s, first, last); return;
    case PAR_SECTION_PARALLEL_LOOP: Par_GenParallelLoopSection(s, first, last); return;
    case PAR_SECTION_SERIAL: Par_GenSerialSection(s, first, last); return;
    case PAR_SECTION_BRANCH: Par_GenBranchSection(s, first, last); return;
    case PAR_SECTION_SERIAL_LOOP: Par_GenSerialLoopSection(s, first, last); return;
    default: gen_error(__LINE__, "セクションの種類がおかしい");
    }
}

void Par_OrderBlocks(BBlock* b, std::unordered_map<const BBlock*, bool>& seen)
{
    if (seen[b])
        return;
    seen[b] = true;
    std::vector<BBlock*> succ;
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        succ.push_back(e->BBlock_);
    for (BBlock* s : succ)
        Par_OrderBlocks(s, seen);
    /* reverse postorder: each block goes in front of those linked so far */
    b->Sequence = G.order_tail;
    if (G.order_tail)
        G.order_tail->BackSequence = b;
    b->BackSequence = nullptr;
    G.order_tail = b;
}

/* --- the region and its FORK ------------------------------------------------- */

/* The one block outside the region that enters it and the one that it
 * leaves to; 0 when both are found, else the count of the one that is
 * missing or not alone (-1 for the entry, 1 for the exit, 2 and -2 when
 * there are several). */
int region_ends(const ParRegion* r, BBlock** entry, BBlock** exit_to)
{
    *entry = *exit_to = nullptr;
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
            if (!Par_IsBlockInRegion(e->BBlock_, r)) {
                if (*entry && *entry != e->BBlock_)
                    return -2;
                *entry = e->BBlock_;
            }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (!Par_IsBlockInRegion(e->BBlock_, r)) {
                if (*exit_to && *exit_to != e->BBlock_)
                    return 2;
                *exit_to = e->BBlock_;
            }
        if (b == r->last_block)
            break;
    }
    if (!*entry)
        return -1;
    if (!*exit_to)
        return 1;
    return 0;
}

/* Every reference of the region to the array names one element with all
 * its subscripts, which the copies can stand for. */
const char* check_array_refs(const ParRegion* r, const Object* o)
{
    const char* why = nullptr;
    for_each_region_ref(r, [&](ILNode* n) {
        if (why || RP_Object(n) != o)
            return;
        const ILNode* p = IL_Parent(n);
        if (!p || IL_Kind(p) != IL_SUBSCRIPT_INDEX || IL_Op(p, 3) != n || !IL_Op(p, 1) ||
            IL_Kind(IL_Op(p, 1)) != IL_ARRAY_BASE || IL_WordPtr<DictSymbol>(IL_Op(p, 1), IL_WORD_SYMBOL) != o->Symbol) {
            why = "a reduction array reached otherwise than by its elements";
            return;
        }
        int32_t count = 0;
        IL_ForEachChild(IL_Op(p, 2), [&](ILNode*) { ++count; });
        if (count != o->Symbol->Array->NumOfDims)
            why = "a reduction array reached otherwise than by its elements";
    });
    return why;
}

/* A private array whose copy the parallel function can make: a variable
 * of a fixed shape that no pointer reaches, named by its elements only,
 * its elements read before the loop and left after it in sections the
 * element loops can walk. */
/* A private array whose copies each processor allocates: the array's own
 * storage stays out of reach of the parallel function (it names no
 * element of it), and every bound and stride of its shape is a constant
 * or a variable the parallel function reaches. */
const char* check_allocated_array(const ParRegion* r, const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    const DictSymbol* s = o->Symbol;
    if (!s || !s->Array || s->Array->NumOfDims < 1 || v->array_shape || Sym_Is(s, TI_ADDRESS_IS_TAKEN) ||
        Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
        return "an allocated copy of no shape of its own, or one a pointer may reach";
    if (v->flags & (ParVarInfo::need_init_value | ParVarInfo::need_final_value))
        return "an allocated copy with initial or final values";
    /* the serial copy of run-time versions works on processor 0's copy in
     * its frame */
    if (opt_par_multiversion)
        return "an allocated copy under run-time versions";
    if (check_array_refs(r, o))
        return "a private array reached otherwise than by its elements";
    const ArrayDict* a = s->Array;
    std::vector<intptr_t> named;
    if (a->Flags & 1u)
        named.push_back(a->RelativeVirtualOrigin);
    for (int32_t k = 0; k < a->NumOfDims; ++k) {
        const ArrayDimension& d = a->Dims[k];
        if (d.Flags & 1u)
            named.push_back(d.Multiplier);
        if (d.Flags & 2u)
            named.push_back(d.UpperBound);
        if (d.Flags & 4u)
            named.push_back(d.LowerBound);
    }
    for (intptr_t field : named) {
        const auto* b = reinterpret_cast<const DictSymbol*>(field);
        if (!b)
            continue;
        const bool frame = Sym_Class(b) == CLASS_AUTO || Sym_Class(b) == CLASS_REGISTER;
        if (frame && (Sym_Is(b, TI_IS_ARRAY) || Sym_Is(b, TI_ADDRESS_IS_TAKEN) || Sym_Is(b, TI_IS_VOLATILE_QUALIFIED)))
            return "an allocated copy of bounds the parallel function cannot reach";
    }
    return nullptr;
}

const char* check_private_array(const ParRegion* r, const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    const DictSymbol* s = o->Symbol;
    if (Par_IsAllocatable(v))
        return check_allocated_array(r, v);
    if (!s || Sym_Kind(s) == KIND_PARAMETER || Sym_Is(s, TI_ADDRESS_IS_TAKEN) ||
        Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) || !fixed_shape(s))
        return "a private array of no fixed shape, or one a pointer may reach";
    if (check_array_refs(r, o))
        return "a private array reached otherwise than by its elements";
    const int32_t dims = s->Array->NumOfDims;
    if ((v->flags & ParVarInfo::need_init_value) &&
        (is_private_element(v) || !walkable_region(v->exposed_use_region, dims)))
        return "a private array's initial values in sections of no constant bounds";
    if (v->flags & ParVarInfo::need_final_value) {
        const auto* d = static_cast<const Triplet_Array*>(v->def_region);
        /* in the last interprocedural pass the calls' regions give no
         * sections: the masks of an array assigned in some elements only
         * walk the whole array */
        const bool whole = masks_set_in_place() && conditional_array(v);
        if (((!d || Par_IsUnknownRegion(d)) && !whole) || !walkable_region(d, dims) ||
            (is_private_element(v) && (Par_IsEmptyRegion(d) || Par_NextSection(d))))
            return "a private array's final values in sections of no constant bounds";
    }
    return nullptr;
}

const char* check_inner_loops(const Loop* l)
{
    for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop) {
        if (is_parallel(c))
            return "a parallel loop inside a parallel loop";
        if (const char* why = check_inner_loops(c))
            return why;
    }
    return nullptr;
}

const char* check_do_form(const Loop* l);
const char* check_cyclic_nest(const Loop* l);

/* A coalesced nest that its normalized index can stand for: DO loops of
 * step 1 (each index is its lower bound plus its offset), none of whose
 * inner indices is read after the nest (the last iteration leaves them at
 * their last value, not past it), under no loop division, and no parallel
 * loop inside the innermost one. */
const char* check_coalesced(const Loop* l)
{
    if (l->ParallelDirective_ && l->ParallelDirective_->LoopdivList)
        return "a coalesced nest under a loop division";
    const Loop* n = innermost_coalesced(l);
    if (!n)
        return "a coalesced nest without its inner loop";
    for (const Loop* m = l; m; m = m == n ? nullptr : m->FirstChildLoop) {
        if (const char* why = check_do_form(m))
            return why;
        if (Par_LoopConstStep(m) != 1)
            return "a coalesced loop of a step other than 1";
        if (m == l)
            continue;
        const ParVarInfo* v = Par_FindVarInfo(Hopt_GetLoopControlVar(m), l);
        if (!v || v->var_type != PRIVATE || (v->flags & ParVarInfo::need_final_value) ||
            needs_control_var_final(m))
            return "an inner index of a coalesced nest read after it";
    }
    return check_inner_loops(n);
}

/* A nest whose innermost iterations are dealt out in turn: every processor
 * walks the whole nest, rebuilt from the loops' bounds around the innermost
 * body, so the loops must be DO loops, each inside the next with nothing
 * else in between, and nothing in the copies may depend on which
 * processor ran which iteration before the last: an inner index read after
 * the nest would keep its value when no innermost iteration ran (nobody
 * runs the last one then), and inductions, positions of a maximum and
 * values assigned in some iterations only rely on each processor's
 * iterations following the earlier processors'. */
const char* check_cyclic_nest(const Loop* l)
{
    const Loop* n = Par_InnermostParallelChild(l);
    if (!n)
        return "a nest dealt out in turn without its inner loop";
    for (const Loop* m = l; m; m = m == n ? nullptr : m->FirstChildLoop) {
        if (const char* why = check_do_form(m))
            return why;
        if (m == l)
            continue;
        if (!Par_IsPerfectDoChild(m))
            return "a nest dealt out in turn with code between its loops";
        const ParVarInfo* v = Par_FindVarInfo(Hopt_GetLoopControlVar(m), l);
        if (!v || v->var_type != PRIVATE || (v->flags & ParVarInfo::need_final_value) ||
            needs_control_var_final(m))
            return "an inner index of a nest dealt out in turn read after it";
    }
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next)
        if (v->var_type == INDUCTION || v->var_type == REDUCTION_MAX_MIN_LOC || v->location_link ||
            (v->flags & ParVarInfo::need_conditional_final_value))
            return "a nest dealt out in turn whose variables need the order of the iterations";
    return check_inner_loops(n);
}

/* The shape a divided loop needs: a DO loop with a computable trip count
 * and a single exit, so that each processor's share is a range of it. */
const char* check_do_form(const Loop* l)
{
    if (!Hopt_GetLoopControlVar(l) || !Hopt_GetLoopUpdateStmt(l) || !Hopt_GetLoopTestStmt(l) ||
        !Hopt_IsSimpleInductionLoop(l))
        return "a loop without DO form";
    /* the division counts the iterations: an unsigned control variable or
     * a step that is no constant gives no count */
    if (ILNode* count = Hopt_MakeLoopCountExp(l, IL_CopyTree(Hopt_GetLoopInitialValue(l)), 1, 0))
        IL_FreeTree(count);
    else
        return "a loop whose trip count has no expression";
    int exits = 0;
    for (const EdgeListNode* e = l->ExitEdgeList; e; e = e->next)
        ++exits;
    if (exits != 1)
        return "a loop with several exits";
    return nullptr;
}

/* A loop that the parallel function rebuilds from its trip count. */
const char* check_do_loop(const Loop* l)
{
    if (const char* why = check_do_form(l))
        return why;
    const Object* cv = Hopt_GetLoopControlVar(l);
    if (cv->Symbol && (Sym_Class(cv->Symbol) == CLASS_AUTO || Sym_Class(cv->Symbol) == CLASS_REGISTER) &&
        !carried_frame_scalar(cv) && needs_control_var_final(l))
        return "the final value of a frame variable";
    return nullptr;
}

const char* check_sections(const ParSection* s)
{
    for (const ParSection* c = s->first_child; c; c = c->next) {
        switch (c->kind) {
        case PAR_SECTION_CONTROL:
        case PAR_SECTION_REGION_CONTROL:
            if (const char* why = check_sections(c))
                return why;
            break;
        case PAR_SECTION_SERIAL:
            /* processor 0 runs serial code, between barriers inside a
             * serial loop */
            break;
        case PAR_SECTION_PARALLEL_LOOP: break;
        case PAR_SECTION_BRANCH:
            /* the branch is the last statement of the serial code before it */
            if (!c->previous || c->previous->kind != PAR_SECTION_SERIAL || !last_branch(c->previous->last_block))
                return "a branch that no serial code ends in";
            if (const char* why = check_sections(c))
                return why;
            break;
        case PAR_SECTION_SERIAL_LOOP: {
            /* every processor runs the loop around the parallel one */
            std::vector<const ParSection*> inner;
            parallel_loop_sections(c, inner);
            if (inner.empty() || !c->object)
                return "a serial loop without the parallel loop";
            /* a serial loop that heads the parallel nest (only a directive
             * makes one of several loops) divides its first loop once
             * before its rounds, and that loop's count guard would skip
             * the other loops of the rounds */
            if (inner.size() > 1 && Par_IsParallelNest(c->object))
                return "several parallel loops in a serial loop that heads their nest";
            if (const char* why = check_do_loop(c->object))
                return why;
            G.left_out.push_back(Hopt_GetLoopUpdateStmt(c->object));
            G.left_out.push_back(Hopt_GetLoopTestStmt(c->object));
            const char* why = check_sections(c);
            G.left_out.pop_back();
            G.left_out.pop_back();
            if (why)
                return why;
            break;
        }
        default: return "a section of a kind not generated (a link or a parallel callee)";
        }
    }
    return nullptr;
}

const ParSection* outermost_loop_section(const ParSection* s)
{
    for (const ParSection* c = s->first_child; c; c = c->next) {
        if ((c->kind == PAR_SECTION_PARALLEL_LOOP || c->kind == PAR_SECTION_SERIAL_LOOP) && c->object)
            return c;
        if (const ParSection* inner = outermost_loop_section(c))
            return inner;
    }
    return nullptr;
}

} // namespace par_gen

/* ============================================================================ */

void Par_BeginGeneration(FunctionRecord* serial, FunctionRecord* target, DictSymbol* proc_no, DictSymbol* total_procs)
{
    G.serial = serial;
    G.target = target;
    G.proc_no = proc_no;
    G.total_procs = total_procs;
    G.current = nullptr;
    G.loop_temps.clear();
    G.mask_hash.clear();
    G.pointer_arrays.clear();
    for (auto& e : G.comre)
        e = G_t::ComreEntry{};
    G.comre_of.clear();
    G.region_defs.clear();
    G.region_defs_known = false;
    Par_InitLabelMap();
    G.pending = nullptr;
    G.saved_temps.clear();
    G.region_opened = G.loop_opened = false;
    G.left_out.clear();
    G.index_of = nullptr;
    G.serial_copy = nullptr;
    G.redundant = nullptr;
    G.final_outside = false;
    G.final_loop = nullptr;
    G.conditional_fork = false;
    G.exact_count = false;
    Par_Division = Par_DivisionState{};
    G.saved_il = IL_TreeMemSection;
    G.saved_blocks = BBlockMemSection;
    G.saved_function = current_function;
    G.saved_analysis = function_analysis_active;
    G.saved_refs = Analyze_RefPointsActive;
    G.saved_scope_no = current_scope_no;
    G.saved_scope = current_scope;
    /* the new function's trees and blocks live in its own sections: the
     * serial function's go when it has been compiled */
    IL_ClearNodeFreeLists();
    if (target && IL_TreeMemTbl && target->FuncNo < MaxFncdfNo) {
        IL_TreeMemSection = IL_TreeMemTbl[target->FuncNo];
        BBlockMemSection = BBlockMemTbl[target->FuncNo];
    }
    if (target)
        current_function = target;
    function_analysis_active = 0;
    Analyze_RefPointsActive = 0;
}

FunctionRecord* Par_TargetFunction(void) { return G.target; }

DictSymbol* Par_CopyVariableSymbol(const DictSymbol* s, const char* prefix)
{
    DictSymbol* c = Dict_CopySymbol(s);
    /* a variable without a name of its own gives its copies none either */
    if (s->Ident)
        c->Ident = Dict_NewIdent((std::string(prefix) + std::string(s->Ident->text, (size_t)s->Ident->length)).c_str());
    c->TypeInfo |= TI_IS_COMPILER_GENERATED;
    c->TypeInfo &= ~(TI_ADDRESS_IS_TAKEN | TI_HAS_INIT_VALUE);
    /* a copy is a variable of its own, also of a parameter: storage gives
     * it a place of its own */
    Sym_SetKind(c, KIND_OBJECT);
    c->Next = nullptr;
    c->Init_IL_Tree = nullptr;
    c->Frt_No = 0;
    c->DebugInfo = nullptr;
    c->Location = 0;
    return c;
}

DictSymbol* Par_ReachableSymbol(DictSymbol* s)
{
    if (!s || Sym_Is(s, TI_IS_ARRAY) || (Sym_Class(s) != CLASS_AUTO && Sym_Class(s) != CLASS_REGISTER))
        return s;
    Object* o = s->OptInfo ? static_cast<Object*>(s->OptInfo) : Get_Object_Of_Symbol(s);
    if (!carried_frame_scalar(o))
        return s;
    return Par_GetTempSaveSymbol(o, object_type(o));
}

void Par_ResetVarCaches(const ParSection* root)
{
    G.private_temps.clear();
    G.sym_hash.clear();
    G.assigned_flags.clear();
    for (const ParSection* s = root ? root->first_child : nullptr; s; s = s->next) {
        if (s->kind == PAR_SECTION_PARALLEL_LOOP && s->object)
            for (ParVarInfo* v = info(s->object)->variables; v; v = v->next)
                v->slot_flags &= ~(uint32_t)(PAR_SLOT_COMRT | PAR_SLOT_COMRE);
        Par_ResetVarCaches(s);
    }
}

void Par_EndGeneration(void)
{
    IL_ClearNodeFreeLists();
    IL_TreeMemSection = G.saved_il;
    BBlockMemSection = G.saved_blocks;
    current_function = G.saved_function;
    function_analysis_active = G.saved_analysis;
    Analyze_RefPointsActive = G.saved_refs;
    current_scope_no = G.saved_scope_no;
    current_scope = G.saved_scope;
    G.target = nullptr;
}

/* --- the driver ------------------------------------------------------------------- */

bool Par_HasParallelRegions(void) { return !opt_par_no_convert && Par_RegionList != nullptr; }

namespace par_gen {

void parallel_loop_sections(const ParSection* s, std::vector<const ParSection*>& out)
{
    for (const ParSection* c = s->first_child; c; c = c->next) {
        if (c->kind == PAR_SECTION_PARALLEL_LOOP)
            out.push_back(c);
        else
            parallel_loop_sections(c, out);
    }
}

/* The loop whose variables say how the parallel function reaches a
 * reference: the region's one parallel loop, else the one whose blocks
 * hold it, none in the serial code between them (which sees every
 * variable as shared). */
const Loop* loop_of_ref(const std::vector<const ParSection*>& loops, const ILNode* n)
{
    if (loops.size() == 1)
        return loops[0]->object;
    const BBlock* b = IL_GetBBlockOfNode(n);
    for (const ParSection* s : loops)
        if (b && Hopt_IsBBlockInLoop(b, s->object))
            return s->object;
    return nullptr;
}

/* The checks one parallel loop of the region makes: its shape, its
 * variables, and the references that its variables decide. */
const char* check_parallel_loop(const ParRegion* r, const ParSection* ls,
                                const std::vector<const ParSection*>& loops);

} // namespace par_gen

const char* Par_RegionRefusal(const ParRegion* r)
{
    /* the master's share would read the processor count from a variable
     * the runtime does not keep, and the values the parallel function
     * loads from the COMRE slots at its entry */
    if (opt_par_inline && (opt_par_dynamic_proc_num || opt_par_comrt || opt_par_comre))
        return "the master's share inline with a run-time processor count or the COMRT and COMRE areas";
    const ParSection* root = r->control_section;
    if (!root || !root->first_child)
        return "a region without sections";
    /* the FORK takes the place of a region of one entry and one exit */
    BBlock *entry = nullptr, *exit_to = nullptr;
    if (region_ends(r, &entry, &exit_to) != 0)
        return "a region without one entry and one exit";
    if (const char* why = check_sections(root))
        return why;
    std::vector<const ParSection*> loops;
    parallel_loop_sections(root, loops);
    if (loops.empty())
        return "a region without a parallel loop";
    for (const ParSection* ls : loops)
        if (const char* why = check_parallel_loop(r, ls, loops))
            return why;
    /* a volatile access: the processors would make them in another order */
    const char* why = nullptr;
    for (BBlock* b = r->first_block; b && !why; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if ((IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) ||
                    (Dflow_IsRefNode(n) && ((IL_Header(n) >> 15) & 1)))
                    why = "a volatile access";
            });
        if (b == r->last_block)
            break;
    }
    /* labels would need the blocks' own labels copied along */
    for (BBlock* b = r->first_block; b && !why; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                switch (IL_Kind(n)) {
                case IL_CASE_LABEL:
                case IL_CASE_LIST:
                case IL_LABEL_DEF:
                case IL_LABEL_REF:
                case IL_RANGE: why = "a label or a switch in the region"; break;
                default: break;
                }
            });
        if (b == r->last_block)
            break;
    }
    return why;
}

const char* par_gen::check_parallel_loop(const ParRegion* r, const ParSection* ls,
                                         const std::vector<const ParSection*>& loops)
{
    const ParSection* root = r->control_section;
    Loop* l = ls->object;
    const IntraParLoopInfo* li = info(l);
    if (li->division_type == PAR_DIVISION_COALESCED) {
        if (const char* why = check_coalesced(l))
            return why;
    } else if (li->division_type == PAR_DIVISION_PIPELINE && Par_PipelineRefusal(l)) {
        return Par_PipelineRefusal(l);
    } else if (li->division_type == PAR_DIVISION_COALESCED_CYCLIC) {
        if (const char* why = check_cyclic_nest(l))
            return why;
    } else if (li->division_type != PAR_DIVISION_BLOCK && li->division_type != PAR_DIVISION_CYCLIC &&
               li->division_type != PAR_DIVISION_PIPELINE) {
        return "a division of no loop shape";
    } else if (const char* why = check_inner_loops(l)) {
        return why;
    }
    if (const char* why = check_do_form(l))
        return why;
    for (const ParVarInfo* v = li->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (o && o->Kind == OBJ_ARRAY && v->var_type == PRIVATE) {
            if (const char* why = check_private_array(r, v))
                return why;
            /* the masks of such an array are not made for the master's
             * share in the serial function */
            if (opt_par_inline && conditional_array(v))
                return "the master's share inline with a private array assigned in some elements only";
        } else if (o && o->Kind == OBJ_ARRAY && v->var_type != SHARED && v->var_type != SERIAL) {
            if (!is_array_reduction(v))
                return "an array's location reduction";
            /* the copies are statics of the serial function: a frame array
             * would need its own frame's addressing from the parallel one */
            /* the serial function combines a frame array's copies after the
             * FORK: it needs the copies of every processor from their
             * identity, and a loop that runs in parallel whenever it forks */
            bool induction = false;
            for (const ParVarInfo* w = li->variables; w; w = w->next)
                induction = induction || w->var_type == INDUCTION;
            if (!o->Symbol || Sym_Kind(o->Symbol) == KIND_PARAMETER ||
                (is_frame_array_reduction(v) &&
                 (v->var_type > REDUCTION_ANY || induction || opt_par_multiversion || opt_par_dynamic_proc_num)))
                return "a reduction array of the serial function's frame";
            if (Sym_Is(o->Symbol, TI_ADDRESS_IS_TAKEN) || Sym_Is(o->Symbol, TI_IS_VOLATILE_QUALIFIED) ||
                !fixed_shape(o->Symbol))
                return "a reduction array of no fixed shape, or one a pointer may reach";
            if (const char* why = check_array_refs(r, o))
                return why;
            /* the serial function combines a frame array's copies once, after
             * the FORK: the loop must run once in the region, and nothing but
             * the loop may reach the array there */
            if (is_frame_array_reduction(v)) {
                if (ls->parent != root)
                    return "a reduction array of the serial function's frame inside a serial loop";
                bool outside_loop = false;
                for_each_region_ref(r, [&](ILNode* n) {
                    if (RP_Object(n) == o && !Hopt_IsBBlockInLoop(IL_GetBBlockOfNode(n), l))
                        outside_loop = true;
                });
                if (outside_loop)
                    return "a reduction array of the serial function's frame outside its loop";
            }
        }
        if (o && o->Kind != OBJ_SCALAR && o->Kind != OBJ_ARRAY && o->Kind != OBJ_TEMPORARY)
            return "a variable that is neither a scalar nor an array";
        if (v->flags & ParVarInfo::element_reduction)
            return "element reductions";
        /* the combination walks the copies of reduction arrays over a fixed
         * shape */
        if (Par_IsAllocatable(v) && v->var_type != PRIVATE)
            return "a reduction array allocated at run time";
        if ((v->flags & ParVarInfo::need_conditional_final_value) && !conditional_array(v) &&
            (!conditional_final(v) || !o || o->Kind != OBJ_SCALAR || !o->Symbol))
            return "conditional final values of other than a named scalar or private array";
        /* each processor counts the steps of the processors before it:
         * their iterations must all come before its own, and the copied
         * definitions must run where the loop's own do */
        if (v->var_type == INDUCTION && !v->induction_value &&
            (li->division_type != PAR_DIVISION_BLOCK || !region_is_loop(r, l) || !o || !o->Symbol))
            return "a conditional induction outside a loop of consecutive shares";
        /* the combination gives a tie to the lower processor, whose
         * position is the first only when the processors' iterations follow
         * each other in order; and the barrier of results in COMRT slots
         * would not wait for a location published beside them */
        if ((v->var_type == REDUCTION_MAX_MIN_LOC || v->location_link) &&
            (li->division_type == PAR_DIVISION_CYCLIC || opt_par_comrt || !o || o->Kind != OBJ_SCALAR))
            return "a reduction with a location";
        const bool per_processor = v->var_type >= PRIVATE && v->var_type <= REDUCTION_MAX_MIN_LOC;
        const bool control = o == Hopt_GetLoopControlVar(l);
        /* The parallel function reaches the serial function's frame only
         * through the carriers of its scalars: another variable of the frame
         * that it must read or write as it is (shared, or a copy's initial
         * or final value) keeps the region serial. */
        if (o && o->Symbol && (Sym_Class(o->Symbol) == CLASS_AUTO || Sym_Class(o->Symbol) == CLASS_REGISTER) &&
            !carried_frame_scalar(o) && !is_frame_array_reduction(v)) {
            if (!per_processor)
                return "a shared variable of the serial function's frame";
            if (!control && (v->var_type != PRIVATE || (v->flags & (ParVarInfo::need_init_value |
                                                                     ParVarInfo::need_final_value))))
                return "a copy of a frame variable with an initial or final value";
        }
        /* a shared compiler temporary goes through its carrier, which
         * holds only what the serial function set before the FORK: the
         * check of the references keeps a region that assigns it serial */
    }
    if (needs_control_var_final(l)) {
        const Object* cv = Hopt_GetLoopControlVar(l);
        if (cv->Symbol && (Sym_Class(cv->Symbol) == CLASS_AUTO || Sym_Class(cv->Symbol) == CLASS_REGISTER) &&
            !carried_frame_scalar(cv))
            return "the final value of a frame variable";
    }
    /* the references the copied code and the loop bounds make */
    const char* why = nullptr;
    auto check = [&](ILNode* n, bool in_region, const Loop* l) {
        if (why || !Dflow_IsRefNode(n))
            return;
        const Object* o = RP_Object(n);
        if (!o || o == Dflow_SideEffectObject())
            return;
        /* the processors would make the accesses in another order */
        if (o->Symbol && Sym_Is(o->Symbol, TI_IS_VOLATILE_QUALIFIED)) {
            why = "a volatile access";
            return;
        }
        if (Par_IsAccessAuxOperand(n))
            return;
        const ParVarInfo* v = l ? Par_FindVarInfo(const_cast<Object*>(o), l) : nullptr;
        /* the assigned flag is set beside an assignment statement */
        if (v && in_region && RP_IsDef(RP(n)) &&
            ((conditional_final(v) && !Par_IsAssignTarget(n)) ||
             (conditional_array(v) && !(IL_Parent(n) && Par_IsAssignTarget(IL_Parent(n)))))) {
            why = "a conditionally assigned variable set otherwise than by an assignment";
            return;
        }
        const bool per_processor = v && v->var_type >= PRIVATE && v->var_type <= REDUCTION_MAX_MIN_LOC;
        if (per_processor || (l && o == Hopt_GetLoopControlVar(l)))
            return;
        if (o->Kind == OBJ_TEMPORARY) {
            /* read through a static set before the FORK; one the region
             * sets would have to come back */
            if (in_region && RP_IsDef(RP(n)))
                why = "a shared compiler temporary that the region assigns";
        } else if (!o->Symbol) {
            why = "a reference without a symbol";
        } else if ((Sym_Class(o->Symbol) == CLASS_AUTO || Sym_Class(o->Symbol) == CLASS_REGISTER) &&
                   !carried_frame_scalar(o)) {
            why = "a shared variable of the serial function's frame";
        } else if (o->Kind != OBJ_SCALAR && o->Kind != OBJ_ARRAY) {
            why = "a reference through a pointer or a member";
        }
    };
    /* the references of the serial code and of the other loops are checked
     * against their own loop's variables, or as shared */
    for_each_region_ref(r, [&](ILNode* n) {
        const Loop* owner = loop_of_ref(loops, n);
        if (owner == l || (!owner && ls == loops.front()))
            check(n, true, owner);
    });
    std::vector<ILNode*> bounds = {Hopt_GetLoopInitialValue(l), Hopt_GetLoopLimitExp(l)};
    int32_t subtracts = 0;
    bounds.push_back(Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(l), &subtracts));
    for (const ParVarInfo* v = li->variables; v; v = v->next)
        bounds.push_back(static_cast<ILNode*>(v->induction_value));
    if (l->ParallelDirective_)
        bounds.push_back(l->ParallelDirective_->CyclicExpression);
    for (ILNode* b : bounds)
        if (b)
            IL_VisitPostOrder(b, [&](ILNode* n) { check(n, false, l); });
    return why;
}

namespace par_gen {

DictSymbol* new_param(const char* name, FunctionRecord* f)
{
    DictSymbol* p = new_symbol(name);
    set_symbol_code(p, index_code());
    Sym_SetKind(p, KIND_PARAMETER);
    Sym_SetClass(p, CLASS_AUTO);
    p->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    p->ByteOrBitSize = index_size();
    p->Boundary = (uint8_t)index_size();
    p->FuncNo = f->FuncNo;
    return p;
}

} // namespace par_gen

/* The parallel functions' parameters: the process number, and with
 * par,dynamic_proc_num the run-time processor count (else none). */
void Par_MakeParallelParams(FunctionRecord* f, DictSymbol** proc_no, DictSymbol** total_procs)
{
    *proc_no = new_param("_tk_process_no", f);
    f->NumOfParams = 1;
    f->DefParams = static_cast<DictSymbol**>(AllocSectionMemZero(DictMemSection, (int32_t)(2 * sizeof(DictSymbol*))));
    f->DefParams[0] = *proc_no;
    *total_procs = nullptr;
    if (opt_par_dynamic_proc_num) {
        *total_procs = new_param("_tk_total_process_num", f);
        f->DefParams[1] = *total_procs;
        f->NumOfParams = 2;
    }
}

void Par_DeclareCompLinkVar(void)
{
    DictSymbol*& kept = link_var.of();
    if (kept)
        return;
    DictSymbol* s = new_symbol("_tq_comp_link_var");
    set_symbol_code(s, index_code());
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    s->ByteOrBitSize = index_size();
    s->Boundary = (uint8_t)index_size();
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    kept = s;
}

namespace par_gen {

/* The C library's abort, which stops the program, once per unit (and
 * dictionary); compiler-generated, so the object names it as written. */
DictionaryBound<DictSymbol*> stopper;

DictSymbol* stop_routine(void)
{
    DictSymbol*& kept = stopper.of();
    if (!kept)
        kept = Dict_NewExternRoutine("_abort");
    return kept;
}

} // namespace par_gen

ILNode* Par_NewStopCall(void)
{
    ILNode* id = IL_NewNode(IL_ID);
    const TypePair t = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, stop_routine());
    ILNode* call = IL_NewNode(IL_CALL);
    const TypePair v = PE_TypeOfCode(ATTR_VOID);
    IL_SetNodeType(call, v.Attribute, v.TypeCode);
    IL_SetOperand(call, 2, id);
    return call;
}

std::string Par_NewFunctionName(const FunctionRecord* serial)
{
    char name[64];
    std::snprintf(name, sizeof name, "_parallel_func_%d_", (int)Par_ParallelFunctionCounter);
    return std::string(name) + Function_Name(serial);
}

DictSymbol* Par_NewFunctionSymbol(FunctionRecord* f, const FunctionRecord* serial)
{
    DictSymbol* s = new_symbol(Par_NewFunctionName(serial).c_str());
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_STATIC);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    Sym_SetDeclaredType(s, DT_OTHER);
    s->Func = f;
    s->FuncNo = f->FuncNo;
    return s;
}

FunctionRecord* Par_NewParallelFunction(FunctionRecord* serial)
{
    auto* f = static_cast<FunctionRecord*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(FunctionRecord)));
    f->FuncNo = Dict_BuildFunctionTable();
    f->IsParallelFunction = 1;
    f->ParallelParent = serial;
    f->Flags1 = serial->Flags1 & 1u;
    f->Options = serial->Options;
    f->SourceFileIndex = serial->SourceFileIndex;
    f->SourceLine = serial->SourceLine;
    f->LabelCounter = 1;
    f->Symbol = Par_NewFunctionSymbol(f, serial);
    /* compiled right after the serial function, like any other */
    f->NextCompile = serial->NextCompile;
    serial->NextCompile = f;
    f->NextDecl = serial->NextDecl;
    serial->NextDecl = f;
    return f;
}

/* --- the region's variables ------------------------------------------------------ */

ParVarInfo* Par_NewRegionVar(Object* o, ParRegion* r)
{
    auto* v = static_cast<ParVarInfo*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(ParVarInfo)));
    v->object = o;
    v->var_type = SHARED;
    v->next = static_cast<ParVarInfo*>(r->variables);
    r->variables = v;
    HashInsert(static_cast<HashTable*>(r->variable_table), (HashWord)o, (HashWord)v);
    return v;
}

ParVarInfo* Par_FindRegionVar(const Object* o, const ParRegion* r)
{
    if (!r || !r->variable_table)
        return nullptr;
    return reinterpret_cast<ParVarInfo*>(HashLookup(static_cast<HashTable*>(r->variable_table), (HashWord)o));
}

namespace par_gen {

/* The region whose variables Par_MarkDirectiveVar marks. */
ParRegion* marked_region = nullptr;

void mark_region_tree(const void* region)
{
    const auto* t = static_cast<const Triplet_Array*>(region);
    if (!t || Par_IsUnknownRegion(t) || Par_IsEmptyRegion(t))
        return;
    for (const Triplet_Array* a = t; a; a = Par_NextSection(a))
        for (int32_t d = 0; d < Par_SectionDims(a); ++d)
            if (const ILNode* triplet = Par_SectionTriplet(a, d))
                IL_WalkTreePreOrder(const_cast<ILNode*>(triplet), Par_MarkDirectiveVar);
}

} // namespace par_gen

/* A variable that a subscript range of a parallel loop's variable names is
 * read by the parallel function even when no statement of the region
 * reads it, so its value is passed in. */
void Par_MarkDirectiveVar(ILNode* n)
{
    ILNode* ref = Get_RefPoint_Node_Of_Exp(n);
    if (!ref || !RP(ref) || !RP_Object(ref))
        return;
    Object* o = RP_Object(ref);
    ParVarInfo* v = Par_FindRegionVar(o, marked_region);
    if (!v)
        v = Par_NewRegionVar(o, marked_region);
    v->flags |= ParVarInfo::has_use | ParVarInfo::need_init_value;
}

void Par_MarkDirectiveVars(const ParSection* s)
{
    if (s->kind != PAR_SECTION_PARALLEL_LOOP) {
        for (const ParSection* c = s->first_child; c; c = c->next)
            Par_MarkDirectiveVars(c);
        return;
    }
    for (const ParVarInfo* v = s->object ? info(s->object)->variables : nullptr; v; v = v->next) {
        mark_region_tree((v->flags & ParVarInfo::is_allocatable_reduction_array_by_declaration) ? v->decl_region
                                                                                                 : v->def_region);
        mark_region_tree(v->exposed_use_region);
    }
}

void Par_BuildRegionVarTable(ParRegion* r)
{
    r->variable_table = HashCreate(128, PAR_MemSection);
    r->variables = nullptr;
    const ParSection* head = r->control_section ? r->control_section->first_child : nullptr;
    if (!head || (head->kind != PAR_SECTION_PARALLEL_LOOP && head->kind != PAR_SECTION_SERIAL_LOOP) || !head->object)
        gen_error(__LINE__, "リージョン先頭がループでない");
    Loop* head_loop = head->object;
    BBlock* preheader = head_loop->LoopPreheader;
    const ILNode* init = Hopt_GetLoopInitStmt(head_loop);
    const ILNode* init_head = init ? IL_GetStmtHead(init) : nullptr;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            continue;
        uint32_t flags = 0;
        bool initial = false;
        auto count = [&](const RefBlock* rb, bool only_init) {
            /* an omitted RefBlock stands for a DEFINE_AND_USE dummy on each
             * call reference of the block, in the call's statement */
            if (rb->RefBlockFlags & RBF_RefPointIsOmitted) {
                const RefBlock* calls = RB_StandInRefs(rb);
                if (!calls)
                    gen_error(__LINE__, "参照テーブルが省略されている");
                for (ILNode* u = calls->FirstRefPoint; u; u = RP(u)->NextRef)
                    if (!only_init || (init_head && IL_GetStmtHead(u) == init_head)) {
                        initial = initial || only_init;
                        flags |= ParVarInfo::has_dummy_ref | ParVarInfo::has_def | ParVarInfo::has_use;
                    }
                return;
            }
            for (ILNode* ref = rb->FirstRefPoint; ref; ref = RP(ref)->NextRef) {
                if (!only_init || (init_head && IL_GetStmtHead(ref) == init_head)) {
                    const RefPoint* p = RP(ref);
                    if (only_init)
                        initial = true;
                    if (RP_Type(p) == ALIAS_REF)
                        flags |= ParVarInfo::has_alias_ref;
                    if (RP_Type(p) == DUMMY_REF)
                        flags |= ParVarInfo::has_dummy_ref;
                    if (RP_IsDef(p))
                        flags |= ParVarInfo::has_def;
                    if (RP_IsUse(p))
                        flags |= ParVarInfo::has_use;
                }
                if (ref == rb->LastRefPoint)
                    break;
            }
        };
        if (preheader && init_head)
            if (const RefBlock* rb = Get_RefBlock_In_BBlock(preheader, o))
                count(rb, true);
        for (BBlock* b = r->first_block; b; b = b->Sequence) {
            if (const RefBlock* rb = Get_RefBlock_In_BBlock(b, o))
                count(rb, false);
            if (b == r->last_block)
                break;
        }
        if (!(flags & (ParVarInfo::has_def | ParVarInfo::has_use)))
            continue;
        ParVarInfo* v = Par_NewRegionVar(o, r);
        v->flags = flags | (initial ? ParVarInfo::need_init_value : 0u);
    }
    G.region = r;
    marked_region = r;
    Par_MarkDirectiveVars(r->control_section);
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        bool entered = false;
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
            entered = entered || !Par_IsBlockInRegion(e->BBlock_, r);
        for (ParVarInfo* v = static_cast<ParVarInfo*>(r->variables); entered && v; v = v->next)
            if ((v->flags & ParVarInfo::has_use) && !(v->flags & ParVarInfo::need_init_value) &&
                Is_Object_Live_At_BBlock_Entry(b, static_cast<Object*>(v->object)))
                v->flags |= ParVarInfo::need_init_value;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            if (Par_IsBlockInRegion(e->BBlock_, r))
                continue;
            for (ParVarInfo* v = static_cast<ParVarInfo*>(r->variables); v; v = v->next)
                if ((v->flags & ParVarInfo::has_def) &&
                    Is_Object_Live_At_BBlock_Entry(e->BBlock_, static_cast<Object*>(v->object)))
                    v->flags |= ParVarInfo::need_final_value;
        }
        if (b == r->last_block)
            break;
    }
}

/* The variables the region writes that nothing reads after it are dead at
 * the end of the parallel function: the back end need not keep their last
 * values. */
void Par_GenDeadSymbolInfo(BBlock* b, const ParRegion* r)
{
    for (const ParVarInfo* v = static_cast<const ParVarInfo*>(r->variables); v; v = v->next) {
        const auto* o = static_cast<const Object*>(v->object);
        if (!(v->flags & ParVarInfo::has_def) || (v->flags & ParVarInfo::need_final_value) || !o->Symbol)
            continue;
        ILNode* n = IL_NewNode(IL_INFO_LIST);
        IL_SetInfoKind(n, (uint32_t)INFO_KIND_DEAD_SYMBOL);
        IL_SetWordPtr(n, 3, o->Symbol);
        put_end(b, n);
    }
}

void Par_GenRegionBody(ParRegion* region, bool conditional_fork, BBlock** first, BBlock** last)
{
    G.loops = Par_NewStack(parallel_gen_MemSection, (int32_t)opt_par_max_nest_depth + 1);
    G.region = region;
    G.conditional_fork = conditional_fork;
    /* the loops of the region run in the parallel function: above them
     * the serial function's */
    const ParSection* outer = outermost_loop_section(region->control_section);
    G.root = outer ? outer->object->ParentLoop : nullptr;
    Par_GenSection(region->control_section, first, last);
}

FunctionRecord* Par_MakeParallelFunction(ParRegion* region, bool conditional_fork)
{
    FunctionRecord* serial = current_function;
    ++Par_ParallelFunctionCounter;
    FunctionRecord* f = Par_NewParallelFunction(serial);
    DictSymbol *proc_no = nullptr, *total_procs = nullptr;
    Par_MakeParallelParams(f, &proc_no, &total_procs);
    Par_DeclareCompLinkVar();

    Par_BeginGeneration(serial, f, proc_no, total_procs);
    Par_ResetVarCaches(region->control_section);
    CreateMemSection(&parallel_gen_MemSection, "&parallel_gen_MemSection");
    if (opt_par_comre)
        Par_ClearComreTable();

    BBlock* start = BBlock_New();
    start->Kind = BB_START;
    BBlock* pro = BBlock_New();
    pro->Kind = BB_FUNC_PRO;
    BBlock* epi = BBlock_New();
    epi->Kind = BB_FUNC_EPI;
    BBlock* end = BBlock_New();
    end->Kind = BB_END;
    Par_GenDeadSymbolInfo(epi, region);
    BBlock *bf = nullptr, *bl = nullptr;
    Par_GenRegionBody(region, conditional_fork, &bf, &bl);
    BBlock *prologue = nullptr, *prologue_last = nullptr;
    Par_GenComreLoads(&prologue, &prologue_last);
    BBlock_Connect(start, pro, EDGE_UNCOND);
    BBlock_Connect(pro, prologue, EDGE_UNCOND);
    if (total_procs) {
        Chain check = gen_count_check();
        BBlock_Connect(prologue_last, check.first, EDGE_UNCOND);
        BBlock_Connect(check.last, bf, EDGE_UNCOND);
    } else {
        BBlock_Connect(prologue_last, bf, EDGE_UNCOND);
    }
    BBlock_Connect(bl, epi, EDGE_UNCOND);
    BBlock_Connect(epi, end, EDGE_UNCOND);
    std::unordered_map<const BBlock*, bool> seen;
    G.order_tail = nullptr;
    Par_OrderBlocks(start, seen);
    /* the epilogue and the end close the chain */
    for (BBlock* b : {epi, end}) {
        if (b->BackSequence)
            b->BackSequence->Sequence = b->Sequence;
        if (b->Sequence)
            b->Sequence->BackSequence = b->BackSequence;
        b->Sequence = b->BackSequence = nullptr;
    }
    BBlock* lastb = start;
    while (lastb->Sequence)
        lastb = lastb->Sequence;
    lastb->Sequence = epi;
    epi->BackSequence = lastb;
    epi->Sequence = end;
    end->BackSequence = epi;
    f->FirstBBlock = start;
    f->LastBBlock = end;

    if (opt_par_parallel_func_dump) {
        char name[64];
        std::snprintf(name, sizeof name, "PARALLEL_FUNC_DUMP_%d", (int)Par_ParallelFunctionCounter);
        FILE* out = std::fopen(name, "w");
        if (!out)
            gen_error(__LINE__, "並列関数のダンプファイルが開けない");
        Hopt_DumpFunction(out, f);
        std::fclose(out);
    }
    DeleteMemSection(parallel_gen_MemSection);
    parallel_gen_MemSection = nullptr;
    Par_EndGeneration();
    return f;
}

void Par_GenInlineMaster(ParRegion* region, bool conditional_fork, BBlock** out_first, BBlock** out_last)
{
    FunctionRecord* serial = current_function;
    /* the master reaches the serial function's frame through the same
     * carriers as the other processors: it works on them while they do */
    const auto carriers = G.saved_temps;
    Par_BeginGeneration(serial, serial, nullptr, nullptr);
    Par_ResetVarCaches(region->control_section);
    G.saved_temps = carriers;
    /* the code goes into the analysed serial function: its blocks need the
     * analysis records, and its trees are registered below */
    function_analysis_active = G.saved_analysis;
    Analyze_RefPointsActive = G.saved_refs;
    const Par_ProcNoSymbols made = Par_MakeProcNoSymbol(serial);
    G.proc_no = made.proc_no;
    G.total_procs = made.total_procs;
    CreateMemSection(&parallel_gen_MemSection, "&parallel_gen_MemSection");
    inline_loop_map = HashCreate(128, PAR_MemSection);
    BBlock *bf = nullptr, *bl = nullptr;
    Par_GenRegionBody(region, conditional_fork, &bf, &bl);
    BBlock* m1 = BBlock_New();
    put_end(m1, Par_NewBarrierNode(1, true, true));
    put_end(m1, assign(Par_NewIdNode(G.proc_no), cst(0)));
    BBlock* m2 = BBlock_New();
    put_end(m2, Par_NewBarrierNode(2, true, true));
    if (bf) {
        BBlock_Connect(m1, bf, EDGE_UNCOND);
        BBlock_Connect(bl, m2, EDGE_UNCOND);
    } else {
        BBlock_Connect(m1, m2, EDGE_UNCOND);
    }
    register_blocks(m1, m2);
    DeleteMemSection(parallel_gen_MemSection);
    parallel_gen_MemSection = nullptr;
    Par_EndGeneration();
    *out_first = m1;
    *out_last = m2;
}

void Par_GenerateParallelFunctions(void)
{
    if (!Par_HasParallelRegions())
        return;
    inline_loop_map = nullptr;
    Par_ForgetAllocRoutines();
    /* each procedure of the last interprocedural pass has areas of its own */
    if (Par_IpsPass == PAR_IPS_PPT) {
        /* a procedure parallelized in its caller is prepared in place:
         * every processor calls it */
        if (Par_IsCalleeRegion(Par_RegionList)) {
            Par_GenCalleeProcedure(current_function);
            Par_FreeDeferredTrees();
            return;
        }
    }
    /* every table from the serial function as it stands, before a FORK
     * replaces any region */
    for (ParRegion* r = Par_RegionList; r; r = r->next)
        if (!Par_RegionRefusal(r))
            Par_BuildRegionVarTable(r);
    bool made = false;
    for (ParRegion* r = Par_RegionList; r; r = r->next) {
        if (const char* why = Par_RegionRefusal(r)) {
            if (opt_par_verbose)
                std::printf("region %d stays serial: %s\n", (int)r->number, why);
            continue;
        }
        /* the condition is the serial function's: made before the
         * generation moves to the parallel function's sections */
        bool loop_decides = false;
        ILNode* condition = Par_ForkCondition(r, &loop_decides);
        FunctionRecord* f = Par_MakeParallelFunction(r, loop_decides);
        BBlock *master_first = nullptr, *master_last = nullptr;
        if (opt_par_inline)
            Par_GenInlineMaster(r, loop_decides, &master_first, &master_last);
        Par_ReplaceRegionByFork(r, f, condition, master_first, master_last);
        made = true;
    }
    if (!made)
        return;
    CflowUpdateScope(25);
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
    if (opt_par_inline)
        Par_RestoreLoopInfo(Cflow_ScopeRootLoop(), inline_loop_map);
    inline_loop_map = nullptr;
}
