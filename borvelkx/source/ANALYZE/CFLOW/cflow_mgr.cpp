/*
 * The CFLOW manager: the validity flags and the update operations that bring the
 * current scope's analyses up to date on demand, the statement numbers that
 * order the statements of a block, the order tests on IL nodes, the accessors of
 * the scope and block records, and the scope, block and loop-tree dumps.
 *
 * Updates are lazy: every ensure-operation first runs those it depends on, and
 * does nothing while its own flag says the result still matches the graph.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"

#include <ctime>

#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

int32_t Cflow_DfnValid, Cflow_DominatorsValid, Cflow_LoopsValid, Cflow_BranchProbValid;
MemSection* CflowFuncMemSection;
MemSection* CflowScopeMemSection;
MemSection* CflowLoopMemSection;
MemSection* CflowDominatorMemSection;
MemSection* CflowBackwardBBlocksMemSection;
FILE* Cflow_DumpFile;
int32_t Cflow_DeletionPermitted;

void Cflow_Error(const char* file, int line, const char* text) { LogicalError(file, line, 1, text, nullptr); }

void Cflow_ClearValidityFlags(void)
{
    Cflow_DfnValid = Cflow_DominatorsValid = Cflow_LoopsValid = Cflow_BranchProbValid = 0;
}

ILNode* Cflow_EndStmt(const BBlock* b, int first)
{
    if (!b->Stmt)
        return nullptr;
    ILNode* h = first ? IL_ListFirst(b->Stmt) : IL_ListLast(b->Stmt);
    return h ? IL_Op(h, 1) : nullptr;
}

bool Cflow_EndsInAssignedGoto(const BBlock* b)
{
    const ILNode* s = Cflow_EndStmt(b, 0);
    return s && (IL_Kind(s) == IL_ASSIGNED_GOTO || IL_Kind(s) == IL_LIL_ASSIGNED_GOTO);
}

/* --- updates ----------------------------------------------------------------- */

void CflowUpdateDFN(void)
{
    if (Cflow_DfnValid)
        return;
    reAnalyzeFlowCFLOW();
}

void CflowUpdateDominators(void)
{
    if (Cflow_DominatorsValid)
        return;
    CflowUpdateDFN();
    CflowComputeDominators();
}

void CflowUpdateLoops(void)
{
    if (Cflow_LoopsValid)
        return;
    CflowUpdateDFN();
    CflowUpdateDominators();
    CflowReanalyzeAllLoops();
}

void CflowUpdateLoopInfo(Loop* loop)
{
    if (Cflow_LoopsValid)
        return;
    CflowUpdateDFN();
    CflowUpdateDominators();
    CflowReanalyzeLoop(loop);
}

void CflowUpdateBranchProb(void)
{
    if (Cflow_BranchProbValid)
        return;
    CflowUpdateLoops();
    CflowEstimateBranchProbabilities();
}

StretchSetting Cflow_QuietUpdates, Cflow_WholeFunctionScope;
int32_t Cflow_DumpLevel(void) { return Cflow_QuietUpdates.held() ? 0 : opt_cflow_dump; }
int32_t Cflow_MaxRefs(void) { return Cflow_WholeFunctionScope.held() ? 0 : opt_cflow_maxrefs; }

namespace {

void update_dump(const char* heading)
{
    if (Cflow_DumpLevel() == 0 || !Cflow_DumpFile || !current_scope)
        return;
    std::fprintf(Cflow_DumpFile, heading, Function_Name(current_function), (int)current_scope_no);
    CflowDumpScope(current_scope, Cflow_DumpFile);
    CflowDumpLoopTree(current_scope, Cflow_DumpFile);
    if (Cflow_DumpLevel() == 3 && current_function)
        BBlock_DumpAll(Cflow_DumpFile);
}

void run_mask(int32_t mask)
{
    if (mask & 1) CflowUpdateDFN();
    if (mask & 8) CflowUpdateDominators();
    if (mask & 16) CflowUpdateLoops();
    if (mask & 32) CflowUpdateBranchProb();
}

} // namespace

