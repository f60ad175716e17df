/*
 * Scope division: a function too large for the data-flow analyses is cut into
 * connected pieces of at most cflow,maxrefs reference points, taken along a
 * function-wide depth-first chain; a loop stays whole in one scope while its
 * weighted size fits cflow,loop_maxrefs.  Every edge between two scopes is cut
 * by a pair of new empty blocks, an exit block of the source scope and an entry
 * block of the target scope, so that each scope has explicit entries and exits.
 *
 * Also here: the re-division of interprocedural mode, the numbering of source DO
 * loops, the reordering of the block sequence into depth-first order, and the
 * pseudo-vector notice for a loop header that loses its directives.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include <initializer_list>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_message.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/il_make.h"
#include "Option/kx_option.h"

int32_t Cflow_ScopeCount;

Scope* CflowNewScope(void)
{
    auto* s = static_cast<Scope*>(AllocSectionMemZero(CflowFuncMemSection, (int32_t)sizeof(Scope)));
    s->ScopeNumber = ++Cflow_ScopeCount;
    s->OwnerFunction = current_function;
    if (!current_function->FirstScope || Cflow_ScopeCount == 1)
        current_function->FirstScope = s;
    else if (current_scope)
        current_scope->NextScope = s;
    current_scope = s;
    return s;
}

void CflowAddBBlockToScope(BBlock* b)
{
    Scope* s = current_scope;
    s->NumOfRefs += b->Ext->NumOfRefs;
    Cflow_SetScopeOf(b, s);
    if (b->Kind == BB_END)
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
            BBlock* p = e->BBlock_;
            if (p->Kind == BB_FUNC_EPI && !p->HeadPredList) {
                s->NumOfRefs += p->Ext->NumOfRefs;
                Cflow_SetScopeOf(p, s);
                break;
            }
        }
}

namespace {

/* A scope of a switch has an exit per case, added one at a time: the append
 * starts from the kept tail while the list's count (before this append) is
 * the one the last append left. */
void append_node(BBlockListNode** head, ScopeListTail& tail, int32_t count, BBlock* b)
{
    BBlockListNode* n = CflowMakeBBlockListNode(b, CflowFuncMemSection);
    BBlockListNode** p = *head && tail.cell && tail.count == count ? &tail.cell->next : head;
    while (*p)
        p = &(*p)->next;
    *p = n;
    tail.cell = n;
    tail.count = count + 1;
}

} // namespace

void CflowAddScopeEntry(Scope* s, BBlock* b)
{
    append_node(&s->EntryList, s->EntryTail, s->NumOfScopeEntries, b);
    ++s->NumOfScopeEntries;
    Cflow_SetBoundaryFlags(b->Ext, EXT_BB_SCOPE_ENTRY, true);
}

void CflowAddScopeExit(Scope* s, BBlock* b)
{
    append_node(&s->ExitList, s->ExitTail, s->NumOfScopeExits, b);
    ++s->NumOfScopeExits;
    Cflow_SetBoundaryFlags(b->Ext, EXT_BB_SCOPE_EXIT, true);
}

