/*
 * The global register allocation driver.  One run allocates one LIL scope in
 * one or two passes: a pass builds the allocator's picture of the scope (the
 * control-flow walk), runs the data flow and the physical assignment over it,
 * and throws the picture away; the common-base phase or partial-redundancy
 * elimination of the first pass may change the code and ask for a second
 * pass.  Local allocation, the fix-ups after allocation and the data-flow
 * update follow.  GlobalRegisterAlloc reads as the list of those steps; the
 * services around them (sections, set-up, dumps) follow it.
 */
#include "KXLOPT/ALLOC/alloc_main.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_info.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/common_base.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/spent_time.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/gra_reg_effect.h"
#include "MD/md_cpu.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Drives the allocation of one scope through shared global state: section pointers, a pass counter
// and flags that the phases read directly. GlobalRegisterAlloc resets the pass state, then runs
// pass_loop, local_allocation, fix_ups and data_flow_after_allocation in that order, each working
// on the LIL the one before it left. Function-wide state is made by initializeFunctionAlloc at the
// first scope and lasts until raEndFunctionAlloc, while a pass's sections and tables come from
// initializeAllocate and mostly go in freeMemSection. Records end with their section, so anything
// that reads them must run before the section is deleted.
void DeadCodeRemoval(void);
void LoptCopyPropagationInScope(void);

// RA_AllocPass is 0 during the first pass, which is what first_pass and pre_is_on test.
// RA_FunctionSetUp outlives a scope, unlike the pass flags that GlobalRegisterAlloc clears.
int32_t RA_AllocPass, RA_NeedAnotherPass, RA_AfterPRE, RA_InLocalAlloc, RA_Allocating, RA_FunctionSetUp;
int32_t RA_ScopeEntriesAreStart;
char RA_FunctionScopeName[132];
double RA_EntryFrequency;
HashTable* RA_ParamHash;
HashTable* RA_TempSlotHash;
int32_t RA_VariableSectionToggle;
// The index of the last variable; -1 means that the scope has none, and the data flow and the
// assignment are then skipped.
int32_t RA_VariableLast = -1, RA_VariableCapacity;
RA_StmtCell* RA_DeferredDeletions;
void* RA_CallList;
void* RA_PrologEpilogList;
TypePair RA_TypeInt32, RA_TypeInt64, RA_TypeFloat, RA_TypeDouble, RA_TypeFloat16, RA_TypeFixed16, RA_TypeFixed32,
    RA_TypeAccum32, RA_TypeAccum64;
MemSection *RA_MemLayer, *RA_MemLoop, *RA_MemBBlock, *RA_MemVariable, *RA_MemPPoint, *RA_MemReference,
    *RA_MemBitSet, *RA_MemRangeList, *RA_MemCall, *RA_MemVariable_Work1, *RA_MemVariable_Work2, *RA_MemAddr,
    *RA_MemStore, *RA_MemPair, *RA_MemImmd, *RA_MemCallList;

StretchSetting RA_LocalAllocation, RA_GlobalAllocation;

// Local allocation runs the same walk and data flow as global allocation, and RA_InLocalAlloc
// switches this choice and the size limit below for it.
bool RA_LiveRangesAsLists(void) { return opt_lopt_live_range_represent_list && !RA_InLocalAlloc; }
int32_t RA_MaxBitSetSize(void) { return RA_InLocalAlloc ? 0 : opt_lopt_gra_max_bitset_size; }
bool RA_PREInAllocation(void) { return opt_lopt_PR_elimination_in_gra && !RA_LocalAllocation.held(); }
int32_t RA_ReservedFR(void)
{
    const int32_t pairs = opt_lopt_number_of_reserved_FR;
    // With fpu equal to 1 during global allocation one reserved pair is given back, but the count
    // is not brought below 1 this way: 4 becomes 3, and 1 stays 1.
    return RA_GlobalAllocation.held() && KX_Cominf && KX_Cominf->fpu == 1 && pairs > 1 ? pairs - 1 : pairs;
}