void CflowUpdateScope(int32_t mask)
{
    const clock_t start = opt_cflow_cflow_time ? std::clock() : 0;
    run_mask(mask);
    if (opt_cflow_cflow_time)
        std::printf("CFLOW_UPDATE_SCOPE : %f\n", (double)(std::clock() - start) / CLOCKS_PER_SEC);
    update_dump("** CflowUpdateScope [Func:%s, Scope:%d] **\n");
}

void CflowUpdateLoop(Loop* loop, int32_t mask)
{
    if (CflowIsDummyLoop(loop)) {
        run_mask(mask);
    } else {
        if (mask & 1) CFLOW_ERROR("DFNの更新はループ内だけではできない");
        if (mask & 8) CFLOW_ERROR("ドミネータの更新はループ内だけではできない");
        if (mask & 32) CFLOW_ERROR("分岐確率の更新はループ内だけでは行なわない");
        if (mask & 16) CflowUpdateLoopInfo(loop);
    }
    update_dump("** CflowUpdateLoop [Func:%s, Scope:%d] **\n");
}

/* --- statement numbers ----------------------------------------------------------- */

void CflowNumberStmts(BBlock* b)
{
    if (!b->Stmt)
        return;
    int32_t start = 1073741823, step = 10000;
    for (;;) {
        int64_t number = start;
        bool restart = false;
        for (ILNode* h : IL_Stmts(b)) {
            auto* o = IL_WordPtr<StmtNumber>(h, IL_WORD_STMT_ORDER);
            if (!o) {
                o = static_cast<StmtNumber*>(AllocSectionMemZero(CflowScopeMemSection, (int32_t)sizeof(StmtNumber)));
                o->Head = h;
                IL_SetWordPtr(h, IL_WORD_STMT_ORDER, o);
            }
            o->Order = (int32_t)number;
            if (number > 2147483647LL - step) {
                start /= 2;
                step /= 2;
                if (start < 2 || step < 2)
                    CFLOW_ERROR("文番号を振ることができない");
                restart = true;
                break;
            }
            number += step;
        }
        if (!restart)
            return;
    }
}

namespace {

int32_t stmt_number(const ILNode* head)
{
    const auto* o = IL_WordPtr<StmtNumber>(head, IL_WORD_STMT_ORDER);
    return o ? o->Order : 0;
}

/* The element of a COMBINE list under which the node hangs inside its
 * statement, or none. */
const ILNode* combine_element(const ILNode* node)
{
    for (const ILNode* n = IL_Parent(node); n; n = IL_Parent(n)) {
        if (IL_Kind(n) == IL_STMT_HEAD || IL_Kind(n) == IL_LIL_STMT_HEAD)
            break;
        if (IL_IsLink(n) && IL_LinkList(n) && IL_Kind(IL_LinkList(n)) == IL_COMBINE)
            return IL_LinkElement(n);
    }
    return nullptr;
}

void order_checks(const ILNode* node1, const ILNode* node2, const ILNode** h1, const ILNode** h2)
{
    if (!node1) CFLOW_ERROR("node1がNULLである");
    if (!node2) CFLOW_ERROR("node2がNULLである");
    *h1 = IL_GetStmtHead(node1);
    *h2 = IL_GetStmtHead(node2);
    if (!*h1) CFLOW_ERROR("node1がBBにつながっていない");
    if (!*h2) CFLOW_ERROR("node2がBBにつながっていない");
    if (IL_GetBBlockOfNode(*h1) != IL_GetBBlockOfNode(*h2)) CFLOW_ERROR("同じＢＢでない");
    if (!function_analysis_active) CFLOW_ERROR("CFLOW解析が行なわれていなければ使用できない");
}

} // namespace

int CflowIsStmtBefore(const ILNode* node1, const ILNode* node2)
{
    const ILNode *h1, *h2;
    order_checks(node1, node2, &h1, &h2);
    return stmt_number(h1) < stmt_number(h2);
}

int CflowIsSameStmt(const ILNode* node1, const ILNode* node2)
{
    if (!node1) CFLOW_ERROR("node1がNULLである");
    if (!node2) CFLOW_ERROR("node2がNULLである");
    const ILNode* h1 = IL_GetStmtHead(node1);
    return h1 && h1 == IL_GetStmtHead(node2) && IL_GetBBlockOfNode(h1) == IL_GetBBlockOfNode(node2);
}

