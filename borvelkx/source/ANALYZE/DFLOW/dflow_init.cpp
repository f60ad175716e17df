/*
 * Set-up and tear-down of the data-flow analysis at its four levels.  The unit
 * level makes the memory sections; the function level builds the Object table,
 * turns every reference of the function into a (dangling) reference node and
 * runs the alias analysis; each MIL or LIL scope then connects its references
 * into RefBlocks, gives its calls their side effects and its aliased references
 * their alias references, and builds the dependence chains that dflow,depend
 * asks for.  Tearing a scope down returns its references to the dangling lists
 * and drops everything the scope section held.
 */
#include <vector>

#include "ANALYZE/DFLOW/dflow_memory_report.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_stat.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/driver_state.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_report.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"

FILE* Dflow_DumpFile;
void Dflow_ResetRefBlockFreeList(void);
void Dflow_ResetAliasFreeList(void);

namespace {

/* Under dflow,timer each set-up and tear-down of a function or a scope runs
 * under the optimizer timer of its own name. */
struct Timed {
    const char* name;
    explicit Timed(const char* n) : name(n)
    {
        if (opt_dflow_timer)
            Hopt_Timer_Start(name);
    }
    ~Timed()
    {
        if (opt_dflow_timer)
            Hopt_Timer_Stop(name);
    }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;
};

const char* const stat_file = "dflow_stat_dump";

void make_section(MemSection** s, const char* name)
{
    if (!*s)
        CreateMemSection(s, name);
}

void register_function_statements(FunctionRecord* f)
{
    for (BBlock* b : IL_SequenceBlocks(f)) {
        int32_t calls = 0;
        if (opt_dflow_dump_mil_walk)
            std::fprintf(stderr, "BBlock: %s\n", Dflow_Name_Of_BBlock(b));
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) {
                if (opt_dflow_dump_mil_walk)
                    Dflow_Dump_Tree(stderr, h, 1);
                Dflow_CurrentLine = (int32_t)IL_Word32(h, IL_WORD_STMT_NO);
                Dflow_InSetUpWalk = 1;
                Register_RefPoints_Of_Tree(IL_Op(h, 1));
                Dflow_InSetUpWalk = 0;
                calls += Count_Calls_Of_Tree(IL_Op(h, 1));
            }
        /* the reference counts are taken after the alias analysis */
        if (b->Ext) {
            b->Ext->NumOfRefs = 0;
            b->Ext->NumOfRefsWithAlias = 0;
            b->Ext->NumOfCalls = calls;
        }
    }
    Dflow_CurrentLine = -1;
}

std::vector<Object*> scope_objects;

/* the section made at the unit's set-up, and by a test's own */
void flush_reaching_defs(void)
{
    if (DflowMemSectionForReachingDefs)
        FlushMemSection(DflowMemSectionForReachingDefs);
}

void reset_scope_state(bool mil)
{
    Dflow_Restore_Object_Lists();
    Dflow_Release_Scope_References(scope_objects, mil);
    FlushMemSection(DflowMemSectionForScope);
    flush_reaching_defs();
    if (!mil && DflowMemSectionForPredicate)
        FlushMemSection(DflowMemSectionForPredicate);
    Dflow_ResetScopeFreeLists();
    Dflow_ResetRefBlockFreeList();
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Ext) {
            b->Ext->RefBlockChain = nullptr;
            b->Ext->Ext_Analyze = nullptr;
        }
    for (Object* o : scope_objects)
        o->RefFlags &= ~ORF_ReachingDefsAreValid;
    scope_objects.clear();
    Dflow_ResetReanalyzeChain();
    /* every Object is as a walk over all of them would leave it */
    if (opt_dflow_test)
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->RefBlocks || o->MaxRefBlockNo != -1 || o->PrevInvalid || (o->RefFlags & ORF_ReachingDefsAreValid))
                DFLOW_ERROR("スコープの終わりに戻されていない変数情報テーブル");
}