namespace {

/* A timed step: the allocator's phase timers only under lopt,alloc_time. */
template <class F> void timed(const char* label, F step)
{
    SpentTime_Start(label);
    step();
    SpentTime_Stop(label);
}

void delete_section(MemSection*& section)
{
    // The pointer is taken by reference and cleared, so deleting the same section a second time
    // does nothing.
    if (section)
        DeleteMemSection(section);
    section = nullptr;
}

bool phase_dumped(const char* label) { return opt_lopt_alloc_dump || isAllocPhaseDumped(label); }

bool pre_is_on(void)
{
    // The answer depends on the pass counter, so it turns false as soon as RA_AllocPass is raised.
    // Code that pairs a start with an end must ask before that.
    return RA_PREInAllocation() && RA_AllocPass == 0 && !opt_lopt_common_base_in_gra;
}

bool first_pass(void) { return RA_AllocPass == 0; }

bool debugging_information(void) { return KX_Cominf && KX_Cominf->debug == 1; }

/* The function's entry-information statement stands in its START block,
 * which belongs to the function's first scope. */
bool scope_holds_entry_information(void) { return first_scope != 0; }

// Makes at most two passes. The first goes round again when the code was changed or when the
// by-reference parameter option asks for it; the second sets RA_NeedAnotherPass to 0 and so meets
// the return condition.
void pass_loop(void)
{
    for (;;) {
        if (pre_is_on())
            initialPREinLIL();
        timed("initializeAllocate", initializeAllocate);
        RA_Allocating = 1;
        RA_DeferredDeletions = nullptr;
        // The candidates live in RA_MemAddr, which initializeAllocate has just created, so the
        // list starts empty with each new section.
        if (opt_lopt_common_base_in_gra)
            initCommonBaseCandidates();
        timed("ControlFlow", ControlFlow);
        if (phase_dumped("CNTL")) {
            GRA_DumpLIL("CNTL");
            GRA_DumpStructure("CNTL", 1);
        }
        // This section is created once per scope, before the passes, and is not needed after the
        // first control-flow walk.
        if (first_pass())
            delete_section(RA_MemImmd);
        if (!opt_lopt_allocate_global_variable) {
            RA_DivideGlobalVariables();
            if (phase_dumped("NoAlloc")) {
                GRA_DumpLIL("NoAlloc");
                GRA_DumpStructure("NoAlloc", 1);
            }
        }
        if (RA_VariableLast >= 0) {
            timed("DataFlow", DataFlow);
            if (phase_dumped("DATA"))
                GRA_DumpLIL("DATA");
            if (opt_lopt_live_range)
                GRA_DumpLiveRange("DATA");
            if (opt_lopt_live_range_of_var && opt_lopt_live_range_of_var[0])
                GRA_DumpLiveRangeOfVar("DATA", opt_lopt_live_range_of_var);
        }
        delete_section(RA_MemStore);
        // The two calls form a hand-over between scopes: the first scope has nothing to take over
        // and skips this one, and the last scope has no successor and skips the call with 1.
        if ((first_pass() || opt_lopt_gen_load_store_of_call_by_ref_param_in_gra) && !first_scope)
            takeOverTempOffset(0);
        if (RA_VariableLast < 0) {
            /* nothing to assign: the physical assignment's reserved-register
             * uses are empty (it keeps none of its own yet) */
        } else {
            timed("PhysicalRegisterAllocate", PhysicalRegisterAllocate);
            if (RA_DeferredDeletions) {
                // The list is emptied after the deletion, so its cells are not processed again.
                DeleteDeferredStatements();
                RA_DeferredDeletions = nullptr;
            }
            if (phase_dumped("PHYSICAL")) {
                GRA_DumpStructure("PHYSICAL", 0);
                GRA_DumpLIL("PHYSICAL");
            }
            // Recording belongs to the first pass, since the recorders append and a second run
            // would add a second set of records. It also has to precede freeMemSection, which
            // deletes the references and layers it reads.
            if (first_pass() && debugging_information()) {
                if (opt_lopt_all_spill)
                    RecordVariableLocationsForDebugAllSpill();
                else
                    RecordVariableLocationsForDebug();
            }
        }
        /* after the variables' own records, which a parameter's may extend */
        if (first_pass() && debugging_information() && scope_holds_entry_information())
            RecordParameterLocationsForDebug();
        if (!opt_lopt_single_layer)
            timed("reAnalyzeFlowCFLOW", reAnalyzeFlowCFLOW);
        if ((first_pass() || opt_lopt_gen_load_store_of_call_by_ref_param_in_gra) && !last_scope)
            timed("takeOverTempOffset", [] { takeOverTempOffset(1); });
        if (first_pass() && opt_lopt_common_base_in_gra && !opt_lopt_all_spill) {
            timed("commonBase", commonBase);
            if (phase_dumped("COMMON_BASE"))
                GRA_DumpLIL("commonBase");
            // The first pass with the common-base option skips the block below that clears this
            // flag, so the answer survives to the test at the end of the loop.
            RA_NeedAnotherPass = commonBaseMade();
        }
        // The assignment, the debugging records and the common-base phase have finished with the
        // variable records by now.
        timed("freeMemSection", freeMemSection);
        if (first_pass()) {
            timed("checkPair", checkPair);
            if (phase_dumped("PAIR"))
                GRA_DumpLIL("PAIR");
        }
        delete_section(RA_MemPair);
        timed("RegisterRefBlock", RegisterRefBlock);
        // Entered on every pass except a first one with the common-base option. On a second pass
        // it clears RA_NeedAnotherPass, and that ends the loop.
        if (!(first_pass() && opt_lopt_common_base_in_gra)) {
            if (opt_lopt_opt_reg) {
                if (first_pass() && RA_PREInAllocation() && !opt_lopt_common_base_in_gra)
                    UpdateDflowInAlloc(1);
                else if (!first_pass())
                    reAnalyzeFlow();
            }
            RA_NeedAnotherPass = 0;
            if (pre_is_on()) {
                timed("PREinLIL", [] {
                    // A nonzero result means that the elimination changed the code. The steps
                    // below then run before the next pass, with the flow analysed afresh after
                    // each of them that may alter the LIL.
                    RA_NeedAnotherPass = runPREinLIL();
                    if (RA_NeedAnotherPass) {
                        if (phase_dumped("AfterPREinLIL"))
                            GRA_DumpLIL("AfterPREinLIL");
                        RA_AfterPRE = 1;
                        reAnalyzeFlow();
                        if (opt_lopt_copy_propagation_after_pre) {
                            LoptCopyPropagationInScope();
                            reAnalyzeFlow();
                        }
                        if (opt_lopt_pre_for_addr_node)
                            PREforAddrNode();
                        // Runs after the copy propagation, which can leave copies whose results
                        // are no longer used.
                        DeadCodeRemoval();
                        reAnalyzeFlow();
                    }
                });
                if (phase_dumped("PREinLIL"))
                    GRA_DumpLIL("PREinLIL");
            }
        }
        // The common-base candidates are kept in this section, so it must outlast commonBase.
        delete_section(RA_MemAddr);
        // A first pass that changed nothing still goes round when the by-reference parameter
        // option is on; a second pass returns here.
        if (!RA_NeedAnotherPass && (!opt_lopt_gen_load_store_of_call_by_ref_param_in_gra || !first_pass())) {
            if (pre_is_on())
                terminatePREinLIL();
            return;
        }
        timed("reAnalyzeFlow", reAnalyzeFlow);
        // The layer tree describes the code as it was before this pass, so the next walk gets a
        // new one built from the updated flow.
        DeleteLayerSection();
        BuildLayer(0);
        // Has to stand before the counter is raised, because pre_is_on is false from the second
        // pass on and the engine would stay open.
        if (pre_is_on())
            terminatePREinLIL();
        ++RA_AllocPass;
        RA_AfterPRE = 0;
        // With everything spilled there is no second assignment to make. The return comes after
        // the flow and the layers are renewed, so later steps find them current.
        if (opt_lopt_all_spill)
            return;
    }
}

void new_local_allocation(void)
{
    // Set before the walk and the data flow, which consult RA_LiveRangesAsLists and
    // RA_MaxBitSetSize; with the flag up these answer false and 0.
    RA_InLocalAlloc = 1;
    /* the layer tree anew: after global allocation over loop layers the
     * blocks on the edges between layers go into the layer around them */
    DeleteLayerSection();
    BuildLayer(0);
    // With the counter at 1, the dumps of this stage get the suffix "_1" and stay apart from those
    // of the first global pass.
    ++RA_AllocPass;
    timed("initializeLocalAlloc", initializeAllocate);
    initializeNewLocalAlloc();
    timed("ControlFlowInLocalAlloc", ControlFlow);
    if (phase_dumped("CNTLinLOCAL")) {
        GRA_DumpLIL("CNTLinLOCAL");
        GRA_DumpStructure("CNTLinLOCAL", 1);
    }
    if (RA_VariableLast >= 0) {
        timed("DataFlowInLocalAlloc", DataFlow);
        if (phase_dumped("DATAinLOCAL")) {
            GRA_DumpLIL("DATAinLOCAL");
            GRA_DumpStructure("DATAinLOCAL", 1);
        }
        timed("LocalRegisterAlloc", LocalRegisterAlloc);
        if (phase_dumped("PHYSICALinLOCAL")) {
            GRA_DumpLIL("LOCAL_New");
            GRA_DumpStructure("LOCAL_New", 0);
        }
    }
    timed("freeMemSectionInLocalAlloc", freeMemSection);
    /* LocalRegisterAlloc deletes it; a scope without variables never ran it */
    deleteLocalAllocSection();
    // Both are put back so that later steps see the ordinary settings again.
    RA_InLocalAlloc = 0;
    RA_AllocPass = 0;
}

void local_allocation(void)
{
    if (last_scope)
        timed("freeTempInfo", freeTempInfo);
    // The pass loop may leave the counter at 1, so it is reset before either form of local
    // allocation.
    RA_AllocPass = 0;
    SpentTime_Start("localAllocate");
    if (!opt_lopt_new_local_alloc)
        localAllocate();
    else
        new_local_allocation();
    SpentTime_Stop("localAllocate");
    if (phase_dumped("LOCAL"))
        GRA_DumpLIL("LOCAL");
}

// The argument is the prolog and epilog list as it stood before this scope was processed.
void fix_ups(void* prolog_epilog_head)
{
    timed("checkRegForPower", checkRegForPower);
    placePrologEpilogCode();
    // The layer tree is given up once the prolog and epilog code has been placed.
    DeleteLayerSection();
    timed("checkCombine", checkCombine);
    if (phase_dumped("COMBINE"))
        GRA_DumpLIL("COMBINE");
    RA_Allocating = 0;
    if (opt_lopt_move_stmt_from_prolog_epilog)
        moveStmtFromPrologEpilog(prolog_epilog_head);
    timed("ChangeDRtoFRforKX", ChangeDRtoFRforKX);
    if (phase_dumped("CHGFLOAT"))
        GRA_DumpLIL("CHGFLOAT");
    delete_section(RA_MemCallList);
    RA_CallList = nullptr;
    // Set after the last step that rewrites registers here, so a reader of the flag sees finished
    // code.
    RA_AllocationDone = 1;
}

void data_flow_after_allocation(void)
{
    timed("RegisterRefBlock", RegisterRefBlock);
    if (opt_lopt_opt_reg)
        Dflow_RecomputeCallEffects();
    // Dependences are either recomputed now or marked invalid as a whole and left for later
    // demand.
    if (!opt_lopt_dependence_is_on_demand_after_gra) {
        UpdateDflowInAlloc(0);
        timed("reAnalyzeFlow", reAnalyzeFlow);
    } else {
        timed("Register_All_Objects_To_Be_Invalid_But_Not_Reanalyze", Register_All_Objects_To_Be_Invalid_But_Not_Reanalyze);
    }
    if (opt_lopt_alloc_dflow_dump) {
        /* the dump shows dependences, which the on-demand mode left stale */
        if (opt_lopt_dependence_is_on_demand_after_gra) {
            UpdateDflowInAlloc(0);
            timed("reAnalyzeFlow", reAnalyzeFlow);
        }
        GRA_DumpDflow("LOPT_DFLOW_AFTER_GRA");
    }
}

FILE* open_dump(const char* name)
{
    // Opening for writing replaces an earlier dump of the same name, so the label, scope and pass
    // in the name keep the dumps apart.
    FILE* f = std::fopen(name, "w");
    if (!f)
        LogicalErrorf(__FILE__, __LINE__, 1, "the file %s cannot be opened", name);
    return f;
}

/* "<prefix><label>_<scope name>", with "_<pass>" after a later pass. */
void dump_name(char* buffer, const char* prefix, const char* label, bool with_pass)
{
    // For the prefix "GRA_", the label "CNTL" and the scope name "f_2", pass 0 gives
    // "GRA_CNTL_f_2" and pass 1 gives "GRA_CNTL_f_2_1". The limit of 256 matches the buffers of
    // the callers.
    if (with_pass && RA_AllocPass != 0)
        std::snprintf(buffer, 256, "%s%s_%s_%d", prefix, label, RA_FunctionScopeName, RA_AllocPass);
    else
        std::snprintf(buffer, 256, "%s%s_%s", prefix, label, RA_FunctionScopeName);
}

TypePair make_template(uint32_t kind, uint32_t attribute)
{
    // The node serves just to obtain a type pair and is not linked into any statement.
    // IL_SetNodeType takes the attribute before the kind, the reverse of this function's
    // parameters.
    ILNode* n = IL_NewNode(IL_LIL_TEMP);
    IL_SetNodeType(n, attribute, kind);
    return IL_GetNodeType(n);
}

uint32_t sized(uint32_t bytes, bool is_signed)
{
    // For example, sized(4, true) puts 4 into the byte-size field and sets the signed bit.
    return (bytes << ATTRIB_BYTE_SIZE_SHIFT) | (is_signed ? (uint32_t)ATTRIB_IS_SIGNED : 0u);
}

} // namespace