int CflowIsNodeBefore(const ILNode* node1, const ILNode* node2)
{
    const ILNode *h1, *h2;
    order_checks(node1, node2, &h1, &h2);
    if (h1 != h2)
        return stmt_number(h1) < stmt_number(h2);
    const ILNode* e1 = combine_element(node1);
    const ILNode* e2 = combine_element(node2);
    if (!e1 || e1 == e2)
        return 0;
    for (const ILNode* e = IL_NextElement(e1); e; e = IL_NextElement(e))
        if (e == e2)
            return 1;
    return 0;
}

int CflowIsNodeBeforeInStmt(const ILNode* node1, const ILNode* node2)
{
    ILNode* head = node1 ? IL_GetStmtHead(node1) : nullptr;
    if (!head || !node2 || head != IL_GetStmtHead(node2))
        return 0;
    /* a statement's tree is evaluated in post-order: whichever of the two the
     * walk meets first is evaluated first */
    int first = 0;
    IL_VisitPostOrder(head, [&](ILNode* n) {
        if (first)
            return;
        if (n == node1)
            first = 1;
        else if (n == node2)
            first = 2;
    });
    return first == 1;
}

int CflowIsSameStmtPart(const ILNode* node1, const ILNode* node2)
{
    if (!node1) CFLOW_ERROR("node1がNULLである");
    if (!node2) CFLOW_ERROR("node2がNULLである");
    if (!CflowIsSameStmt(node1, node2))
        return 0;
    const ILNode* e1 = combine_element(node1);
    return !e1 || combine_element(node2) == e1;
}

/* --- accessors ------------------------------------------------------------------- */

int32_t CflowNumOfScopesOfFunction(const FunctionRecord* f)
{
    int32_t n = 0;
    for (const Scope* s = f ? f->FirstScope : nullptr; s; s = s->NextScope)
        if (s->OwnerFunction == f)
            ++n;
    return n;
}

int CflowHasSingleScope(void)
{
    const Scope* s = current_function ? current_function->FirstScope : nullptr;
    return !s || !s->NextScope;
}

int32_t CflowNumOfBBlocks(void) { return current_scope->NumOfBBlocks; }
BBlockListNode* CflowScopeEntryList(void) { return current_scope->EntryList; }
int32_t CflowNumOfScopeEntries(void) { return current_scope->NumOfScopeEntries; }
BBlockListNode* CflowScopeExitList(void) { return current_scope->ExitList; }
int32_t CflowNumOfScopeExits(void) { return current_scope->NumOfScopeExits; }
Loop* CflowRootLoop(void) { return current_scope->RootLoop; }
int CflowIsScopeFunction(void) { return (current_scope->ScopeFlags & SCOPE_IS_SCOPE_FUNCTION) ? 1 : 0; }
BBlock* CflowDFN_FirstBB(void) { return current_scope->DFN_FirstBB; }
BBlock* CflowDFN_LastBB(void) { return current_scope->DFN_LastBB; }
int32_t CflowDFN_No(const BBlock* b) { return b->Ext->DFN_No; }
Scope* CflowBelongingScope(const BBlock* b) { return b->Ext->BelongingScope; }

Loop* IL_GetBBlockLoop(const ILNode* node)
{
    const BBlock* b = IL_GetBBlockOfNode(node);
    return b && b->Ext ? b->Ext->BelongingLoop : nullptr;
}

int CflowScopeStartsWithAssignedGoto(void)
{
    const BBlock* first = current_scope->DFN_FirstBB;
    if (!first || !first->HeadSuccList)
        return 0;
    return Cflow_EndsInAssignedGoto(first->HeadSuccList->BBlock_);
}

int CflowIsFunctionEndUnreachable(FunctionRecord* f)
{
    CflowMarkReachable(f);
    return f->LastBBlock && !(f->LastBBlock->Ext->BlockFlags & EXT_BB_VISITED);
}

BBlockListNode* CflowMakeBBlockListNode(BBlock* block, MemSection* section)
{
    if (!block)
        CFLOW_ERROR("bblockがNULL");
    auto* n = static_cast<BBlockListNode*>(AllocSectionMemZero(section, (int32_t)sizeof(BBlockListNode)));
    n->block = block;
    return n;
}