namespace {

/* The function-wide depth-first chain: a post-order walk from the first block,
 * last edge first, not past the last block; unreached blocks follow in sequence
 * order.  Returns the chain's first block. */
BBlock* function_chain(FunctionRecord* f)
{
    for (BBlock* b : IL_SequenceBlocks(f)) {
        b->Ext->BlockFlags &= ~EXT_BB_VISITED;
        Cflow_SetScopeOf(b, nullptr);
        Cflow_SetDfnNext(b, nullptr);
        b->Ext->DFN_Prev = nullptr;
    }
    BBlock* head = nullptr;
    auto put_front = [&](BBlock* b) {
        Cflow_SetDfnNext(b, head);
        if (head) head->Ext->DFN_Prev = b;
        b->Ext->DFN_Prev = nullptr;
        head = b;
    };
    struct Frame {
        BBlock* b;
        BBlockEdge* e;
    };
    std::vector<Frame> stack;
    BBlock* first = f->FirstBBlock;
    first->Ext->BlockFlags |= EXT_BB_VISITED;
    stack.push_back({first, first == f->LastBBlock ? nullptr : first->TailSuccList});
    while (!stack.empty()) {
        Frame& fr = stack.back();
        BBlock* next = nullptr;
        while (fr.e) {
            BBlock* t = fr.e->BBlock_;
            fr.e = fr.e->Prev;
            if (t->Ext && !(t->Ext->BlockFlags & EXT_BB_VISITED)) {
                next = t;
                break;
            }
        }
        if (next) {
            next->Ext->BlockFlags |= EXT_BB_VISITED;
            stack.push_back({next, next == f->LastBBlock ? nullptr : next->TailSuccList});
        } else {
            BBlock* done = fr.b;
            stack.pop_back();
            put_front(done);
        }
    }
    BBlock* tail = head;
    while (tail && tail->Ext->DFN_Next)
        tail = tail->Ext->DFN_Next;
    for (BBlock* b : IL_SequenceBlocks(f))
        if (!(b->Ext->BlockFlags & EXT_BB_VISITED)) {
            b->Ext->DFN_Prev = tail;
            if (tail) Cflow_SetDfnNext(tail, b); else head = b;
            tail = b;
        }
    for (BBlock* b : IL_SequenceBlocks(f)) b->Ext->BlockFlags &= ~EXT_BB_VISITED;
    return head;
}

bool has_parallel_pragma(const BBlock* h) { return CflowHasParallelDirective(h); }

/* The limits of one block, cflow,maxrefs and cflow,loop_maxrefs, lowered
 * where the block's calls outweigh its references. */
struct BlockLimits {
    int64_t maxrefs, loop_maxrefs;
};

BlockLimits limits_of(const BBlock* b, bool call_heavy)
{
    BlockLimits limits{Cflow_MaxRefs(), opt_cflow_loop_maxrefs};
    const int64_t refs = b->Ext->NumOfRefs, calls = b->Ext->NumOfCalls;
    if (!call_heavy || refs == 0 || (int64_t)opt_cflow_call_weight * refs >= 100 * calls)
        return limits;
    limits.loop_maxrefs = opt_cflow_call_bblock_maxrefs;
    if (opt_cflow_call_bblock_maxrefs < limits.maxrefs)
        limits.maxrefs = opt_cflow_call_bblock_maxrefs;
    return limits;
}

void sequence_unlink(FunctionRecord* f, BBlock* b);
void sequence_after(FunctionRecord* f, BBlock* b, BBlock* pos);

/* Splits B before the statement head `cut` while the division runs: the new
 * block follows B in the division's chain and in the block sequence, has no
 * scope yet, and takes the counts of the statements it receives; `kept` is the
 * number of references left in B. */
/* A function of the C form of the IL read back: its statements weigh what
 * the written statements they describe weigh (set for the division of a
 * function whose statements call the form's builtins). */
bool weigh_written = false;
bool reading_back() { return weigh_written; }

/* The references and the calls of a statement as the division weighs them. */
int32_t refs_of_statement(const ILNode* tree)
{
    return reading_back() ? ILMake_WrittenWeightOf(tree).refs : Count_RefPoints_Of_Tree(tree);
}
int32_t calls_of_statement(const ILNode* tree)
{
    return reading_back() ? ILMake_WrittenWeightOf(tree).calls : Count_Calls_Of_Tree(tree);
}

BBlock* split_before(BBlock* B, ILNode* cut, int64_t kept)
{
    int32_t calls = 0;
    for (ILNode* h = cut; h; h = IL_NextElement(h))
        calls += calls_of_statement(IL_Op(h, 1));
    BBlock* N = BBlock_Split(B, IL_Op(cut, 1));
    /* the division's chain */
    N->Ext->DFN_Prev = B;
    Cflow_SetDfnNext(N, B->Ext->DFN_Next);
    if (B->Ext->DFN_Next)
        B->Ext->DFN_Next->Ext->DFN_Prev = N;
    Cflow_SetDfnNext(B, N);
    /* the block sequence: the new block takes B's place as the fall-through */
    sequence_unlink(current_function, N);
    sequence_after(current_function, N, B);
    Cflow_SetScopeOf(N, nullptr);
    N->Ext->NumOfRefs = (int32_t)(B->Ext->NumOfRefs - kept);
    N->Ext->NumOfRefsWithAlias = B->Ext->NumOfRefsWithAlias > kept ? (int32_t)(B->Ext->NumOfRefsWithAlias - kept) : 0;
    N->Ext->NumOfCalls = calls;
    B->Ext->NumOfRefs = (int32_t)kept;
    B->Ext->NumOfRefsWithAlias = (int32_t)kept;
    B->Ext->NumOfCalls = B->Ext->NumOfCalls > calls ? B->Ext->NumOfCalls - calls : 0;
    return N;
}

/* Cuts B before the first statement that does not fit M (the second one when
 * the first alone is too large).  Returns the new block, or null when B stays
 * whole; *piece receives the references left in B.  In the LIL form read
 * back a pushed argument and its release are statements of their own, and a
 * node is built by a statement before the one that takes it: the cut goes
 * no earlier than the first place where the written form allows it, so
 * that no scope is left with the stack moved. */
BBlock* split_to_fit(BBlock* B, int64_t M, int64_t* piece)
{
    ILNode* first = B->Stmt ? IL_ListFirst(B->Stmt) : nullptr;
    const std::vector<bool> may_cut = opt_lilgen_lil_make ? ILMake_WrittenCutPoints(first) : std::vector<bool>();
    int64_t sum = 0;
    size_t index = 0;
    ILNode* cut = nullptr;
    for (ILNode* h = first; h; h = IL_NextElement(h), ++index) {
        const int32_t n = refs_of_statement(IL_Op(h, 1));
        if (sum + n > M && h != first && (may_cut.empty() || may_cut[index])) {
            cut = h;
            break;
        }
        sum += n;
    }
    *piece = B->Ext->NumOfRefs;
    if (!cut)
        return nullptr; /* one statement, or no place to cut: the block is the piece */
    *piece = sum;
    return split_before(B, cut, sum);
}

/* An oversized block in pieces of at most M references, each piece in a scope
 * of its own.  Returns the block that the walk goes on with. */
BBlock* place_oversized(BBlock* B, int64_t M, int64_t& acc)
{
    for (;;) {
        int64_t piece = 0;
        BBlock* N = split_to_fit(B, M, &piece);
        if (!N && B->Stmt && IL_ListFirst(B->Stmt) && !IL_NextElement(IL_ListFirst(B->Stmt))) {
            /* a single statement above the limit forms a piece by itself */
            CflowAddBBlockToScope(B);
            CflowNewScope();
            acc = 0;
            return B->Ext->DFN_Next;
        }
        if (!N) {
            CflowAddBBlockToScope(B);
            return B->Ext->DFN_Next;
        }
        CflowAddBBlockToScope(B);
        CflowNewScope();
        acc = 0;
        if (N->Ext->NumOfRefs <= M)
            return N;
        B = N;
    }
}

/* Blocks ending in an assigned goto, in the order the division met them. */
std::vector<BBlock*> goto_blocks;

void divide(BBlock* chain, bool call_heavy)
{
    CflowNewScope();
    int64_t acc = 0;
    BBlock* last_noticed = nullptr;
    for (BBlock* B = chain; B;) {
        if (B->Ext->BelongingScope) {
            B = B->Ext->DFN_Next;
            continue;
        }
        const BlockLimits limits = limits_of(B, call_heavy);
        const int64_t M = limits.maxrefs, LM = limits.loop_maxrefs;
        /* a loop whose header follows B */
        BBlock* H = nullptr;
        for (BBlockEdge* e = B->HeadSuccList; e && !H; e = e->Next)
            if (e->BBlock_->Kind == BB_LOOP_HEAD)
                H = e->BBlock_;
        BBlock* L = nullptr;
        int64_t sum = 0;
        if (H) {
            for (BBlock* x = H; x; x = x->Ext->DFN_Next) {
                sum += x->Ext->NumOfRefs;
                if (Cflow_EndsInAssignedGoto(x))
                    break;
                if (BBlock_HasEdge(x, H)) {
                    L = x;
                    break;
                }
            }
        }
        if (L) {
            const int64_t W = (int64_t)opt_cflow_loop_weight * (B->Ext->NumOfRefs + sum);
            if (opt_cflow_refpoint_num)
                std::printf("      LoopRefPointNum= %d\n", (int)W);
            bool place = true;
            if (M == 0 || W + acc <= M || (opt_cflow_no_divide_loop_directed_parallel && has_parallel_pragma(H))) {
                acc += W;
            } else if (W <= LM) {
                if (acc != 0)
                    CflowNewScope();
                acc = W;
            } else if (W - B->Ext->NumOfRefs <= LM) {
                CflowNewScope();
                acc = W;
            } else {
                place = false;
                if (H != last_noticed && ((uint32_t)H->Words[0] & (1u << 4))) {
                    CflowDropPseudoVecDirective(8, H);
                    last_noticed = H;
                }
            }
            if (place) {
                CflowAddBBlockToScope(B);
                for (BBlock* x = H;; x = x->Ext->DFN_Next) {
                    if (!x->Ext->BelongingScope)
                        CflowAddBBlockToScope(x);
                    if (x == L)
                        break;
                }
                B = B->Ext->DFN_Next;
                continue;
            }
        }
        /* an ordinary block */
        if (Cflow_EndsInAssignedGoto(B))
            goto_blocks.push_back(B);
        const int64_t R = B->Ext->NumOfRefs;
        if (M != 0 && R + acc > M) {
            if (!((B->Kind == BB_FUNC_EPI && !B->HeadPredList) || B->Kind == BB_END)) {
                if (acc != 0)
                    CflowNewScope();
                acc = 0;
            }
        }
        if (M != 0 && R > M && B->Kind != BB_END && !(B->Kind == BB_FUNC_EPI && !B->HeadPredList)) {
            B = place_oversized(B, M, acc);
            continue;
        }
        CflowAddBBlockToScope(B);
        acc += R;
        B = B->Ext->DFN_Next;
    }
    if (current_function->FirstScope == current_scope)
        current_scope->ScopeFlags |= SCOPE_IS_SCOPE_FUNCTION;
}

Scope* scope_of(const BBlock* b) { return b->Ext->BelongingScope; }

/* Moves a placed block into the current scope. */
void move_into_current_scope(BBlock* b)
{
    if (Scope* old = b->Ext->BelongingScope) {
        if (old == current_scope)
            return;
        old->NumOfRefs -= b->Ext->NumOfRefs;
    }
    CflowAddBBlockToScope(b);
}

/* The blocks that end in an assigned goto, each cut down to the goto alone,
 * and empty landing blocks in front of their targets form one scope of their
 * own: the goto's targets are not known, so the scope must hold every edge it
 * may take. */
void make_assigned_goto_scope(void)
{
    current_scope->ScopeFlags &= ~SCOPE_IS_SCOPE_FUNCTION;
    CflowNewScope();
    std::vector<BBlock*> gotos;
    for (BBlock* B : goto_blocks) {
        /* an oversized block was cut while it was placed: the goto ends its last piece */
        while (B && !Cflow_EndsInAssignedGoto(B))
            B = B->Ext->DFN_Next;
        if (!B)
            continue;
        ILNode* last = IL_ListLast(B->Stmt);
        if (IL_ListFirst(B->Stmt) != last) {
            Scope* old = scope_of(B);
            BBlock* N = split_before(B, last, B->Ext->NumOfRefs - Count_RefPoints_Of_Tree(IL_Op(last, 1)));
            if (old)
                old->NumOfRefs -= N->Ext->NumOfRefs;
            B = N;
        }
        move_into_current_scope(B);
        gotos.push_back(B);
    }
    for (BBlock* B : gotos)
        for (BBlockEdge* e = B->HeadSuccList; e; e = e->Next) {
            BBlock* T = e->BBlock_;
            if (T == B || scope_of(T) == current_scope)
                continue;
            if (T->Stmt && IL_ListFirst(T->Stmt)) {
                /* the statements stay in the target's scope, in a block after it */
                Scope* target_scope = scope_of(T);
                BBlock* N = split_before(T, IL_ListFirst(T->Stmt), 0);
                Cflow_SetScopeOf(N, target_scope);
            }
            move_into_current_scope(T);
        }
}

void give_scope(BBlock* b, Scope* s) { Cflow_SetScopeOf(b, s); }

void cut_scope_edge(BBlock* F, BBlock* T)
{
    BBlock* origin = F;
    ILNode* ret = nullptr;
    if (F->Kind == BB_FUNC_EPI || F->Kind == BB_ENTRY_EPI) {
        ILNode* last = Cflow_EndStmt(F, 0);
        if (last && IL_Kind(last) == IL_RETURN)
            ret = BBLOCK_NODE_EXTRACT(last);
    }
    Scope* fs = scope_of(F);
    Scope* ts = scope_of(T);
    if (!(F->Ext->BlockFlags & EXT_BB_SCOPE_EXIT)) {
        BBlock* X = BBlock_InsertOnEdge(F, T);
        give_scope(X, fs);
        if (X->Label && IL_ListFirst(X->Label)) {
            X = BBlock_InsertOnEdge(X, T);
            give_scope(X, fs);
        }
        if (X->Kind == BB_FUNC_PRO || X->Kind == BB_ENTRY_PRO) {
            X = BBlock_InsertOnEdge(X, T);
            give_scope(X, fs);
        }
        CflowAddScopeExit(fs, X);
        F = X;
    }
    if (!(T->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY)) {
        BBlock* Y = BBlock_InsertOnEdge(F, T);
        give_scope(Y, ts);
        if (Y->Kind == BB_FUNC_EPI || Y->Kind == BB_ENTRY_EPI) {
            if (ret) {
                BBlock_InsertStmt(nullptr, ret, Y, 0);
                ret = nullptr;
            }
            Y = BBlock_InsertOnEdge(F, Y);
            give_scope(Y, ts);
        }
        CflowAddScopeEntry(ts, Y);
    }
    /* A RETURN that found no new epilogue block goes back where it came from. */
    if (ret)
        BBlock_InsertStmt(nullptr, ret, origin, 0);
}

} // namespace