/* The engine's use of the pass is ended and a new one offers the address
 * computations the walk listed; what this finds does not ask for another
 * allocation pass. */
void PREforAddrNode(void)
{
    // The nodes are copied out first, because the walk's list is emptied on the next line.
    const std::vector<ILNode*> nodes = RA_AddrNodesInScope();
    RA_AddrNodeList.clear();
    if (nodes.empty())
        return;
    // The engine is closed and opened again, so that it holds just the address computations. It is
    // left open on return, and pass_loop closes it.
    terminatePREinLIL();
    initialPREinLIL();
    for (ILNode* n : nodes)
        putSubexpToPRE(n);
    reAnalyzeFlow();
    // The result is used here and not stored; RA_NeedAnotherPass already has its value from the
    // caller.
    if (runPREinLIL()) {
        reAnalyzeFlow();
        if (opt_lopt_copy_propagation_after_pre) {
            LoptCopyPropagationInScope();
            reAnalyzeFlow();
        }
    }
}

void GlobalRegisterAlloc(void)
{
    /* Entry: the function and the scope are set up, the optional clean-ups
     * before allocation run. */
    const StretchSetting::Hold global(RA_GlobalAllocation);
    if (opt_lopt_verbose)
        std::fputs("*** GlobalRegisterAlloc Start ***\n", stdout);
    // Without opt_reg, UpdateDflowInAlloc returns at once, and the elimination would lack the data
    // flow it asks for.
    if (RA_PREInAllocation() && !opt_lopt_opt_reg)
        LOGICAL_ERROR(1, "lopt,PR_elimination_in_gra also needs the option lopt,opt_reg");
    if (opt_lopt_mem_size) {
        std::fputs("<--- Before Global Allocation --->\n", stdout);
        DumpMemSections();
    }
    // RA_FunctionSetUp is left out on purpose of the list's scope: it tells the next call that the
    // function's tables exist.
    RA_AllocPass = RA_NeedAnotherPass = RA_AfterPRE = RA_InLocalAlloc = RA_AllocationDone = 0;
    initializeFunctionAlloc();
    initializeScopeAlloc();
    // Read after initializeFunctionAlloc, which empties the list at a function's first scope. The
    // saved head lets fix_ups tell this scope's starting point from what is added later.
    void* prolog_epilog_head = RA_PrologEpilogList;
    CreateMemSection(&RA_MemImmd, "&RA_MemImmd");
    RA_ClearImmdMap();
    if (opt_lopt_use_immediate_node_for_integral_constant)
        useImmediateForIntegralConst();
    // The timers start at the first scope and are reported at the last, so one report covers the
    // whole function.
    if (first_scope && opt_lopt_alloc_time)
        SpentTime_Init();
    if (opt_lopt_opt_reg) {
        if (opt_lopt_reanalyze_cflow)
            CflowUpdateScope(1);
        timed("Update_Dflow_Before_Alloc", Update_Dflow_Before_Alloc);
    }
    if (opt_lopt_alloc_dflow_dump)
        GRA_DumpDflow("LOPT_DFLOW_BEFORE_GRA");
    if (opt_lopt_unify_temps_holding_same_const_value) {
        timed("CommonLoadconstant", CommonLoadconstant);
        if (phase_dumped("COMMON_LOADCONST"))
            GRA_DumpLIL("COMMON_LOADCONST");
    }
    if (opt_lopt_dead_code) {
        timed("ClassicalOptimize_DeadCode", DeadCodeRemoval);
        if (phase_dumped("CLASSIC_DEAD"))
            GRA_DumpLIL("CLASSIC_DEAD");
    }
    // This section spans all passes and local allocation; fix_ups deletes it and clears the list
    // that lives with it.
    CreateMemSection(&RA_MemCallList, "&RA_MemCallList");
    RA_CallList = nullptr;
    pass_loop();
    // Runs between the global passes and local allocation, so that the local allocator meets the
    // LIL in its prepared form.
    raPrepareLocalForms();
    if (!MD_CpuHasFpu()) raSplitWordPairDoubles();
    local_allocation();
    fix_ups(prolog_epilog_head);
    data_flow_after_allocation();
    // The inspector is optional and is called when allocation and the data-flow update are
    // complete.
    if (RA_AssignmentInspector)
        RA_AssignmentInspector(1);

    if (last_scope && opt_lopt_alloc_time)
        SpentTime_Report();
    if (opt_lopt_verbose)
        std::fputs("*** GlobalRegisterAlloc End ***\n", stdout);
}