/* The LIL barriers of the scope that have no dummy references yet get them. */
void make_barrier_refs_of_scope(void)
{
    for (BBlock* b : IL_DfnBlocks(current_scope))
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) {
                ILNode* x = IL_Op(h, 1);
                if (x && (IL_Kind(x) == IL_SET_BARRIER || IL_Kind(x) == IL_WAIT_BARRIER) && !IL_Op(x, 1))
                    Make_Dummy_Refs_Of_Barrier(x);
            }
}

/* A dump point of a scope: its banner, the scope's IL with its references and
 * all tables, at the end of a scope also the blocks' data-flow records. */
void scope_dump(const char* banner, bool with_blocks)
{
    if (opt_dflow_dump <= 0 || !Dflow_DumpFile)
        return;
    std::fprintf(Dflow_DumpFile, banner, current_scope ? current_scope->ScopeNumber : 0, walk_pass);
    Dflow_Dump_Scope(Dflow_DumpFile);
    Dump_All_Tables(Dflow_DumpFile);
    if (with_blocks)
        Dflow_Dump_ExtendedBBlockANALYZE(Dflow_DumpFile);
}

void scope_set_up(bool mil)
{
    if (!Dflow_FirstObject())
        return;
    reset_scope_state(mil);
    if (opt_dflow_stat)
        Dflow_Stat_Reset_Scope();
    Dflow_IsMilLevel = mil ? 1 : 0;
    Dflow_AliasesMade = mil ? 0 : 1;
    Dflow_InSetUp = 1;
    Dflow_IsActive = 1;
    Dflow_SideEffectsRegistered = 0;
    Dflow_InitialConnectionDone = 0;
    Dflow_RegisterAllocationPhase = 0;
    Dflow_RegistersTracked = 0;
    Connect_Dangling_RefPoints(current_scope);
    Dflow_InitialConnectionDone = 1;
    Register_Side_Effects_Of_Scope();
    if (!mil)
        Make_Side_Effects_Of_Machine_Nodes();
    Dflow_SideEffectsRegistered = 1;
    if (mil)
        Make_Alias_RefPoints_Of_Scope_On_Middle();
    else
        Make_Alias_RefPoints_Of_Scope_On_Low();
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        Update_RefBlocks_Of_Object(o);
    if (!mil)
        make_barrier_refs_of_scope();
    const int32_t d = opt_dflow_depend;
    if (mil) {
        if (d >= 1) {
            Init_ReachingRefs_For_Scope();
            Make_Dependence_Chains_Of_Scalars(FLOW_DEPENDENCE);
        }
        if (d >= 2) {
            Make_Dependence_Chains_Of_Scalars(ANTI_DEPENDENCE);
            Make_Dependence_Chains_Of_Scalars(OUTPUT_DEPENDENCE);
        }
        if (d >= 3)
            Make_Dependence_Chains_Of_Arrays(FLOW_DEPENDENCE);
        if (d >= 4)
            Make_Dependence_Chains_Of_Members(FLOW_DEPENDENCE);
        if (opt_dflow_private)
            Test_Live_Vars_Of_BBlocks();
        Protect_Defs_Reaching_Directive_Loops();
        Protect_Defs_Of_Prohibited_Objects();
    } else if (d >= 1) {
        Analyze_Live_Vars_For_Scope();
        Init_ReachingRefs_For_Scope();
        Make_Dependence_Chains_Of_Scalars(FLOW_DEPENDENCE);
        if (d >= 5) {
            Make_Dependence_Chains_Of_Members(FLOW_DEPENDENCE);
            Make_Dependence_Chains_Of_Arrays(FLOW_DEPENDENCE);
        }
    }
    if (!mil && opt_dflow_private)
        Test_Live_Vars_Of_BBlocks();
    /* the scope's references, its alias and side-effect references and its
     * dependences are made: from here on its walks need the Objects it
     * references only */
    if (opt_dflow_reduce_objectlist)
        Dflow_Reduce_Object_Lists();
    Dflow_CurrentLine = mil ? -1 : -3;
    Dflow_AliasesMade = 1;
    Dflow_InSetUp = 0;
    if (mil ? opt_dflow_dump_all_mil_top : opt_dflow_dump_all_lil_top) {
        if (mil)
            scope_dump("\n\n\n ========  MIL of SCOPE #%d (before OPT, Pass %d) =======\n\n\n", false);
        else
            scope_dump("\n\n\n ========  LIL of SCOPE #%d (before OPT) =======\n\n\n", false);
    }
    if (opt_dflow_test) {
        Dflow_Test();
        Dflow_Test_Check_RefPoint_Chains();
    }
    if (opt_dflow_stat_dump)
        Dflow_Stat_Dump_Scope(stat_file, mil ? "top of MIL" : "top of LIL");
    Dflow_Memory_Report_Scope_Start(mil);
}