void CflowFindScopeEntriesAndExits(void)
{
    FunctionRecord* f = current_function;
    std::vector<BBlock*> chain;
    /* the chain left by the division */
    BBlock* first = f->FirstBBlock;
    while (first->Ext->DFN_Prev)
        first = first->Ext->DFN_Prev;
    for (BBlock* b = first; b; b = b->Ext->DFN_Next)
        chain.push_back(b);
    for (BBlock* B : chain) {
        Scope* S = scope_of(B);
        current_scope = S;
        ++S->NumOfBBlocks;
        if (B->Kind == BB_START) {
            CflowAddScopeEntry(S, B);
        } else {
            for (BBlockEdge* e = B->HeadPredList; e;) {
                if (scope_of(e->BBlock_) != S) {
                    cut_scope_edge(e->BBlock_, B);
                    e = B->HeadPredList;
                } else {
                    e = e->Next;
                }
            }
        }
        if (B->Kind == BB_END) {
            CflowAddScopeExit(S, B);
        } else {
            for (BBlockEdge* e = B->HeadSuccList; e;) {
                if (scope_of(e->BBlock_) != S) {
                    cut_scope_edge(B, e->BBlock_);
                    e = B->HeadSuccList;
                } else {
                    e = e->Next;
                }
            }
        }
    }
}