EdgeListNode* CflowMakeEdgeListNode(BBlock* first, BBlock* second, MemSection* section)
{
    auto* n = static_cast<EdgeListNode*>(AllocSectionMemZero(section, (int32_t)sizeof(EdgeListNode)));
    n->first = first;
    n->second = second;
    return n;
}

Loop* CflowCopyLoop(const Loop* source, Loop* target)
{
    if (!source)
        return nullptr;
    if (!target)
        target = static_cast<Loop*>(AllocSectionMemZero(CflowLoopMemSection, (int32_t)sizeof(Loop)));
    *target = *source;
    return target;
}

/* --- dumps ------------------------------------------------------------------------ */

namespace {

int bno(const BBlock* b) { return b ? (int)b->Number : 0; }
/* A block outside the scope has no sets: its line ends empty. */
void print_set(const BitSet* set, FILE* f)
{
    if (set)
        BitSet_Print(set, f);
    else
        std::fputc('\n', f);
}
int lno(const Loop* l) { return l ? (int)l->LoopNumber : 0; }
const char* tf(uint32_t v) { return v ? "TRUE" : "FALSE"; }
unsigned ptr32(const void* p) { return (unsigned)(uintptr_t)p; }

void print_blocks(FILE* f, const BBlockListNode* n)
{
    for (; n; n = n->next)
        std::fprintf(f, "%d ", bno(n->block));
    std::fputs("\n", f);
}

void print_edges(FILE* f, const EdgeListNode* n)
{
    for (; n; n = n->next)
        std::fprintf(f, "<%d %d> ", bno(n->second), bno(n->first));
    std::fputs("\n", f);
}

void dump_pseudo_vec(const PseudoVecDirective* p, FILE* f)
{
    std::fprintf(f, "  PseudoVec Novec\t%s\n", tf(p->Novec));
    std::fprintf(f, "  PseudoVec Vec        %s\n", tf(p->Vec));
    std::fprintf(f, "  PseudoVec Vec,equiv  %s\n", tf(p->VecEquiv));
    std::fprintf(f, "  PseudoVec Vec,list   %s\n", tf(p->VecList));
    std::fprintf(f, "  PseudoVec Vec,data   %s\n", tf(p->VecData));
    std::fprintf(f, "  PseudoVec Vec,ovlap  %s\n", tf(p->VecOvlap));
    if (p->IndepAllSymbol) std::fputs("  PseudoVec indep      allsymbol\n", f);
    if (p->IndepSpecified) std::fputs("  PseudoVec indep      specified\n", f);
    std::fprintf(f, "  Speculative          %s\n", tf(p->Speculative));
    std::fprintf(f, "  PseudoVec mslatency  %d\n", (int)p->MsLatency);
    std::fprintf(f, "  PseudoVec pvfunc         %d\n", (int)p->PvFunc);
    std::fprintf(f, "  PseudoVec pvmerge        %s\n", tf(p->PvMerge));
    std::fprintf(f, "  PseudoVec pvshort        %s\n", tf(p->PvShort));
    std::fprintf(f, "  LOOP\t\t\t%d\n", (int)p->LOOP);
    if (p->PreloadAllSymbol) std::fputs("  PseudoVec preload    allsymbol\n", f);
    if (p->PreloadSpecified) std::fputs("  PseudoVec preload    specified\n", f);
    if (p->NoPreloadAllSymbol) std::fputs("  PseudoVec nopreload  allsymbol\n", f);
    if (p->NoPreloadSpecified) std::fputs("  PseudoVec nopreload  specified\n", f);
    if (p->PrefetchAllSymbol) std::fputs("  PseudoVec prefetch   allsymbol\n", f);
    if (p->PrefetchSpecified) std::fputs("  PseudoVec prefetch   specified\n", f);
    if (p->NoPrefetchAllSymbol) std::fputs("  PseudoVec noprefetch allsymbol\n", f);
    if (p->NoPrefetchSpecified) std::fputs("  PseudoVec noprefetch specified\n", f);
}

const char* position_word(int32_t v)
{
    static const char* const words[] = {"UNSPECIFIED", "AT_BOTH", "AT_ENTRY", "AT_EXIT"};
    return v >= 0 && v <= 3 ? words[v] : "ERROR";
}

void dump_parallel(const ParallelDirective* p, FILE* f)
{
    std::fputs("  Parallel directive specified", f);
    const struct {
        bool set;
        const char* text;
    } clauses[] = {
        {p->InitSet != nullptr, " init "},        {p->InitAllSymbol != 0, " init allsymbol "},
        {p->NoInitSet != nullptr, " noinit "},    {p->NoInitAllSymbol != 0, " noinit allsymbol "},
        {p->LasfvSet != nullptr, " lasfv "},      {p->LasfvAllSymbol != 0, " lasfv allsymbol "},
        {p->NofvalSet != nullptr, " nofval "},    {p->NofvalAllSymbol != 0, " nofval allsymbol "},
        {p->Psum != nullptr, " psum "},           {p->Prod != nullptr, " prod "},
        {p->Min != nullptr, " min "},             {p->All != nullptr, " all "},
        {p->Any != nullptr, " any "},             {p->IndepSet != nullptr, " indep "},
        {p->IndepAllSymbol != 0, " indep allsymbol "}, {p->Tlocal != nullptr, " tlocal "},
        {p->Notlocal != nullptr, " notlocal "},   {p->PrindList != nullptr, " prind "},
        {p->Condition != nullptr, " condition "}, {p->Coalescing != nullptr, " coalescing "},
        {p->LoopdivList != nullptr, " loopdiv "}, {p->LoopExpression != nullptr, " loop "},
    };
    for (const auto& c : clauses)
        if (c.set)
            std::fputs(c.text, f);
    std::fputs("\n", f);
    std::fprintf(f, "  BarrierPosition %s\n", position_word(p->BarrierPosition));
    std::fprintf(f, "  NoBarrierPosition %s\n", position_word(p->NoBarrierPosition));
    std::fputs(p->IterationScheduleType == 0   ? "  IterationScheduleType BBLOCK\n"
               : p->IterationScheduleType == 1 ? "  IterationScheduleType CYCLIC\n"
                                               : "  IterationScheduleType ERROR\n",
               f);
    static const char* const types[] = {"UNSPECIFIED", "NOPARALLEL", "PARALLEL"};
    const int32_t t = p->ParallelDirectiveType;
    std::fprintf(f, "  ParallelDirectiveType %s\n", t >= 0 && t <= 2 ? types[t] : "ERROR");
}

void dump_one_loop(const Loop* l, FILE* f)
{
    std::fprintf(f, "Loop #%d\n", lno(l));
    std::fprintf(f, "  ParentLoop\t\t#%d\n", lno(l->ParentLoop));
    std::fprintf(f, "  FirstChildLoop\t#%d\n", lno(l->FirstChildLoop));
    std::fprintf(f, "  PreviousLoop\t\t#%d\n", lno(l->PreviousLoop));
    std::fprintf(f, "  NextLoop\t\t#%d\n", lno(l->NextLoop));
    std::fprintf(f, "  LoopPreheader\t\t#%d\n", bno(l->LoopPreheader));
    std::fprintf(f, "  LoopHeader\t\t#%d\n", bno(l->LoopHeader));
    std::fputs("  LoopExitList\t: ", f);
    print_blocks(f, l->LoopExitList);
    std::fputs("  LoopEntryList: ", f);
    print_blocks(f, l->LoopEntryList);
    std::fprintf(f, "  NestLevelInScope\t%d\n", (int)l->NestLevelInScope);
    std::fprintf(f, "  ContainingScope\t%d\n", l->ContainingScope ? (int)l->ContainingScope->ScopeNumber : 0);
    std::fprintf(f, "  NumOfBackEdge\t\t%d\n", (int)l->NumOfBackEdge);
    const uint32_t fl = l->LoopFlags;
    std::fprintf(f, "  ContainsNonreducibleLoop\t%s\n", tf(fl & LOOP_CONTAINS_NONREDUCIBLE_LOOP));
    std::fprintf(f, "  ContainsNonoptimizableLoop\t%s\n", tf(fl & LOOP_CONTAINS_NONOPTIMIZABLE_LOOP));
    std::fprintf(f, "  IsInnerMostLoop\t%s\n", tf(fl & LOOP_IS_INNER_MOST_LOOP));
    std::fprintf(f, "  IsNonoptimizableLoop\t%s\n", tf(fl & LOOP_IS_NONOPTIMIZABLE_LOOP));
    std::fprintf(f, "  IsDummyLoop\t\t%s\n", tf(fl & LOOP_IS_DUMMY_LOOP));
    std::fprintf(f, "  IsConvertedToPosttest\t%s\n", tf(fl & LOOP_IS_CONVERTED_TO_POSTTEST));
    std::fprintf(f, "  ContainsVecInst\t%s\n", tf(fl & LOOP_CONTAINS_VEC_INST));
    std::fprintf(f, "  IsCopied    \t\t%s\n", tf(fl & LOOP_IS_COPIED));
    std::fprintf(f, "  HasDoLabel\t\t%s\n", tf(fl & LOOP_HAS_DO_LABEL));
    std::fprintf(f, "  IsDuplicated\t\t%s\n", tf(fl & LOOP_IS_DUPLICATED));
    std::fprintf(f, "  StatementNum\t\t%d\n", (int)l->StatementNum);
    std::fprintf(f, "  HasDoLoopInfo\t\t%s\n", tf(l->DoLoop != nullptr));
    std::fprintf(f, "  IsLoopLengthConstant\t%s\n", tf(fl & LOOP_IS_LOOP_LENGTH_CONSTANT));
    std::fprintf(f, "  PredictedLoopLength\t%d\n", (int)l->PredictedLoopLength);
    std::fprintf(f, "  IsLoopLengthFixedAtEntry\t%s\n", tf(fl & LOOP_IS_LOOP_LENGTH_FIXED_AT_ENTRY));
    std::fputs("  BBlockList\t: ", f);
    print_blocks(f, l->BBlockList);
    std::fputs("  ExitEdgeList\t: ", f);
    print_edges(f, l->ExitEdgeList);
    std::fputs("  BackEdgeList\t: ", f);
    print_edges(f, l->BackEdgeList);
    std::fprintf(f, "  ExtendedLoopHopt\t0x%08x\n", ptr32(l->ExtendedLoopHopt));
    std::fprintf(f, "  ExtendedLoopMopt\t0x%08x\n", ptr32(l->ExtendedLoopMopt));
    std::fputs("\n", f);
    if (l->PseudoVecDirective_)
        dump_pseudo_vec(l->PseudoVecDirective_, f);
    std::fputs("\n", f);
    if (l->ParallelDirective_)
        dump_parallel(l->ParallelDirective_, f);
    if (l->BackOptionStrings)
        std::fprintf(f, "  BackOptionStrings %s\n", l->BackOptionStrings);
    else
        std::fputs("  BackOptionStrings NULL\n", f);
}

} // namespace