void scope_tear_down(void)
{
    Dflow_End_Deferred_Alias_Uses();
    if (!Dflow_FirstObject())
        return;
    if (opt_dflow_stat) {
        if (Dflow_IsMilLevel)
            Dflow_Stat_Print_End_Of_MIL();
        else
            Dflow_Stat_Print_End_Of_LIL();
    }
    if (opt_dflow_stat_dump)
        Dflow_Stat_Dump_Scope(stat_file, Dflow_IsMilLevel ? "end of MIL Scope" : "end of LIL Scope");
    /* the end of a middle-level scope is shown where code is generated: an
     * ordinary compilation, or the code-generation pass of an
     * interprocedural one, not the analysis passes that walk it before */
    if (Dflow_IsMilLevel ? opt_dflow_dump_all_mil_end && BackMain_IpaPass() == IPD_PASS_PPT
                         : opt_dflow_dump_all_lil_end) {
        if (Dflow_IsMilLevel)
            scope_dump("\n\n\n ========  MIL of SCOPE #%d (after OPT, Pass %d) =======\n\n\n", true);
        else
            scope_dump("\n\n\n ========  LIL of SCOPE #%d (after OPT) =======\n\n\n", true);
    }
    Dflow_Memory_Report_Scope_End(Dflow_IsMilLevel != 0);
    reset_scope_state(Dflow_IsMilLevel != 0);
    /* what the code-generation pass leaves of a middle-level scope once its
     * references are back on their Objects */
    if (Dflow_IsMilLevel && opt_dflow_dump_all_mil_end && ipa_pass == IPD_PASS_PPT && walk_pass == 2)
        scope_dump("\n\n\n ========  MIL of SCOPE #%d (final) =======\n\n\n", false);
    Dflow_IsActive = 0;
    Dflow_AliasesMade = 0;
    Dflow_SideEffectsRegistered = 0;
}

std::vector<ILNode*>* g_refs;
void collect_ref(ILNode* n)
{
    if (Dflow_IsRefNode(n) && RP(n))
        g_refs->push_back(n);
}

} // namespace

namespace {

bool interprocedural_run() { return opt_back_ipo_available && opt_ip_dflow_exec; }
/* the per-function statistics of the interprocedural data flow's report */
bool reporting() { return opt_back_ipo_available && opt_ip_dflow_report > 0; }

/* The first interprocedural pass analyses every procedure with its body in
 * the unit through the interprocedural hooks, and the code-generation pass
 * gives each what the propagation found; a procedure that is not optimized
 * is left out of both.  The array-region analysis' per-procedure steps link
 * the variables to their records the same way; the other passes keep the
 * option as given. */
/* what the pass gives the current procedure, -1 for the option as read */
int32_t interproc_info_given = -1;

void interprocedural_function_state()
{
    /* the array-region analysis' per-procedure steps read the variables'
     * interprocedural records too */
    const bool region_step = ipa_pass == IPA_PASS_SCALAR_REGION || ipa_pass == IPA_PASS_ARRAY_REGION;
    if (!interprocedural_run() || (ipa_pass != IPD_PASS_PPA && ipa_pass != IPD_PASS_PPT && !region_step))
        return;
    CG_Node* node = IPD_Node_Of_Current_Function();
    /* a parallel function made in this run is in no call graph: it is
     * analysed on its own, like a procedure without summaries */
    if (!node && current_function && current_function->IsParallelFunction) {
        interproc_info_given = 0;
        return;
    }
    if (!node)
        LogicalError("IP_DFLOW/ipd_main", __LINE__, 1, "処理中手続きが不明", nullptr);
    if (node->type == OPT_PROC) {
        interproc_info_given = 1;
    } else if (node->type == NO_OPT_PROC) {
        interproc_info_given = 0;
        if (opt_ip_dflow_trace == 1 && IPD_Trace_File) {
            IPD_Trace_Rule('=', 71);
            std::fprintf(IPD_Trace_File, "\nNO_OPT_PROC: %s\n\n", IPD_Current_Function_Name());
            IPD_Trace_Rule('=', 71);
        }
    } else {
        LogicalError("IP_DFLOW/ipd_main", __LINE__, 1, "CGノードが変", nullptr);
    }
}

void restore_interproc_info() { interproc_info_given = -1; }

} // namespace