void initializeFunctionAlloc(void)
{
    // Each scope calls this, but the work is done once per function, until raEndFunctionAlloc
    // clears the flag.
    if (RA_FunctionSetUp)
        return;
    CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
    regTableBuild();
    InitPhysicalRegisterOrder();
    raClearFunctionMarks();
    RA_PrologEpilogList = nullptr;
    clearTempHandOver();
    // Both hash tables take their memory from the function's section and end with it.
    RA_ParamHash = HashCreate(8, RA_MemFunction);
    RA_TempSlotHash = HashCreate(64, RA_MemFunction);
    RA_EntryFrequency = 1.0;
    RA_FunctionSetUp = 1;
    // The previous function's symbols must not be touched when registers of this one are renamed.
    ForgetAllocInfoSymbols();
}

void raEndFunctionAlloc(void)
{
    // The test allows the call for a function whose set-up never ran.
    if (RA_MemFunction)
        DeleteMemSection(RA_MemFunction);
    RA_MemFunction = nullptr;
    regTableForget();
    // The tables' memory went with the section above, so the pointers are simply dropped.
    RA_ParamHash = nullptr;
    RA_TempSlotHash = nullptr;
    RA_PrologEpilogList = nullptr;
    RA_FunctionSetUp = 0;
}

void initializeScopeAlloc(void)
{
    // At most 120 characters of the name, an underscore, ten digits and the final zero make 132,
    // which is exactly the size of the buffer.
    std::snprintf(RA_FunctionScopeName, sizeof RA_FunctionScopeName, "%.120s_%u", Function_Name(current_function),
                  (unsigned)current_scope_no);
    RA_TypeInt32 = make_template(ATTR_KIND_INTEGER, sized(4, true));
    RA_TypeInt64 = make_template(ATTR_KIND_INTEGER, sized(8, true));
    RA_TypeFloat = make_template(ATTR_KIND_FLOAT, 0);
    RA_TypeDouble = make_template(ATTR_KIND_FLOAT, 1);
    RA_TypeFloat16 = make_template(ATTR_KIND_FLOAT, 2);
    RA_TypeFixed16 = make_template(ATTR_KIND_FIXED, sized(2, true));
    RA_TypeFixed32 = make_template(ATTR_KIND_FIXED, sized(4, true));
    RA_TypeAccum32 = make_template(ATTR_KIND_ACCUM, sized(4, true));
    RA_TypeAccum64 = make_template(ATTR_KIND_ACCUM, sized(8, true));
    // Starts from 1 and is cleared by the first entry block that is not a START block, so a scope
    // without entries keeps 1.
    RA_ScopeEntriesAreStart = 1;
    for (BBlockListNode* e = current_scope ? current_scope->EntryList : nullptr; e; e = e->next)
        if (e->block && e->block->Kind != BB_START) {
            RA_ScopeEntriesAreStart = 0;
            break;
        }
}