void CflowDivideFunction(void)
{
    FunctionRecord* f = current_function;
    if (f == unit_root)
        return;
    Cflow_ScopeCount = 0;
    f->FirstScope = nullptr;
    current_scope = nullptr;
    BBlock* chain = function_chain(f);
    int64_t refs = 0;
    for (BBlock* b : IL_SequenceBlocks(f)) refs += b->Ext->NumOfRefs;
    /* the C form read back is divided as the written function was: each
     * block weighs the references and calls that its statements describe
     * (a division again, whose counts are cleared, stays as it is) */
    weigh_written = (opt_lilgen_lil_make || opt_lilgen_mil_make) && refs != 0 && ILMake_IsWrittenFunction(f);
    if (weigh_written) {
        refs = 0;
        for (BBlock* b : IL_SequenceBlocks(f)) {
            int64_t block_refs = 0, block_calls = 0;
            if (b->Stmt && IL_IsList(b->Stmt))
                for (ILNode* h : IL_Stmts(b)) {
                    const ILMakeWrittenWeight w = ILMake_WrittenWeightOf(IL_Op(h, 1));
                    block_refs += w.refs;
                    block_calls += w.calls;
                }
            b->Ext->NumOfRefs = b->Ext->NumOfRefsWithAlias = (int32_t)block_refs;
            b->Ext->NumOfCalls = (int32_t)block_calls;
            refs += block_refs;
        }
    }
    int64_t calls = 0;
    for (BBlock* b : IL_SequenceBlocks(f)) calls += b->Ext->NumOfCalls;
    if (opt_cflow_refpoint_num)
        std::printf("Func= %s  RefPointNum= %d\n", Function_Name(f), (int)refs);
    const bool call_heavy = opt_cflow_call_in_func != 0 && calls > opt_cflow_call_in_func && opt_cflow_call_weight != 0 &&
                            refs != 0 && (int64_t)opt_cflow_call_weight * refs < 100 * calls;
    goto_blocks.clear();
    divide(chain, call_heavy);
    weigh_written = false;
    if (Cflow_MaxRefs() != 0 && !goto_blocks.empty())
        make_assigned_goto_scope();
    goto_blocks.clear();
    CflowFindScopeEntriesAndExits();
    /* the index-initialization blocks of structure-copy loops join the block before them */
    for (BBlock* b = chain; b;) {
        BBlock* next = b->Ext->DFN_Next;
        if (b->Kind == BB_MILGEN_DIVIDED) {
            b->Kind = BB_OTHER;
            if (BBlock* prev = b->Ext->DFN_Prev)
                BBlock_MergeWithSucc(prev, b);
        }
        b = next;
    }
    current_scope = nullptr;
}