void CflowDumpScope(const Scope* s, FILE* f)
{
    std::fprintf(f, "Scope #%d\n", (int)s->ScopeNumber);
    std::fprintf(f, "  NextScope\t\t#%d\n", s->NextScope ? (int)s->NextScope->ScopeNumber : 0);
    std::fprintf(f, "  NumOfBBlocks\t\t%d\n", (int)s->NumOfBBlocks);
    std::fprintf(f, "  NumOfRefs\t\t%d\n", (int)s->NumOfRefs);
    std::fprintf(f, "  DFN_FirstBB\t\t#%d\n", bno(s->DFN_FirstBB));
    std::fprintf(f, "  DFN_LastBB\t\t#%d\n", bno(s->DFN_LastBB));
    std::fprintf(f, "  IsScopeFunction\t%d\n", (s->ScopeFlags & SCOPE_IS_SCOPE_FUNCTION) ? 1 : 0);
    std::fprintf(f, "  NumOfScopeEntries\t%d\n", (int)s->NumOfScopeEntries);
    std::fputs("  EntryList\t: ", f);
    print_blocks(f, s->EntryList);
    std::fprintf(f, "  NumOfScopeExits\t%d\n", (int)s->NumOfScopeExits);
    std::fputs("  ExitList\t: ", f);
    print_blocks(f, s->ExitList);
    std::fputs("  DFN_Chain\t: ", f);
    for (const BBlock* b : IL_DfnBlocks(s)) std::fprintf(f, "%d ", bno(b));
    std::fputs("\n", f);
    std::fflush(f);
}