void initializeAllocate(void)
{
    SortMemPagePool();
    CreateMemSection(&RA_MemLayer, "&RA_MemLayer");
    CreateMemSection(&RA_MemLoop, "&RA_MemLoop");
    CreateMemSection(&RA_MemBBlock, "&RA_MemBBlock");
    CreateMemSection(&RA_MemVariable, "&RA_MemVariable");
    CreateMemSection(&RA_MemPPoint, "&RA_MemPPoint");
    CreateMemSection(&RA_MemReference, "&RA_MemReference");
    CreateMemSection(&RA_MemBitSet, "&RA_MemBitSet");
    CreateMemSection(&RA_MemRangeList, "&RA_MemRangeList");
    CreateMemSection(&RA_MemCall, "&RA_MemCall");
    // The toggle names the work section in use, and freeMemSection deletes the one it names; a
    // pass begins with the first.
    RA_VariableSectionToggle = 1;
    CreateMemSection(&RA_MemVariable_Work1, "&RA_MemVariable_Work1");
    // This section and the next two are not deleted by freeMemSection: pass_loop ends each at the
    // point where its last user is done.
    CreateMemSection(&RA_MemAddr, "&RA_MemAddr");
    CreateMemSection(&RA_MemStore, "&RA_MemStore");
    CreateMemSection(&RA_MemPair, "&RA_MemPair");
    /* the tables and maps of the last pass point into its deleted sections */
    RA_ClearTablesAndMaps();
}