int32_t Dflow_InterprocInfo(void) { return interproc_info_given >= 0 ? interproc_info_given : opt_dflow_interproc_info; }

void Init_Dflow_For_Module(void)
{
    Dflow_ResetAliasLevel();
    if (opt_dflow_timer)
        Hopt_Timer_Reset();
    make_section(&DflowMemSectionForModule, "&DflowMemSectionForModule");
    make_section(&DflowMemSectionForFunction, "&DflowMemSectionForFunction");
    make_section(&DflowMemSectionForScope, "&DflowMemSectionForScope");
    make_section(&DflowMemSectionForObject, "&DflowMemSectionForObject");
    make_section(&DflowMemSectionForRefPoint, "&DflowMemSectionForRefPoint");
    make_section(&DflowMemSectionForReachingDefs, "&DflowMemSectionForReachingDefs");
    make_section(&DflowMemSectionForAlias, "&DflowMemSectionForAlias");
    make_section(&DflowMemSectionForSideEffect, "&DflowMemSectionForSideEffect");
    make_section(&DflowMemSectionForPredicate, "&DflowMemSectionForPredicate");
    Dflow_TableList = nullptr;
    if (opt_dflow_dump > 0 && !Dflow_DumpFile) {
        Dflow_DumpFile = std::fopen("dflow_dump_file.PPT", "w");
        if (Dflow_DumpFile)
            std::fputs("DFLOW DUMP FILE\n\n", Dflow_DumpFile);
    }
    if (interprocedural_run())
        IPD_Initiate_For_CIF();
}

void Terminate_Dflow_For_Module(void)
{
    Dflow_Memory_Report_Module_End();
    if (DflowMemSectionForModule)
        FlushMemSection(DflowMemSectionForModule);
    Dflow_TableList = nullptr;
    Dflow_CurrentTable = nullptr;
    Dflow_Forget_Name_Classes();
    if (Dflow_DumpFile) {
        std::fclose(Dflow_DumpFile);
        Dflow_DumpFile = nullptr;
    }
    if (interprocedural_run())
        IPD_Terminate_For_CIF();
    if (opt_dflow_timer)
        Hopt_Timer_Print(stdout);
}

void Init_Dflow_For_Function(void)
{
    if (!DflowMemSectionForModule)
        Init_Dflow_For_Module();
    const Timed timed("Init_Dflow_For_Function");
    FunctionRecord* f = current_function;
    interprocedural_function_state();
    Dflow_Memory_Report_Function_Start();
    if (opt_dflow_stat)
        Dflow_Stat_Reset_Function();
    Init_Object_Hash();
    scope_objects.clear();
    Create_Object_Table(f);
    Select_Object_Table(f);
    Dflow_ResetRefPointFreeList();
    Dflow_ResetAliasFreeList();
    Dflow_IsActive = 0;
    Dflow_IsMilLevel = 1;
    Dflow_ImmediateUpdates = 1;
    Create_Objects_Of_Function_Symbols(f);
    if (opt_dflow_dump > 0 && opt_dflow_dump_init && Dflow_DumpFile)
        Dflow_Dump_Function(Dflow_DumpFile);
    /* the test calls of the alias self-test go before they get references */
    if (opt_dflow_alias_test > 0)
        al3_CollectTestInformation(f);
    register_function_statements(f);
    /* no interprocedural alias results are kept, so the function's own
     * alias analysis runs in every mode */
    Analyze_Alias(f);
    Set_Elimination_Prohibited_Objects();
    if (reporting())
        IPD_Report_Init_For_Function();
    if (opt_dflow_stat_dump)
        Dflow_Stat_Dump_Function(stat_file, "top of MIL");
}