void CflowRedivideFunction(void)
{
    FunctionRecord* f = current_function;
    f->FirstScope = nullptr;
    Cflow_ScopeCount = 0;
    for (BBlock* b : IL_SequenceBlocks(f)) {
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) IL_SetWordPtr(h, IL_WORD_STMT_ORDER, nullptr);
        ExtendedBBlock* x = b->Ext;
        Cflow_SetBoundaryFlags(x, EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT, false);
        x->BlockFlags &= ~(EXT_BB_LOOP_ENTRY | EXT_BB_LOOP_EXIT | EXT_BB_LOOP_PREHEADER);
        x->ForwardDominators = x->BackwardDominators = x->BackwardBBlocks = nullptr;
        x->Ext_Mopt = nullptr;
        x->BelongingLoop = nullptr;
        x->NumOfRefs = x->NumOfRefsWithAlias = 0;
    }
    CflowDivideFunction();
    for (Scope* s = f->FirstScope; s; s = s->NextScope) {
        current_scope = s;
        reAnalyzeFlowCFLOW();
        if (s->ExtendedScopeMopt)
            CFLOW_ERROR("MOPTのスコープ拡張テーブルが付いている");
    }
    current_scope = nullptr;
    for (MemSection* m : {CflowLoopMemSection, CflowDominatorMemSection, CflowScopeMemSection,
                          CflowBackwardBBlocksMemSection})
        if (m)
            FlushMemSection(m);
    Analyze_Live_Vars_For_Function();
}

