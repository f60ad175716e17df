/*
 * CFLOW set-up and tear-down at the levels of the analysis manager: the CFLOW
 * dump file for the unit; the memory sections, one ExtendedBBlock per block and
 * the removal of unreachable blocks for the function; and for each scope, on the
 * MIL and again on the LIL, the depth-first order, dominators, loop tree, branch
 * probabilities, statement numbers and the optimizers' per-scope records.
 */
#include <initializer_list>

#include "ANALYZE/CFLOW/loop.h"
#include "IL_Tree/il_walk.h"
#include "MOPT/copy_stack.h"
#include "Option/kx_option.h"

namespace {

int32_t used_bytes(MemSection* s) { return s ? s->total_size - s->total_unuse_size : 0; }

void scope_records(Scope* S)
{
    for (BBlock* b : IL_DfnBlocks(S)) {
        CflowNumberStmts(b);
        b->Ext->Ext_Mopt = AllocSectionMemZero(CflowScopeMemSection, 16);
    }
    /* The MIL optimizer's scope record: its copy stack. */
    Scope_CreateCopyStack(S, CflowScopeMemSection);
}

void scope_dump(const char* heading, Scope* S)
{
    if (Cflow_DumpLevel() == 0 || !Cflow_DumpFile)
        return;
    std::fprintf(Cflow_DumpFile, heading, Function_Name(current_function), (int)current_scope_no);
    CflowDumpScope(S, Cflow_DumpFile);
    CflowDumpLoopTree(S, Cflow_DumpFile);
    if (Cflow_DumpLevel() == 2)
        BBlock_DumpAll(Cflow_DumpFile);
}

void terminate_scope(void)
{
    reAnalyzeFlowCFLOW();
    Scope_DeleteCopyStack(current_scope);
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence)
        if (b->Ext && b->Ext->BelongingScope == current_scope)
            b->Ext->Ext_Mopt = nullptr;
    /* The statement numbers go with the section: clear the heads' links. */
    for (BBlock* b : IL_DfnBlocks(current_scope))
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) IL_SetWordPtr(h, IL_WORD_STMT_ORDER, nullptr);
    FlushMemSection(CflowScopeMemSection);
}

} // namespace

void Init_Cflow_For_Module(void)
{
    if (opt_cflow_dump == 0 || Cflow_DumpFile)
        return;
    const char* name = "dump0.cflow";
    if (ipa_pass == 4)
        name = "dump0.cflow.IPD_PPA";
    else if (ipa_pass == 128)
        name = "dump0.cflow.PPT";
    Cflow_DumpFile = std::fopen(name, "w");
}

void Init_Cflow_For_Function(void)
{
    CreateMemSection(&CflowFuncMemSection, "&CflowFuncMemSection");
    CreateMemSection(&CflowLoopMemSection, "&CflowLoopMemSection");
    CflowDominatorMemSection = nullptr;
    CflowBackwardBBlocksMemSection = nullptr;
    FunctionRecord* f = current_function;
    f->FirstScope = nullptr;
    for (BBlock* b : IL_SequenceBlocks(f)) {
        auto* x = static_cast<ExtendedBBlock*>(AllocSectionMemZero(CflowFuncMemSection, (int32_t)sizeof(ExtendedBBlock)));
        x->DoLoop = b->DoLoop;
        x->Ext_Lopt = AllocSectionMemZero(CflowFuncMemSection, 16);
        BBlock_SetExt(b, x);
        if (opt_cflow_high_prob_edge_is_first && BBlock_NumSucc(b) == 2) {
            BBlockEdge* e1 = b->HeadSuccList;
            BBlockEdge* e2 = e1->Next;
            if (e1->BranchProb != -1.0f && e2->BranchProb != -1.0f && e1->BranchProb < e2->BranchProb) {
                e2->Prev = nullptr;
                e2->Next = e1;
                e1->Prev = e2;
                e1->Next = nullptr;
                b->HeadSuccList = e2;
                b->TailSuccList = e1;
                BBlock_NoteGraphChange();
                Cflow_ClearValidityFlags();
            }
        }
    }
    CflowDeleteUnreachableBBlocks();
}

void Terminate_Cflow_For_Function(void)
{
    for (MemSection** s : {&CflowDominatorMemSection, &CflowLoopMemSection, &CflowFuncMemSection,
                           &CflowBackwardBBlocksMemSection}) {
        if (*s)
            DeleteMemSection(*s);
        *s = nullptr;
    }
    if (current_function) {
        for (BBlock* b : IL_SequenceBlocks(current_function)) BBlock_SetExt(b, nullptr);
        current_function->FirstScope = nullptr;
    }
}

void Init_Cflow_For_Scope_On_Middle(void)
{
    if (!CflowScopeMemSection)
        CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
    if (used_bytes(CflowScopeMemSection) != 0)
        CFLOW_ERROR("CflowScopeMemSectionにデータが残っている");
    Scope* S = current_scope;
    reAnalyzeFlowCFLOW();
    CflowComputeDominators();
    /* the interprocedural analyses see irreducible loops: their extra entries
     * are gathered in front of the header on the first walk */
    if (opt_back_ipo_available && walk_pass == 1 && opt_ip_dflow_irreducible_loop)
        Ipa_Normalize_Loop_Entries();
    CflowBuildLoopTree();
    for (BBlock* b : IL_DfnBlocks(S)) CflowDeletePragmaStmts(b);
    CflowEstimateBranchProbabilities();
    scope_records(S);
    scope_dump("** Middle Scope Dump [Func:%s, Scope:%d] **\n", S);
}

void Init_Cflow_For_Scope_On_Low(void)
{
    if (!CflowScopeMemSection)
        CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
    if (used_bytes(CflowScopeMemSection) != 0)
        CFLOW_ERROR("CflowScopeMemSectionにデータが残っている");
    Cflow_ClearValidityFlags();
    {
        const StretchSetting::Hold quiet(Cflow_QuietUpdates);
        CflowUpdateScope(57);
    }
    scope_records(current_scope);
    scope_dump("** Low Scope Dump [Func:%s, Scope:%d] **\n", current_scope);
}

void Terminate_Cflow_For_Scope_On_Middle(void) { terminate_scope(); }
void Terminate_Cflow_For_Scope_On_Low(void) { terminate_scope(); }

void CflowDeletePragmaStmts(BBlock* b)
{
    if (!b->Stmt)
        return;
    for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
        ILNode* next = IL_NextElement(h);
        ILNode* s = IL_Op(h, 1);
        if (s && IL_Kind(s) == IL_PRAGMA)
            BBlock_DeleteStmt(s, 1);
        h = next;
        if (!b->Stmt)
            break;
    }
}