void Terminate_Dflow_For_Function(void)
{
    const Timed timed("Terminate_Dflow_For_Function");
    FunctionRecord* f = current_function;
    if (!Dflow_FirstObject() || !f) {
        restore_interproc_info();
        return;
    }
    /* a table kept for later keeps no list into a scope's memory */
    Dflow_ClearDependenceLists();
    if (opt_dflow_stat_dump)
        Dflow_Stat_Dump_Function(stat_file, "end of LIL");
    Save_Object_Table(f);
    if (reporting())
        IPD_Report_Function();
    Dflow_Memory_Report_Function_End();
    if (opt_back_ipo_available)
        IPD_Terminate_For_Function();
    else
        Dflow_Release_Function(f, false);
    restore_interproc_info();
    Dflow_IsActive = 0;
}

/* A reference node becomes its plain leaf again, with the leaf's words from
 * the reference and its Object's type; a reference hung on an access or a
 * call (operand 3 of a LOAD, STORE or MACHINE_CALL, or marked
 * RF_IsAttachedRef) has no leaf and is dropped. */
void Dflow_Convert_To_Noopt_Node(ILNode* n)
{
    if (!Dflow_IsRefNode(n))
        DFLOW_ERROR("参照点ノードでない");
    const RefPoint* r = RP(n);
    const ILNode* parent = IL_Parent(n);
    const bool hung = parent &&
                      (IL_Kind(parent) == IL_LOAD || IL_Kind(parent) == IL_STORE || IL_Kind(parent) == IL_MACHINE_CALL) &&
                      IL_Op(parent, 3) == n;
    if ((r && RP_Is(r, RF_IsAttachedRef)) || hung) {
        IL_DetachNode(n);
        IL_FreeNode(n);
        return;
    }
    /* an element of a common array gets its subscript back */
    if (ILNode* subscript = Dflow_Subscript_Of_Common_Element(n)) {
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(subscript, t.Attribute, t.TypeCode);
        IL_SwapNodes(n, subscript);
        IL_SetParent(n, nullptr);
        IL_FreeNode(n);
        return;
    }
    int32_t leaf = IL_REG;
    switch (IL_Kind(n)) {
    case IL_OPT_ID: leaf = IL_ID; break;
    case IL_OPT_TEMP: leaf = IL_TEMP; break;
    case IL_LIL_OPT_ID: leaf = IL_LIL_ID; break;
    case IL_LIL_OPT_TEMP: leaf = IL_LIL_TEMP; break;
    case IL_OPT_REG: leaf = IL_REG; break;
    default: DFLOW_ERROR("参照点ノードでない");
    }
    ILNode* plain = IL_NewNode(leaf);
    Copy_RefPoint_Info_Of_Node(plain, n);
    IL_SwapNodes(n, plain);
    IL_SetParent(n, nullptr);
    IL_FreeNode(n);
}

/* The reference records go with the function's sections: every reference node
 * left in the IL becomes its plain leaf again, so no node keeps a pointer
 * into freed memory and a later pass can compile the same MIL again. */
void restore_Reference_Nodes(FunctionRecord* f)
{
    std::vector<ILNode*> refs;
    g_refs = &refs;
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->Stmt)
            IL_WalkTreePostOrder(b->Stmt, collect_ref);
    g_refs = nullptr;
    for (ILNode* n : refs)
        Dflow_Convert_To_Noopt_Node(n);
}