void CflowRebuildScopes(void) { CflowRedivideFunction(); }

/* --- DO-loop numbers ------------------------------------------------------------- */

namespace {

int32_t latch_label_number(const Loop* l)
{
    if (!l->BackEdgeList)
        return 0;
    const BBlock* latch = l->BackEdgeList->second;
    if (!latch->Label)
        return 0;
    for (ILNode* d = IL_ListFirst(latch->Label); d; d = IL_NextElement(d)) {
        ILNode* id = IL_Op(d, 1);
        if (!id || IL_Kind(id) != IL_ID)
            continue;
        const DictSymbol* s = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
        if (!s || !s->Ident)
            continue;
        const char* name = s->Ident->text;
        if (std::strlen(name) >= 16)
            return 0;
        char* end = nullptr;
        const long v = std::strtol(name, &end, 10);
        return (end && *end == 0 && v > 0) ? (int32_t)v : 0;
    }
    return 0;
}

void set_do_numbers(Loop* l)
{
    for (; l; l = l->NextLoop) {
        l->DoLoopNumber = 0;
        if (l->DoLoop)
            l->DoLoopNumber = latch_label_number(l);
        if (l->DoLoopNumber == 0 && !CflowIsInnerMostLoop(l) && (l->LoopFlags & LOOP_HAS_DO_LABEL)) {
            for (const Loop* d = l->FirstChildLoop; d;) {
                const Loop* x = d;
                while (x->NextLoop)
                    x = x->NextLoop;
                if (!(x->LoopFlags & LOOP_HAS_DO_LABEL))
                    break;
                if (const int32_t n = latch_label_number(x)) {
                    l->DoLoopNumber = n;
                    break;
                }
                d = x->FirstChildLoop;
            }
        }
        set_do_numbers(l->FirstChildLoop);
    }
}

} // namespace