void freeMemSection(void)
{
    // The sizes are printed before the deletions, while the pass's sections still exist.
    if (opt_lopt_mem_size) {
        std::printf("<--- After Global Allocation --->\n\t[%s]\n", RA_FunctionScopeName);
        DumpMemSections();
    }
    /* The variables' private copies and stack aliases go with the variable
     * records, which the control-flow walk makes. */
    for (MemSection** s : {&RA_MemLayer, &RA_MemLoop, &RA_MemBBlock, &RA_MemVariable, &RA_MemPPoint,
                           &RA_MemReference, &RA_MemBitSet, &RA_MemRangeList, &RA_MemCall})
        delete_section(*s);
    // Only the work section that the toggle names is deleted here.
    delete_section(RA_VariableSectionToggle == 1 ? RA_MemVariable_Work1 : RA_MemVariable_Work2);
    RA_ClearTablesAndMaps();
    /* the divided-variable groups lived in the variable section */
    RA_DividedVarList = nullptr;
}

void UpdateDflowInAlloc(int32_t mode)
{
    if (!opt_lopt_opt_reg)
        return;
    if (opt_lopt_reanalyze_cflow)
        CflowUpdateScope(1);
    timed("Register_All_Objects_To_Reanalyze", Register_All_Objects_To_Reanalyze);
    // Mode 0 updates the data flow after allocation; any other mode prepares it for the
    // optimization inside the allocator.
    if (mode == 0) {
        if (opt_lopt_verbose)
            std::printf("    start Update_Dflow_After_Alloc\n");
        timed("Update_Dflow_After_Alloc", Update_Dflow_After_Alloc);
        if (opt_lopt_verbose)
            std::printf("    end Update_Dflow_After_Alloc\n");
    } else {
        timed("Update_Dflow_Before_MOPT_In_Alloc", Update_Dflow_Before_MOPT_In_Alloc);
    }
}