void Dflow_Release_Function(FunctionRecord* f, bool nodes_restored)
{
    /* the interprocedural end of a function may have restored them already */
    Dflow_Restore_Object_Lists();
    if (!nodes_restored)
        restore_Reference_Nodes(f);
    Dflow_Forget_Common_Elements();
    /* the records go with the sections, so the table cannot be selected again */
    for (ObjectTable** t = &Dflow_TableList; *t; t = &(*t)->NextTable)
        if ((*t)->Function == f) {
            *t = (*t)->NextTable;
            break;
        }
    FlushMemSection(DflowMemSectionForFunction);
    FlushMemSection(DflowMemSectionForObject);
    Dflow_Forget_Name_Classes();
    FlushMemSection(DflowMemSectionForRefPoint);
    FlushMemSection(DflowMemSectionForScope);
    flush_reaching_defs();
    Dflow_ObjectHash = Dflow_TempHash = nullptr;
    Dflow_ProhibitedObjects = nullptr;
    for (Object*& s : Dflow_Sentinels)
        s = nullptr;
    Dflow_ResetRefPointFreeList();
    Dflow_ResetAliasFreeList();
    Dflow_ResetScopeFreeLists();
    Dflow_ResetRefBlockFreeList();
    scope_objects.clear();
}

void Dflow_NoteScopeObject(Object* o)
{
    scope_objects.push_back(o);
    Dflow_Note_Object_Referenced_In_Scope(o);
}
const std::vector<Object*>& Dflow_ScopeObjects(void) { return scope_objects; }

void Init_Dflow_For_Scope_On_Middle(void)
{
    const Timed timed("Init_Dflow_For_Scope_On_Middle");
    scope_set_up(true);
    if (!interprocedural_run())
        return;
    /* a procedure that is not optimized interprocedurally (the origin of
     * a clone for callers outside the program) has no summary to make */
    if (ipa_pass == IPD_PASS_PPA && Dflow_InterprocInfo())
        IPD_PPA_For_Scope();
    else if (Dflow_InterprocInfo())
        IPD_PPT_For_Scope();
    if (!reporting() || !Dflow_FirstObject())
        return;
    /* the post-pass's variables once per scope, in the walk that applies the
     * propagated facts; the scope records from every other walk */
    if (ipa_pass == IPD_PASS_PPT && walk_pass == (opt_ip_dflow_exec ? 1 : 2))
        IPD_Report_Scope_Variables();
    if (ipa_pass != IPD_PASS_PPT || walk_pass == 2)
        IPD_Report_Init_Middle_Scope("Init_Dflow_For_Scope_On_Middle");
}

void Terminate_Dflow_For_Scope_On_Middle(void)
{
    const Timed timed("Terminate_Dflow_For_Scope_On_Middle");
    if (reporting() && Dflow_FirstObject() && (ipa_pass != IPD_PASS_PPT || walk_pass == 2))
        IPD_Report_Term_Middle_Scope("Terminate_Dflow_For_Scope_On_Middle");
    scope_tear_down();
}

void Init_Dflow_For_Scope_On_Low(void)
{
    const Timed timed("Init_Dflow_For_Scope_On_Low");
    scope_set_up(false);
    if (interprocedural_run() && Dflow_InterprocInfo())
        IPD_PPT_For_Scope_On_Low();
    if (reporting() && Dflow_FirstObject())
        IPD_Report_Init_Low_Scope("Init_Dflow_For_Scope_On_Low");
}

void Terminate_Dflow_For_Scope_On_Low(void)
{
    const Timed timed("Terminate_Dflow_For_Scope_On_Low");
    if (reporting() && Dflow_FirstObject())
        IPD_Report_Term_Low_Scope("Terminate_Dflow_For_Scope_On_Low");
    scope_tear_down();
}

/* The dump points around the middle-level optimizer's expansions. */
void Dump_Scope_Pre_MOPT(void)
{
    if (opt_dflow_dump_all_pre_mopt)
        scope_dump("\n\n\n ========  MIL of SCOPE #%d (pre MOPT) ======= \n\n\n", false);
}

void Dump_Scope_After_MOPT_Expand(void)
{
    if (opt_dflow_dump_all_post_expand)
        scope_dump("\n\n\n ========  MIL of SCOPE #%d (after MOPT-Expand) ======= \n\n\n", false);
}

int Reanalyze_Alias_After_MOPT(void) { return Reanalyze_Alias(); }