void CflowSetDoLoopNumbers(void)
{
    if (current_scope->RootLoop)
        set_do_numbers(current_scope->RootLoop);
}

/* --- the pseudo-vector notice ----------------------------------------------------- */

void CflowDropPseudoVecDirective(int32_t reason, BBlock* header)
{
    if (!opt_lopt_pseudovec_is_performed || !header->Stmt)
        return;
    int32_t line = -1;
    for (ILNode* h = IL_ListFirst(header->Stmt); h;) {
        ILNode* next = IL_NextElement(h);
        ILNode* s = IL_Op(h, 1);
        if (s && IL_Kind(s) == IL_PRAGMA) {
            BBlock_DeleteStmt(s, 1);
        } else if (s && IL_Kind(s) == IL_INFO_LIST && opt_lopt_pseudovec_diag && line < 0 &&
                   IL_InfoKind(s) == 0) {
            const Csym* c = IL_WordPtr<Csym>(s, 2);
            if (c && Csym_AttrCode(c) == 5)
                line = (int32_t)(Csym_Low(c) >> 8);
        }
        h = next;
        if (!header->Stmt)
            break;
    }
    if (line >= 0 && !opt_lopt_loop_diag)
        LogicalMsg_WritePhase(reason, line, nullptr);
}

/* --- the block sequence in depth-first order ----------------------------------- */