void CflowDumpExtBBlock(FILE* f, BBlock* b)
{
    const ExtendedBBlock* x = b->Ext;
    if (!x)
        return;
    std::fputs("  <Extended BBlock>\n", f);
    std::fprintf(f, "    DFN_No\t#%d\n", (int)x->DFN_No);
    std::fprintf(f, "    DFN_Prev\t#%d\n", bno(x->DFN_Prev));
    std::fprintf(f, "    DFN_Next\t#%d\n", bno(x->DFN_Next));
    std::fprintf(f, "    ImmdForwardDominator\t#%d\n", bno(x->ImmdForwardDominator));
    std::fprintf(f, "    ImmdBackwardDominator\t#%d\n", bno(x->ImmdBackwardDominator));
    std::fputs("    ForwardDominators(DFN_No-1)\t: ", f);
    print_set(x->ForwardDominators, f);
    std::fputs("    BackwardDominators(DFN_No-1)\t: ", f);
    print_set(x->BackwardDominators, f);
    std::fputs("    BackwardBBlocks\t: ", f);
    print_set(x->BackwardBBlocks, f);
    std::fprintf(f, "    BelongingScope\t#%d\n", x->BelongingScope ? (int)x->BelongingScope->ScopeNumber : 0);
    if (x->BelongingLoop)
        std::fprintf(f, "    BelongignLoop \t#%d\n", lno(x->BelongingLoop));
    std::fprintf(f, "    NumOfRefs\t\t%d\n", (int)x->NumOfRefs);
    std::fprintf(f, "    NumOfRefsWithAlias\t%d\n", (int)x->NumOfRefsWithAlias);
    std::fprintf(f, "    NumOfCalls\t\t%d\n", (int)x->NumOfCalls);
    std::fprintf(f, "    IsLoopPreheader\t%s\n", tf(x->BlockFlags & EXT_BB_LOOP_PREHEADER));
    std::fprintf(f, "    IsLoopEntry\t\t%s\n", tf(x->BlockFlags & EXT_BB_LOOP_ENTRY));
    std::fprintf(f, "    IsLoopExit\t\t%s\n", tf(x->BlockFlags & EXT_BB_LOOP_EXIT));
    std::fprintf(f, "    IsScopeEntry\t%s\n", tf(x->BlockFlags & EXT_BB_SCOPE_ENTRY));
    std::fprintf(f, "    IsScopeExit\t\t%s\n", tf(x->BlockFlags & EXT_BB_SCOPE_EXIT));
    std::fprintf(f, "    Ext_Analyze\t\t0x%08x\n", ptr32(x->Ext_Analyze));
    std::fprintf(f, "    Ext_Mopt\t\t0x%08x\n", ptr32(x->Ext_Mopt));
    std::fprintf(f, "    Ext_Lopt\t\t0x%08x\n", ptr32(x->Ext_Lopt));
    std::fprintf(f, "    Ext_Vectorize\t0x%08x\n", ptr32(x->Ext_Vectorize));
    std::fprintf(f, "    ContainsVecInst\t%s\n", tf(x->BlockFlags & EXT_BB_CONTAINS_VEC_INST));
    std::fputs("<Stmt No>\n\t", f);
    if (b->Stmt)
        for (ILNode* h : IL_Stmts(b))
            if (IL_WordPtr<StmtNumber>(h, IL_WORD_STMT_ORDER))
                std::fprintf(f, "%d ", (int)stmt_number(h));
    std::fputs("\n", f);
    std::fflush(f);
}

void CflowDumpLoop(const Loop* l, FILE* f)
{
    /* Pre-order: the loop, its children, then its following siblings; iterative
     * over siblings so that a long chain of loops does not deepen the stack. */
    for (; l; l = l->NextLoop) {
        dump_one_loop(l, f);
        if (l->FirstChildLoop)
            CflowDumpLoop(l->FirstChildLoop, f);
        std::fflush(f);
    }
}

void CflowDumpLoopTree(const Scope* s, FILE* f)
{
    if (s->RootLoop)
        CflowDumpLoop(s->RootLoop, f);
}