void reAnalyzeFlow(void)
{
    CflowUpdateScope(0x39);
    // The registered objects are analysed again unless opt_reg is on and either the common-base
    // option is on or the elimination is off. With opt_reg and the elimination on and common base
    // off, for instance, the analysis runs.
    if (!(opt_lopt_opt_reg && (opt_lopt_common_base_in_gra || !RA_PREInAllocation())))
        Reanalyze_Registered_Objects();
}

bool isAllocPhaseDumped(const char* label)
{
    // The option is an array of names ended by a null pointer, and a null array counts as empty.
    // The whole label must match, including its case.
    for (char** p = opt_lopt_alloc_phase_dump; p && *p; ++p)
        if (std::strcmp(*p, label) == 0)
            return true;
    return false;
}

void GRA_DumpStructure(const char* label, int32_t flag)
{
    if (!label)
        return;
    char name[256];
    dump_name(name, "GRA_", label, true);
    FILE* f = open_dump(name);
    GRA_StructureDump(f, flag);
    std::fclose(f);
}

void GRA_DumpLIL(const char* label)
{
    if (!label)
        return;
    char name[256];
    dump_name(name, "LOPT_", label, true);
    FILE* f = open_dump(name);
    LIL_DumpFunction(f, current_function);
    std::fclose(f);
}