namespace {

void sequence_unlink(FunctionRecord* f, BBlock* b)
{
    if (b->BackSequence) b->BackSequence->Sequence = b->Sequence; else f->FirstBBlock = b->Sequence;
    if (b->Sequence) b->Sequence->BackSequence = b->BackSequence;
    b->Sequence = b->BackSequence = nullptr;
}

void sequence_after(FunctionRecord* f, BBlock* b, BBlock* pos)
{
    b->BackSequence = pos;
    b->Sequence = pos->Sequence;
    if (pos->Sequence) pos->Sequence->BackSequence = b;
    pos->Sequence = b;
    if (f->LastBBlock == pos)
        f->LastBBlock = b;
}

void sequence_before(FunctionRecord* f, BBlock* b, BBlock* pos)
{
    if (b == pos)
        return;
    sequence_unlink(f, b);
    b->Sequence = pos;
    b->BackSequence = pos->BackSequence;
    if (pos->BackSequence) pos->BackSequence->Sequence = b; else f->FirstBBlock = b;
    pos->BackSequence = b;
}

void sequence_in_dfn(bool keep_branches)
{
    FunctionRecord* f = current_function;
    BBlock* first = f->FirstBBlock;
    BBlock* last = f->LastBBlock;
    std::vector<BBlock*> old;
    for (BBlock* b = first; b; b = b->Sequence)
        old.push_back(b);
    for (BBlock* b : old) {
        b->Ext->BlockFlags &= ~EXT_BB_VISITED;
        b->Sequence = b->BackSequence = nullptr;
    }
    BBlock* head = nullptr;
    BBlock* tail = nullptr;
    auto put_front = [&](BBlock* b) {
        b->Sequence = head;
        if (head) head->BackSequence = b; else tail = b;
        head = b;
    };
    struct Frame {
        BBlock* b;
        BBlockEdge* e;
        bool forward;
    };
    auto frame = [&](BBlock* b) {
        if (b == last)
            return Frame{b, nullptr, false};
        const bool forward = keep_branches && ((uint32_t)b->Words[0] & (1u << 6)) && BBlock_NumSucc(b) == 2 &&
                             b->HeadSuccList->Kind == EDGE_NOT_TAKEN;
        return Frame{b, forward ? b->HeadSuccList : b->TailSuccList, forward};
    };
    std::vector<Frame> stack;
    first->Ext->BlockFlags |= EXT_BB_VISITED;
    stack.push_back(frame(first));
    while (!stack.empty()) {
        Frame& fr = stack.back();
        BBlock* next = nullptr;
        while (fr.e) {
            BBlock* t = fr.e->BBlock_;
            fr.e = fr.forward ? fr.e->Next : fr.e->Prev;
            if (t->Ext && !(t->Ext->BlockFlags & EXT_BB_VISITED)) {
                next = t;
                break;
            }
        }
        if (next) {
            next->Ext->BlockFlags |= EXT_BB_VISITED;
            stack.push_back(frame(next));
        } else {
            BBlock* done = fr.b;
            stack.pop_back();
            put_front(done);
        }
    }
    /* Blocks the walk did not reach keep a place in the sequence, in their old order. */
    for (BBlock* b : old)
        if (!(b->Ext->BlockFlags & EXT_BB_VISITED)) {
            b->BackSequence = tail;
            if (tail) tail->Sequence = b; else head = b;
            tail = b;
        }
    for (BBlock* b : old)
        b->Ext->BlockFlags &= ~EXT_BB_VISITED;
    f->FirstBBlock = head;
    if (!last)
        return;
    if (tail != last) {
        sequence_unlink(f, last);
        BBlock* t = f->FirstBBlock;
        while (t->Sequence)
            t = t->Sequence;
        t->Sequence = last;
        last->BackSequence = t;
    }
    for (BBlockEdge* e = last->HeadPredList; e; e = e->Next)
        if (e->BBlock_->Kind == BB_FUNC_EPI) {
            sequence_before(f, e->BBlock_, last);
            break;
        }
    for (BBlockEdge* s = first->HeadSuccList; s; s = s->Next) {
        BBlock* pro = s->BBlock_;
        if (pro->Kind != BB_ENTRY_PRO)
            continue;
        sequence_before(f, pro, last);
        for (BBlockEdge* e = last->HeadPredList; e; e = e->Next)
            if (e->BBlock_->Kind == BB_ENTRY_EPI && e->BBlock_->Func == pro->Func)
                sequence_before(f, e->BBlock_, last);
    }
}

} // namespace

void CflowSequenceInDFN(void) { sequence_in_dfn(false); }
void CflowSequenceInDFNKeepBranches(void) { sequence_in_dfn(true); }