void GRA_DumpDflow(const char* label)
{
    char name[256];
    // No pass number goes into this name; the labels themselves tell the state before allocation
    // from the one after it.
    dump_name(name, "", label, false);
    FILE* f = open_dump(name);
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next)
        Dflow_Dump_BBlock_Refs(f, b);
    Dump_All_Tables(f);
    std::fclose(f);
}

void GRA_DumpLiveRange(const char* label)
{
    if (!label)
        return;
    char name[256];
    dump_name(name, "LIVE_", label, true);
    FILE* f = open_dump(name);
    GRA_LiveRangeDump(f);
    std::fclose(f);
}

void GRA_DumpLiveRangeOfVar(const char* label, char** list)
{
    if (!label)
        return;
    char name[256];
    // The prefix differs from that of GRA_DumpLiveRange, so both dumps can be made under one label
    // in the same pass.
    dump_name(name, "LIVEv_", label, true);
    FILE* f = open_dump(name);
    GRA_LiveRangeOfVarDump(f, list);
    std::fclose(f);
}

/* --- Common-base candidates ------------------------------------------------------------------ */

CommonBaseCandidate* RA_CommonBaseCandidates;

// Only the head is cleared, since the records are freed with their section.
void initCommonBaseCandidates(void) { RA_CommonBaseCandidates = nullptr; }

/* The common-base phase reads the candidates in the order they were noted. */
void addCommonBaseCandidate(ILNode* statement, DictSymbol* symbol, int32_t offset, int32_t byte_size, int32_t may_merge)
{
    // Needs RA_MemAddr to exist, so candidates can be noted from initializeAllocate until
    // pass_loop deletes the section.
    auto* c = static_cast<CommonBaseCandidate*>(AllocSectionMemZero(RA_MemAddr, sizeof(CommonBaseCandidate)));
    c->statement = statement;
    c->symbol = symbol;
    c->offset = offset;
    c->byte_size = byte_size;
    // Only the lowest bit is kept: 1 and 3 store 1, while 2 stores 0.
    c->may_merge = (uint32_t)may_merge & 1u;
    c->next = nullptr;
    // Walking to the last link adds the record at the end and keeps the order, at a cost that
    // grows with the number of candidates.
    CommonBaseCandidate** link = &RA_CommonBaseCandidates;
    while (*link)
        link = &(*link)->next;
    *link = c;
}
