/*
 * The unit driver backMain and the function driver CompileFunction.  Each
 * reads as the list of its phases in their order; every phase runs between
 * PhaseBegin and PhaseEnd of its phase id, and the options are rebuilt from
 * their defaults for the unit and before every function, so that a function's
 * own option text applies to that function alone.
 */
#include "Drivers/function_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/back_main.h"
#include "BackMain/commandline.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "BackMain/phase_timer.h"
#include "BackMain/retry.h"
#include "BackMain/unit_listing.h"
#include "BackMain/unloadable.h"
#include "BackMain/test_unit.h"
#include "CIL_Tree/cil_mgr.h"
#include "ComplexExpand/complex_expand.h"
#include "ConstFold/constant_folding.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "Drivers/ipa_bracket.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_entry.h"
#include "IP_AFLOW/ipa_entry.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_report.h"
#include "IP_FRAME/frame_entry.h"
#include "IP_FRAME/fw_common.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/local_alloc_noopt.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLilGen/lil_gen.h"
#include "KXPseudoGen/pg_main.h"
#include "KXfinal/final_main.h"
#include "KXrefine/refine.h"
#include "MD/gra_reg_effect.h"
#include "MD/md.h"
#include "MD/md_neighbours.h"
#include "MEM/mem_mgr.h"
#include "MOPT/moptcom.h"
#include "MilGen/cif_unit.h"
#include "MilInline/inline_main.h"
#include "IP_DFLOW/ipd_timer.h"
#include "Option/kx_option.h"
#include "ParallelExpand/pexp_entry.h"
#include "ParallelSimulator/psim_entry.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/stf.h"
#include "ParamExpand/expand_walk.h"
#include "Profile/profile.h"
#include "ShortCircuitExpand/short_circuit.h"
#include "Storage/storage_main.h"
#include "SubscriptExpand/subscript_expand.h"
#include "VectorExpand/vexp_entry.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/patch.h"
#include "hopt/hopt_entry.h"
#include "platform/fs.h"


// Called through the pointer at the moment the unit is loaded, so a loader installed any time
// before backMain takes effect. Only the ordinary mode uses it; the other modes read or map their
// units by other calls.
void (*BackMain_UnitLoader)(void) = InlineMain;
// Set by ScanCifDirectory; the per-unit passes run from 1 up to this number.
int32_t BackMain_UnitCount;
// Memory of BackMainMemSection, taken anew on each call of CompileCifUnit and once in backMain; it
// goes when backMain deletes that section.
void* BackMain_ScratchBlock;

namespace {

// The numbers are shared with the phase timer and its group table: 12 prints as mopt and entry 18
// holds the subscript switches. They must stay in step with that table, gaps included.
enum PhaseId {
    PH_BACK = 1, PH_CFLOW = 2, PH_COMPLEX = 3, PH_FINAL = 5, PH_HOPT = 6, PH_LILGEN = 7, PH_PROFILE = 8,
    PH_LOPT = 9, PH_MIL_GEN = 10, PH_MOPT = 12, PH_PARAM = 13, PH_PSEUDO = 14, PH_REFINE = 15, PH_SHORT = 16,
    PH_STORAGE = 17, PH_SUBSCRIPT = 18, PH_VEXP = 19, PH_PEXP = 20, PH_PAR = 21, PH_PSIM = 22, PH_IPS = 26
};
enum { FUNCTION_LEVEL = 0, UNIT_LEVEL = 1 };

// Made by compile_unit_functions and deleted by its callers, after the unit's final output.
MemSection* PCD_MemSection;
// Exists only while LoptForFunction runs.
MemSection* MD_PhaseWork;
// Entry 0 is unit 1, as units are numbered from 1.
std::vector<std::string> unit_files;
int32_t unit_directory_in_use;

// The one way a step is timed here: it passes the same id, name and level to the begin and the
// end, which the timer pairs. A null name leaves the phase under its group's own name, as with
// mil_gen.
template <class Step> void phase(int32_t id, const char* name, int32_t level, Step step)
{
    PhaseBegin(id, name, level);
    step();
    PhaseEnd(id, name, level);
}

// Decides between the two ways of running in most places below; everything but the interprocedural
// mode counts as ordinary.
bool ordinary_mode() { return !opt_back_ipo_available; }
bool profile_on() { return Profile_Counting() || Profile_SetsProbability(); }
// With no phase name given, this is false for every name.
bool profile_phase_is(const char* name) { return Profile_PhaseName() && std::strcmp(Profile_PhaseName(), name) == 0; }
// The declaration chain serves the options and the profile step, the compile chain below serves
// CompileFunction; both give null while no unit is loaded.
FunctionRecord* first_function() { return unit_root ? unit_root->NextDecl : nullptr; }
FunctionRecord* first_to_compile() { return unit_root ? unit_root->NextCompile : nullptr; }

/* "reset options": defaults, the command line, then the unit's first function's
 * own text unless only the command line counts. */
void reset_options(bool full = true)
{
    // The order makes later text win: defaults, then the command line, then the function's text.
    // The function is the first one declared, which need not be the first one compiled.
    CmdLine_ResetInnerOptions();
    CmdLine_SetRetryOptions(CmdLine_CommandLineBuffer(), 0);
    if (!full)
        return;
    FunctionRecord* f = first_function();
    if (!opt_back_only_commandline && f && f->Options && f->Options->text)
        CmdLine_SetRetryOptions(f->Options->text, 0);
}

// Settles unit_is_optimized and then the unit's options. The search through the functions
// overwrites options and the current function as it goes, so both are put back after it. With the
// command line off and f2's text switching the optimizer on, the flag ends as 1 while the unit's
// options still have it off. When only the command line counts, the values in force are kept.
void unit_options()
{
    if (!opt_back_only_commandline) {
        reset_options(false);
        unit_is_optimized = opt_back_is_optimize;
        FindOptimizedFunctions(first_function());
        current_function = nullptr;
        current_function_name = nullptr;
        reset_options();
    }
}

// Record and name are set together, since timer lines and dump files are labelled from them.
void make_current(FunctionRecord* f)
{
    current_function = f;
    current_function_name = Function_Name(f);
}

// The sections come from tables indexed by function number; without a table the current section is
// null.
void set_function_sections(FunctionRecord* f)
{
    IL_TreeMemSection = IL_TreeMemTbl ? IL_TreeMemTbl[f->FuncNo] : nullptr;
    BBlockMemSection = BBlockMemTbl ? BBlockMemTbl[f->FuncNo] : nullptr;
}

// The two flags move together with the analysis: function_phases sets them the other way round
// when it opens it.
void terminate_function_analysis()
{
    TerminateAnalyzeForFunction();
    function_analysis_active = 0;
    function_analysis_ended = 1;
}

// Both scope walks start with this, as they follow the list from its head without further checks.
void check_scope_list()
{
    FunctionRecord* f = current_function;
    if (!f || !f->FirstScope || f->FirstScope->OwnerFunction != f)
        LogicalError(__FILE__, __LINE__, 1, "関数のスコープリストが不正", nullptr);
}

/* The steps before the functions of a unit: expansions' and storage's unit
 * starts, then the unit-level analysis when anything is optimized. */
void unit_start_steps()
{
    // The static tree section is current for the first step alone, which makes a dump of that step
    // cover the unit's functions one by one. Callers open the module analysis after these steps,
    // when the unit is optimized.
    IL_TreeMemSection = IL_StaticInitTreeMemSection;
    phase(PH_SUBSCRIPT, "SubscriptExpandInit", UNIT_LEVEL, SubscriptExpandInit);
    IL_TreeMemSection = nullptr;
    phase(PH_COMPLEX, "ComplexExpandInit", UNIT_LEVEL, ComplexExpandInit);
    phase(PH_STORAGE, "StorageStart", UNIT_LEVEL, StorageStart);
}

/* The call-graph node whose function alone is being compiled, or none. */
CG_Node* compiling_node;

// The node holds its function as an untyped pointer; callers test it for null first.
FunctionRecord* function_of(const CG_Node* n) { return static_cast<FunctionRecord*>(n->func); }

/* The pass over procedures one at a time, bottom-up: the function of every
 * procedure node of the unit, callees before callers. */
void compile_nodes_bottom_up()
{
    // A changed call graph needs its traversal state reset before the nodes are numbered again.
    if (FW_COMMON_PART.cg_modified)
        FW_Reset_CGNode_Traversal();
    const CIF_INFO* unit = FW_COMMON_PART.current_cif_info;
    // Following num_prev from the node returned by the numbering gives callees before callers.
    // Nodes of other units are passed over, because only the current unit is mapped.
    for (CG_Node* n = FW_Number_CGNodes(0); n; n = n->num_prev)
        if (n->type == OPT_PROC && n->cif == unit && n->func)
            CompileFunction(function_of(n));
}

/* The functions that a pass compiles: in the procedure pass of the
 * parallelizer those of the procedure nodes (of the one node being compiled
 * when there are several units), otherwise all of them in compile order. */
void compile_pass_functions()
{
    // One call with the first function compiles them all, since CompileFunction goes on to nested
    // and following functions itself. In the parallelizer's procedure pass it returns after one
    // function, so there the call graph's order decides and each function is handed over
    // separately.
    if (ipa_pass != IPA_PASS_PARALLEL_DFLOW || ordinary_mode()) {
        CompileFunction(first_to_compile());
    } else if (FW_UnitFileCount() == 1) {
        compile_nodes_bottom_up();
    } else {
        if (!compiling_node || !compiling_node->func)
            LogicalError(__FILE__, __LINE__, 1, "コンパイルするコールグラフノードがない", nullptr);
        CompileFunction(function_of(compiling_node));
    }
}

/* The functions of the unit, with the global allocator's section around them. */
void compile_unit_functions()
{
    // State that CompileFunction and function_phases read and change: first_function_pending stays
    // 1 until a function is done, so that pseudo generation opens the unit once.
    more_functions_follow = 0;
    first_function_pending = 1;
    last_function = 0;
    CreateMemSection(&PCD_MemSection, "&PCD_MemSection");
    if (first_to_compile()) {
        // The allocator's section is made only for a unit with something to optimize, and its
        // caches are reset as soon as the section exists.
        if (unit_is_optimized) {
            CreateMemSection(&GRA_MemSection, "&GRA_MemSection");
            GRA_ResetUnit();
        }
        compile_pass_functions();
        // The last function's options are still in force here; they are replaced by the unit's
        // before the unit-level steps that follow.
        current_function = nullptr;
        reset_options();
        if (unit_is_optimized) {
            DeleteMemSection(GRA_MemSection);
            GRA_MemSection = nullptr;
            GRA_ResetUnit(); /* the caches lived in the section */
        }
    }
    Par_StfEndUnit();
}

void final_output()
{
    // With opt_back_go_final_so both outputs are made. Without it there is exactly one: Final_Main
    // when CmdLine_AsmSource is set, otherwise Final_WriteObject.
    phase(PH_FINAL, nullptr, UNIT_LEVEL, [] {
        if (opt_back_go_final_so || CmdLine_AsmSource)
            Final_Main();
        if (opt_back_go_final_so || !CmdLine_AsmSource)
            Final_WriteObject();
    });
}

/* The profile phase on the MIL of every function with a body, the nested ones
 * after their parent. */
void run_profile_phase_on(FunctionRecord* first)
{
    for (FunctionRecord* f = first; f; f = f->NextDecl) {
        // A function without symbol or body, or with the flag set, is passed over, but its nested
        // functions are still visited.
        if (f->Symbol && f->FirstBBlock && !(f->Flags3 & FR3_NO_PROFILE_DUMP)) {
            make_current(f);
            set_function_sections(f);
            Profile_RunPhase(0);
        }
        run_profile_phase_on(f->FirstNested);
    }
}

void run_profile_unit_step()
{
    if (profile_phase_is("mil_gen"))
        run_profile_phase_on(first_function());
    if (profile_phase_is("mil_gen"))
        Profile_Apply_To_Unit();
    // The walk leaves its last function current; the unit-level steps after it expect none.
    current_function = nullptr;
    current_function_name = nullptr;
}

} // namespace

/* Interprocedural mode: every unit file goes through the passes; the unit
 * records and the call graph belong to the interprocedural framework. */
void CompileCifUnit(int32_t unit_index, int32_t pass)
{
    /* the decision step of the parallelizer works on the call graph alone */
    if (pass == IPA_PASS_PARALLEL_DECISION)
        LogicalError(__FILE__, __LINE__, 1, "パスコードが不正", nullptr);
    /* what the analysis passes left in memory, as code generation starts */
    if (opt_back_print_mem_ppt == 1 && pass == IPA_PASS_CODE_GENERATION)
        DumpMemSections();
    // The mapping comes first, as the options, the functions and the analyses below are all read
    // from the unit.
    FW_MapUnitForPass(unit_index, pass);
    // Set before any function is compiled: the gates of the step table, compile_pass_functions and
    // CompileFunction choose their work by it.
    ipa_pass = pass;
    BackMain_ScratchBlock = AllocSectionMem(BackMainMemSection, BACKMAIN_SCRATCH_BYTES);
    unit_options();
    CmdLine_SetDifFileName();
    BBlockMemSection = nullptr;
    /* code generation reads the unit's address map as the ordinary mode does */
    const bool code_pass = pass == IPA_PASS_CODE_GENERATION;
    // The option names the map file; when it does not, the name in the .cmn data is used, if there
    // is any. The same name closes the map at the end.
    const char* map_file = opt_back_address_map_file;
    if (!map_file && KX_Cominf)
        map_file = KX_Cominf->map_file;
    if (code_pass) {
        Map_SetGbrThreshold(opt_back_address_map_base_min_ref);
        Map_ReadFile(map_file);
    }
    unit_start_steps();
    // Opened after the expansions' unit start and closed after StorageEnd, under the same flag.
    if (unit_is_optimized) {
        Hopt_ResetUnitTables();
        InitAnalyzeForModule();
    }
    // A map is prepared here only when mapping is on, no file supplied one and the unit has a
    // function to compile.
    if (code_pass && first_to_compile() && Map_IsEnabled() && !Map_IsLoaded())
        Final_PrepareAddressMap();
    compile_unit_functions();
    phase(PH_STORAGE, "StorageEnd", UNIT_LEVEL, StorageEnd);
    if (unit_is_optimized)
        TerminateAnalyzeForModule();
    function_analysis_active = 0;
    // The earlier passes leave results for later ones and write no output, so refinement and final
    // output belong to this pass alone.
    if (pass == IPA_PASS_CODE_GENERATION) {
        current_function = nullptr;
        phase(PH_REFINE, nullptr, UNIT_LEVEL, RF_pre);
        current_function = nullptr;
        reset_options();
        // Chooses its outputs as final_output does, but resets the final phase first, because
        // several units can pass through it in one run.
        phase(PH_FINAL, nullptr, UNIT_LEVEL, [] {
            Final_ResetUnit();
            if (opt_back_go_final_so || CmdLine_AsmSource)
                Final_Main();
            if (opt_back_go_final_so || !CmdLine_AsmSource)
                Final_WriteObject();
        });
        Map_Close(map_file);
        SortMessageFile();
    }
    // Made anew by compile_unit_functions in each pass, so it is dropped at the end of each.
    DeleteMemSection(PCD_MemSection);
    PCD_MemSection = nullptr;
    // The section itself is kept for the next unit; backMain deletes it.
    if (retryMemSection)
        FlushMemSection(retryMemSection);
    /* a unit compiled node by node stays mapped for the next node */
    if (!compiling_node)
        FW_EndUnitPass(unit_index);
}

void CompileCGNodeUnit(CG_Node* node, int32_t pass)
{
    // Units count from 1, so 0 stands for a missing node or one whose unit is unknown, and both
    // stop the run.
    const int32_t unit_index = node ? FW_UnitIndex(node->cif) : 0;
    if (!unit_index)
        LogicalError(__FILE__, __LINE__, 1, "コールグラフノードのユニットがない", nullptr);
    // While this is set, compile_pass_functions takes this node's function and CompileCifUnit
    // leaves the unit mapped at its end. It is cleared afterwards so that later per-unit passes
    // end their units normally.
    compiling_node = node;
    CompileCifUnit(unit_index, pass);
    compiling_node = nullptr;
}

void UnmapCurrentCifUnit(void) { FW_UnmapCurrentUnit(); }

namespace {

void Make_CallGraph() { FW_MakeCallGraph(); }

/* One step over every unit in unit-list order. */
void compile_every_unit(int32_t pass)
{
    for (int32_t u = 1; u <= BackMain_UnitCount; ++u) {
        // CompileCifUnit sets the pass too, but only after mapping the unit; setting it here has
        // it in force during the mapping.
        ipa_pass = pass;
        CompileCifUnit(u, pass);
    }
}

/* The parallelizer's steps: its data flow procedure by procedure, bottom-up
 * (the unit of each procedure mapped in turn when there are several), then
 * its decision over the call graph. */
void parallelization_steps()
{
    IPS_Verbose("--- IPS_RDFN_PARAパス開始 ---");
    // The flags are derived anew after every change of the pass, here and before the decision step
    // below.
    ipa_pass = IPA_PASS_PARALLEL_DFLOW;
    IPS_SetPassFlags();
    // A single unit is compiled once, and compile_pass_functions goes through its procedures. With
    // several units the loop runs over the call graph instead, and consecutive procedures of one
    // unit share its mapping.
    if (BackMain_UnitCount == 1) {
        CompileCifUnit(1, IPA_PASS_PARALLEL_DFLOW);
        UnmapCurrentCifUnit();
    } else {
        UnmapCurrentCifUnit();
        if (FW_COMMON_PART.cg_modified)
            FW_Reset_CGNode_Traversal();
        for (CG_Node* n = FW_Number_CGNodes(0); n; n = n->num_prev)
            if (n->type == OPT_PROC)
                CompileCGNodeUnit(n, IPA_PASS_PARALLEL_DFLOW);
        // The last node's unit is still mapped, since CompileCifUnit does not end a unit compiled
        // by node.
        UnmapCurrentCifUnit();
    }
    IPS_Verbose("--- IPS_RDFN_PARAパス終了 ---");
    IPS_Verbose("--- IPS_IPP_PPDパス開始 ---");
    // No unit is compiled in this step, so the pass is set by hand; CompileCifUnit refuses this
    // pass code.
    ipa_pass = IPA_PASS_PARALLEL_DECISION;
    IPS_SetPassFlags();
    IPS_RunIPP_PPD();
    IPS_Verbose("--- IPS_IPP_PPDパス終了 ---");
}

void scalar_region_pass() { compile_every_unit(IPA_PASS_SCALAR_REGION); }
void scalar_summary_pass()
{
    // The summary is one step over the call graph, not one per unit, so nothing else would set the
    // pass.
    ipa_pass = IPA_PASS_SCALAR_SUMMARY;
    IPA_IPP_Scalar();
}
void array_region_pass() { compile_every_unit(IPA_PASS_ARRAY_REGION); }
void array_summary_pass()
{
    ipa_pass = IPA_PASS_ARRAY_SUMMARY;
    IPA_IPP_Region();
}
void code_generation_pass()
{
    IPS_Verbose("--- IPS_PPTパス開始 ---");
    for (int32_t u = 1; u <= BackMain_UnitCount; ++u) {
        // Pass and flags are set again for each unit, so a unit does not depend on what the one
        // before it left.
        ipa_pass = IPA_PASS_CODE_GENERATION;
        IPS_SetPassFlags();
        if (opt_ip_dflow_timer)
            IPD_Timer_Start("PPT_For_CIF", 1);
        CompileCifUnit(u, IPA_PASS_CODE_GENERATION);
        if (opt_ip_dflow_timer)
            IPD_Timer_Stop("PPT_For_CIF");
    }
    IPS_Verbose("--- IPS_PPTパス終了 ---");
}

void init_analyze_for_middle() { phase(PH_CFLOW, "InitAnalyzeForMiddle", FUNCTION_LEVEL, InitAnalyzeForMiddle); }
void terminate_analyze_for_middle()
{
    phase(PH_CFLOW, "TerminateAnalyzeForMiddle", FUNCTION_LEVEL, TerminateAnalyzeForMiddle);
    SortMemPagePool();
}
void parallelize_step() { phase(PH_PAR, nullptr, FUNCTION_LEVEL, Parallelize); }
void ips_scope_step() { phase(PH_IPS, nullptr, FUNCTION_LEVEL, IPS_ScopeEntry); }
void psim_step() { phase(PH_PSIM, nullptr, FUNCTION_LEVEL, ParallelSimulator); }
void hopt_step() { phase(PH_HOPT, nullptr, FUNCTION_LEVEL, Hopt_PhaseList); }
void mopt_step() { phase(PH_MOPT, nullptr, FUNCTION_LEVEL, MoptInScope); }

bool always() { return true; }
bool in_ordinary_mode() { return ordinary_mode(); }
// A bit test, as pass codes are combined into masks. With pass code 0 it is false, so callers that
// also serve an ordinary compilation test ordinary_mode as well.
bool in_code_generation_pass() { return (ipa_pass & IPA_PASS_CODE_GENERATION) != 0; }
/* An ordinary compilation is its own code-generation pass. */
bool psim_in_scope_walk() { return !opt_back_psim_after_mopt && (ordinary_mode() || in_code_generation_pass()); }

// Order within a group is the order of execution, so a new step goes between the group's opening
// and closing rows. Gate and step are separate so that a test can ask which steps would run
// without running them. The same step may stand in both walks under different gates.
const LoopIpStep loop_ip_steps[] = {
    {"IP_DFLOW_Main", LOOP_IP_PASSES, LOOP_IP_OPEN, always, [] { IP_DFLOW_Main(CompileCifUnit); },
     "the interprocedural data flow runs its own passes over every unit first: the region and parallelizer "
     "passes and code generation read its summaries"},
    {"IPA_PPA_Scalar", LOOP_IP_PASSES, LOOP_IP_STEP, [] { return IPA_PPA_Scalar_Switch != 0; }, scalar_region_pass,
     "the scalar regions of every unit, before their summary over the call graph"},
    {"IPA_IPP_Scalar", LOOP_IP_PASSES, LOOP_IP_STEP, [] { return IPA_IPP_Scalar_Switch != 0; }, scalar_summary_pass,
     "the scalar summary needs every unit's scalar regions"},
    {"IPA_PPA_Region", LOOP_IP_PASSES, LOOP_IP_STEP, [] { return IPA_PPA_Region_Switch != 0; }, array_region_pass,
     "the array regions of every unit, which read the scalar summary"},
    {"IPA_IPP_Region", LOOP_IP_PASSES, LOOP_IP_STEP, [] { return IPA_IPP_Region_Switch != 0; }, array_summary_pass,
     "the array summary needs every unit's array regions"},
    {"IPS_Parallelize", LOOP_IP_PASSES, LOOP_IP_STEP, [] { return opt_ips_exec != 0; }, parallelization_steps,
     "the interprocedural parallelizer decides on the regions and summaries before code is generated"},
    {"PPT", LOOP_IP_PASSES, LOOP_IP_CLOSE, always, code_generation_pass,
     "code generation of every unit comes last: it carries out what the passes before it decided"},

    {"InitAnalyzeForMiddle", LOOP_IP_WALK_1, LOOP_IP_OPEN, always, init_analyze_for_middle,
     "every step of the walk reads the scope's analyses"},
    {"Parallelize", LOOP_IP_WALK_1, LOOP_IP_STEP, in_ordinary_mode, parallelize_step,
     "the parallelizer works on the scope before anything changes its loops"},
    {"IPS_ScopeStep", LOOP_IP_WALK_1, LOOP_IP_STEP,
     [] { return !ordinary_mode() && opt_ips_exec && (ipa_pass & IPA_PASSES_OF_PARALLELIZER) != 0; }, ips_scope_step,
     "in interprocedural mode the interprocedural parallelizer takes the parallelizer's place in its own passes"},
    {"Parallelize, untimed", LOOP_IP_WALK_1, LOOP_IP_STEP,
     [] { return !ordinary_mode() && !opt_ips_exec && in_code_generation_pass(); }, Parallelize,
     "without the interprocedural parallelizer the parallelizer works in the code-generation pass"},
    {"ParallelSimulator", LOOP_IP_WALK_1, LOOP_IP_STEP, psim_in_scope_walk, psim_step,
     "the simulator measures the parallelized scope, unless it is to run after the middle-level optimizer"},
    {"TerminateAnalyzeForMiddle", LOOP_IP_WALK_1, LOOP_IP_CLOSE, always, terminate_analyze_for_middle,
     "the scope's analyses end with it, and its pages go back to the pool"},

    {"InitAnalyzeForMiddle", LOOP_IP_WALK_2, LOOP_IP_OPEN, always, init_analyze_for_middle,
     "every step of the walk reads the scope's analyses"},
    {"Parallelize", LOOP_IP_WALK_2, LOOP_IP_STEP, in_ordinary_mode, parallelize_step,
     "the parallelizer works on the scope before the loop optimizer changes its loops"},
    {"ParallelSimulator", LOOP_IP_WALK_2, LOOP_IP_STEP,
     [] {
         // In ordinary mode the flags are not looked at. In interprocedural mode the matching row
         // of walk 1 has no test for copies, so this one keeps the simulation in walk 2 to the
         // copies.
         return psim_in_scope_walk() && (ordinary_mode() || (current_function->Flags1 & FR1_IS_COPY) != 0);
     },
     psim_step, "in interprocedural mode only a function's copies are simulated in this walk"},
    {"Hopt_PhaseList", LOOP_IP_WALK_2, LOOP_IP_STEP, always, hopt_step,
     "the loop optimizer restructures the loops before the middle-level optimizer works on them"},
    {"MoptInScope", LOOP_IP_WALK_2, LOOP_IP_STEP, always, mopt_step,
     "the middle-level optimizer comes last, on the loops as the loop optimizer left them"},
    {"TerminateAnalyzeForMiddle", LOOP_IP_WALK_2, LOOP_IP_CLOSE, always, terminate_analyze_for_middle,
     "the scope's analyses end with it, and its pages go back to the pool"},
};

/* The steps of a group in their order, each when its gate lets it. */
void run_loop_ip_group(LoopIpGroup group)
{
    // A gate is asked just before its own step, so it sees globals as the earlier steps of the
    // group left them.
    for (const LoopIpStep& s : loop_ip_steps)
        if (s.group == group && s.gate())
            s.run();
}

/* The interprocedural passes, each when its switch is on, then the final code
 * generation of every unit. */
void Invoke_IPX() { run_loop_ip_group(LOOP_IP_PASSES); }

/* Rows 14 to 28 run in ordinary mode or in the code-generation pass. */
bool code_generation() { return ordinary_mode() || ipa_pass == IPA_PASS_CODE_GENERATION; }

// The phases of one function, with its sections current and its options already built. Both paths
// share the two expansions at the start and the generation part from Hopt_AllocateToCombuf on;
// between them an unoptimized function gets the simple expansions and an optimized one the
// analysis and the scope walks.
void function_phases(FunctionRecord* f)
{
    // Read once, so that the opening and closing of the analysis are decided by the same value
    // throughout the function.
    const bool opt = opt_back_is_optimize != 0;
    phase(PH_VEXP, nullptr, FUNCTION_LEVEL, VectorExpand);
    phase(PH_PEXP, nullptr, FUNCTION_LEVEL, ParallelExpand);
    BBlock_Check(f);
    phase(PH_COMPLEX, "ComplexExpandInitForFunc", UNIT_LEVEL, ComplexExpandInitForFunc);
    if (!opt) {
        phase(PH_SUBSCRIPT, nullptr, FUNCTION_LEVEL, SubscriptExpand);
        // Complex expansion is left out for a function that is not flagged, so it has no timer
        // line there either.
        if (f->Flags1 & FR1_USES_COMPLEX)
            phase(PH_COMPLEX, nullptr, FUNCTION_LEVEL, ComplexExpand);
        phase(PH_SHORT, nullptr, FUNCTION_LEVEL, ShortCircuitExpand);
        if (opt_back_constant_folding_when_noopt)
            ConstantFoldingInFunction();
    } else {
        // The flags are set inside the timed step, before the analysis starts.
        phase(PH_CFLOW, "InitAnalyzeForFunction", FUNCTION_LEVEL, [] {
            function_analysis_active = 1;
            function_analysis_ended = 0;
            InitAnalyzeForFunction();
        });
        // A function that does not form a single scope is reported by message 101, with its source
        // line, or 0 when it has none.
        if (!CflowHasSingleScope())
            Msg_Output(KX_FindFunctionEntry((int16_t)f->SourceFileIndex), f->SourceLine > 0 ? f->SourceLine : 0, 101,
                       Function_Name(f));
        // Walk 1 belongs to interprocedural passes that work procedure by procedure, walk 2 to
        // code generation. An ordinary compilation runs walk 2 only. walk_pass tells MilScopeWalk
        // which group of steps to take and returns to 0 so that a stray call is caught.
        if (!ordinary_mode() && (ipa_pass & IPA_PASSES_PER_PROCEDURE)) {
            walk_pass = 1;
            MilScopeWalk();
            walk_pass = 0;
        }
        // Comes after walk 1 and before walk 2, so the second walk goes over rebuilt scopes.
        if (opt_back_ipo_available == 1 && (ipa_pass & IPA_PASS_CODE_GENERATION))
            CflowRebuildScopes();
        if (ordinary_mode() || (ipa_pass & IPA_PASS_CODE_GENERATION)) {
            walk_pass = 2;
            MilScopeWalk();
            walk_pass = 0;
        }
    }
    if (code_generation()) {
        phase(PH_HOPT, nullptr, FUNCTION_LEVEL, Hopt_AllocateToCombuf);
        phase(PH_PARAM, nullptr, FUNCTION_LEVEL, ParamExpand);
        // The counterpart of psim_in_scope_walk: with this option the simulator runs here once for
        // the function instead of once per scope.
        if (opt_back_psim_after_mopt && opt)
            phase(PH_PSIM, nullptr, FUNCTION_LEVEL, ParallelSimulator);
        phase(PH_STORAGE, nullptr, FUNCTION_LEVEL, Storage);
        // The data flow of an optimized function is brought up to date on both sides of LIL
        // generation; the LIL walk below works from it.
        if (opt)
            Update_Dflow_Before_LilGen();
        phase(PH_LILGEN, nullptr, FUNCTION_LEVEL, lil_gen);
        if (profile_on())
            phase(PH_PROFILE, nullptr, FUNCTION_LEVEL, [] {
                if (profile_phase_is("lil_gen"))
                    Profile_RunPhase(1);
            });
        if (opt) {
            Update_Dflow_After_LilGen();
            // The scopes are optimized one by one first, and the function-level step follows when
            // all of them are done.
            LilScopeWalk();
            phase(PH_LOPT, "LoptForFunction", FUNCTION_LEVEL, [] {
                CreateMemSection(&MD_PhaseWork, "&MD_PhaseWork");
                LoptForFunction();
                DeleteMemSection(MD_PhaseWork);
                MD_PhaseWork = nullptr;
            });
            // Asks the flow analysis, so it has to come before either place that ends it.
            if (CflowIsFunctionEndUnreachable(f))
                f->Flags2 |= FR2_END_FLAG_CLEAR;
            // The analysis ends either here or after pseudo generation. The option picks one of
            // the two, and the condition below is its opposite, so it is not ended twice.
            if (opt_back_terminate_analyze_before_pseudogen)
                terminate_function_analysis();
        }
        phase(PH_PSEUDO, nullptr, FUNCTION_LEVEL, [] {
            // True until CompileFunction has finished the unit's first function, which opens the
            // unit's output once.
            if (first_function_pending)
                PseudoGen_BeginUnit();
            /* Without optimization nothing has given the LIL its registers:
             * the allocator's block-local assignment does, for the selectors. */
            if (PseudoGen_NeedsLocalAllocation())
                localAllocateWithoutOptimization();
            PseudoGen_Function();
        });
        if (opt && !opt_back_terminate_analyze_before_pseudogen)
            terminate_function_analysis();
        // Closes the function's storage work after pseudo generation has used it.
        phase(PH_STORAGE, "StorageFuncEnd", FUNCTION_LEVEL, StorageFuncEnd);
    } else if (opt) {
        // A pass that stops before code generation still has to close the analysis it opened.
        terminate_function_analysis();
    }
}

} // namespace

// Runs one of three modes and then a common clean-up: level 1 reads the unit and records its
// option text, the interprocedural mode takes a list of units through passes, and the ordinary
// mode compiles one unit. The three sections made at the top have to exist before any mode starts.
void backMain(void)
{
    CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
    CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
    CreateMemSection(&DictMemSection, "&DictMemSection");
    if (ordinary_mode())
        Dict_InitCsymHash();
    // Set ahead of the unit's loading, so everything built from the unit sees one pointer size.
    PointerSize = opt_back_mode64bit ? 8 : 4;
    MD_CheckMachineModel();
    BackMain_ScratchBlock = AllocSectionMem(BackMainMemSection, BACKMAIN_SCRATCH_BYTES);
    // Levels 0 to 2 are accepted, and the interprocedural mode goes with level 0 only: level 2
    // alone passes, level 2 with that mode stops the run.
    if (opt_back_ipo_compile_level < 0 || opt_back_ipo_compile_level > 2 ||
        (opt_back_ipo_available && opt_back_ipo_compile_level != 0))
        LogicalError(__FILE__, __LINE__, 1, "ipo_compile_levelの指定が不正", nullptr);

    if (opt_back_ipo_compile_level == 1) {
        /* Unit files only: read the unit and pass its option text on. */
        CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
        CreateMemSection(&CIL_StaticInitTreeMemSection, "&CIL_StaticInitTreeMemSection");
        MaxFncdfNo = 1;
        CIF_Read(CmdLine_UnitFileName);
        SaveIpoOptionString(unit_root);
        DeleteMemSection(CIL_TreeMemSection);
        DeleteMemSection(CIL_StaticInitTreeMemSection);
        // The unit lived in the sections just deleted, so its root is dropped as well, and the
        // final output finds no functions.
        CIL_TreeMemSection = CIL_StaticInitTreeMemSection = nullptr;
        unit_root = nullptr;
        final_output();
        Map_Close(nullptr);
    } else if (opt_back_ipo_available) {
        // ScanCifDirectory must come first, since it registers the unit files the call graph is
        // made from.
        if (ScanCifDirectory(opt_back_reuse_mil) == 1)
            Make_CallGraph();
        Invoke_IPX();
    } else {
        /* Ordinary mode: one unit, function by function. */
        if (profile_on()) {
            Profile_CheckOptions();
            Profile_InitUnit();
        }
        current_function = nullptr;
        // Called through a small function so that the pointer is read now; the tests depend on
        // this to supply their own unit.
        phase(PH_MIL_GEN, nullptr, UNIT_LEVEL, [] { BackMain_UnitLoader(); });
        current_function = nullptr;
        if (profile_on())
            run_profile_unit_step();
        // One setting loads patch entries before compilation, the other writes a patch file after
        // it. Either needs the tables, and both together stop the run.
        if (KX_Cominf && (KX_Cominf->patch_pass == 1 || KX_Cominf->patch_pass_value == 1)) {
            if (KX_Cominf->patch_pass == 1 && KX_Cominf->patch_pass_value == 1)
                LogicalError(__FILE__, __LINE__, 1, "不具合チェックと回避は同時に指定できない", nullptr);
            Patch_InitTables();
            if (KX_Cominf->patch_pass_value == 1)
                Patch_LoadEntries();
        }
        WriteCifFile(PH_MIL_GEN);
        // The level can only be 0 or 2 here, as 1 went its own way above and others were refused.
        if (opt_back_ipo_compile_level != 0)
            SaveIpoOptionString(unit_root);
        // The length counts the terminating null of the name.
        if (opt_back_use_rdma && opt_back_rdma && *opt_back_rdma)
            orv_register_unloadable("$COMBUF$", 0x4f, "$COMCNTL$", opt_back_rdma,
                                    (int32_t)std::strlen(opt_back_rdma) + 1);
        // Needs the loaded unit, because it searches the functions' option texts; the steps after
        // it depend on the flag it sets.
        unit_options();
        CmdLine_SetDifFileName();
        BBlockMemSection = nullptr;
        const char* map_file = opt_back_address_map_file;
        if (!map_file && KX_Cominf)
            map_file = KX_Cominf->map_file;
        Map_SetGbrThreshold(opt_back_address_map_base_min_ref);
        Map_ReadFile(map_file);
        unit_start_steps();
        if (unit_is_optimized)
            InitAnalyzeForModule();
        if (first_to_compile() && Map_IsEnabled() && !Map_IsLoaded())
            Final_PrepareAddressMap();
        compile_unit_functions();
        phase(PH_STORAGE, "StorageEnd", UNIT_LEVEL, StorageEnd);
        if (unit_is_optimized)
            TerminateAnalyzeForModule();
        function_analysis_active = 0;
        current_function = nullptr;
        phase(PH_REFINE, nullptr, UNIT_LEVEL, RF_pre);
        current_function = nullptr;
        // Final output works under the unit's options.
        reset_options();
        final_output();
        Map_Close(map_file);
        if (KX_Cominf && KX_Cominf->patch_pass == 1)
            Patch_WriteFile();
        // The tables are freed under the same condition that made them, and only after the patch
        // file is written.
        if (KX_Cominf && (KX_Cominf->patch_pass == 1 || KX_Cominf->patch_pass_value == 1))
            Patch_FreeTables();
        SortMessageFile();
        if (PCD_MemSection)
            DeleteMemSection(PCD_MemSection);
        PCD_MemSection = nullptr;
    }

    /* Clean-up, reached by every mode: the made values and the check
     * routine's symbol name the unit's dictionary. */
    InitData_ClearMadeValues();
    SubscriptExpand_ResetUnit();
    // In interprocedural mode these sections are not deleted here, and their handles keep their
    // values for the report and the tear-down that follow.
    if (ordinary_mode()) {
        DeleteMemSection(IL_StaticInitTreeMemSection);
        DeleteMemSection(DictMemSection);
        IL_StaticInitTreeMemSection = DictMemSection = nullptr;
        if (intCsymHashMemSection)
            Dict_TermCsymHash();
    }
    // The function tables were made in this section, so the pointers to them are cleared along
    // with it.
    DeleteMemSection(BackMainMemSection);
    BackMainMemSection = nullptr;
    IL_TreeMemTbl = BBlockMemTbl = nullptr;
    // The handle is put back when something has cleared it, so that the command line's section can
    // still be reached after the run.
    if (!CommandLineMemSection)
        CommandLineMemSection = BackMain_CommandLineMemSectionHandle;
    if (retryMemSection) {
        DeleteMemSection(retryMemSection);
        retryMemSection = nullptr;
    }
    /* The report reads the interprocedural records, which the ends of the
     * interprocedural modules give back: it is written before them. */
    if (opt_ip_dflow_report > 0 && opt_back_ipo_available) IPD_Final_Report();
    // Ends the run in every mode, and tears down the interprocedural phases when they were opened.
    Finalize_Compilation();
    if (opt_ip_dflow_timer > 0) IPD_Timer_Print(stdout);
    /* the simulator's dump stays open across the units of the run */
    Psim_CloseDumps();
}

// Compiles this function, then its nested functions, then the rest of the compile chain, by
// calling itself; null ends each chain. In the parallelizer's procedure pass it does this one
// function only. Options, sections and current name are set up afresh for every function and are
// not kept afterwards.
void CompileFunction(FunctionRecord* f)
{
    if (!f)
        return;
    SaveMessageFile();
    make_current(f);
    FoldOverflowingConstants = 0;
    f->MapBaseLimit = opt_back_address_map_base_max;
    // These functions take no part in the other phases: their pseudo code is generated and the
    // loop moves along the compile chain. If the chain ends among them, there is nothing left to
    // do.
    while (f->Flags4 & FR4_PSEUDO_ONLY) {
        phase(PH_PSEUDO, nullptr, FUNCTION_LEVEL, [] {
            if (first_function_pending)
                PseudoGen_BeginUnit();
            PseudoGen_Function();
        });
        // Such a function can be the first of the unit, and then it has opened the output.
        first_function_pending = 0;
        f = f->NextCompile;
        if (!f)
            return;
        SaveMessageFile();
        make_current(f);
        f->MapBaseLimit = opt_back_address_map_base_max;
    }
    current_function_name = Function_Name(f);
    // Follows the loop above because f may have moved on to another function by then.
    set_function_sections(f);
    IL_ClearNodeFreeLists();
    Profile_UnitStartFlag = 0;

    if (profile_on()) {
        Profile_ReadForFunction();
        if (profile_phase_is("lil_gen"))
            BBlock_RenumberFunction(f);
    }
    // Finds the unit's last function. In a unit with f1, its nested f1_inner, then f2, the flag is
    // 1 during f1 and f1_inner because f2 is still to come. It returns to 0 before f2, which has
    // no follower and nothing nested, so last_function becomes 1 there.
    const int32_t saved_more = more_functions_follow;
    if (f->NextDecl)
        more_functions_follow = 1;
    else if (more_functions_follow == 0 && !f->FirstNested)
        last_function = 1;

    function_analysis_active = 0;
    // Rebuilt from the defaults, so the previous function's text has no effect on this one. The
    // function's own text comes last and overrides the command line.
    CmdLine_ResetInnerOptions();
    CmdLine_SetRetryOptions(CmdLine_CommandLineBuffer(), 0);
    if (!opt_back_only_commandline && f->Options && f->Options->text)
        CmdLine_SetRetryOptions(f->Options->text, opt_back_func_option_dump);
    Retry_TestFaultPoint();
    Retry_ReportUnoptimized(current_function_name, Back_CurrentFunctionNumber());

    function_phases(f);

    // The table belongs to one function's profile; the next function starts without it.
    if (profile_on() && tripCountTable) {
        HashDestroy(tripCountTable);
        tripCountTable = nullptr;
    }
    Profile_UnitStartFlag = 0;
    first_function_pending = 0;
    // The trees and blocks are given up only when code has been generated. The earlier
    // interprocedural passes leave the sections in the tables, where later passes find them by
    // function number.
    if (ordinary_mode() || ipa_pass == IPA_PASS_CODE_GENERATION) {
        if (IL_TreeMemSection)
            DeleteMemSection(IL_TreeMemSection);
        if (BBlockMemSection)
            DeleteMemSection(BBlockMemSection);
        if (IL_TreeMemTbl) {
            // Cleared so that set_function_sections cannot hand out a deleted section.
            IL_TreeMemTbl[f->FuncNo] = nullptr;
            BBlockMemTbl[f->FuncNo] = nullptr;
        }
        // The free lists can hold nodes of the section that is gone, so they are emptied with it.
        IL_ClearNodeFreeLists();
    }
    SortMemPagePool();
    if (opt_back_mem) {
        Back_PrintSjis(stdout, "\n関数[%s]処理終了時のメモリセクション状態\n", Function_Name(f));
        DumpMemSections();
    }
    IL_TreeMemSection = BBlockMemSection = nullptr;
    IL_ClearNodeFreeLists();
    current_function_name = nullptr;
    if (!ordinary_mode()) {
        // The caller chooses the next function by the call graph's order, so the chains are not
        // followed.
        if (ipa_pass == IPA_PASS_PARALLEL_DFLOW)
            return;
        /* the per-unit passes go on to the unit's next function */
        if (ipa_pass != IPA_PASS_DFLOW_UNITS && ipa_pass != IPA_PASS_DFLOW_UNITS_2 && ipa_pass != IPA_PASS_CODE_GENERATION &&
            ipa_pass != IPA_PASS_SCALAR_REGION && ipa_pass != IPA_PASS_ARRAY_REGION)
            LogicalError(__FILE__, __LINE__, 1, "パスコードが不正", nullptr);
    }
    CompileFunction(f->FirstNested);
    // Put back after the nested functions, so that the following function judges anew whether it
    // is the last.
    more_functions_follow = saved_more;
    CompileFunction(f->NextCompile);
}

// Runs one group of table steps over every scope taken from the current function's list. The scope
// is published in globals, because gates and steps take no arguments.
void MilScopeWalk(void)
{
    check_scope_list();
    // Anything else means that the caller did not choose a group of steps.
    if (walk_pass != 1 && walk_pass != 2)
        LogicalError(__FILE__, __LINE__, 1, "walk_passが不正", nullptr);
    first_scope = 1;
    last_scope = 0;
    for (Scope* s = current_function->FirstScope; s;) {
        current_scope = s;
        current_scope_no = s->ScopeNumber;
        Analyze_RefPointsActive = s->ScopeNumber;
        if (!s->NextScope)
            last_scope = 1;
        run_loop_ip_group(walk_pass == 1 ? LOOP_IP_WALK_1 : LOOP_IP_WALK_2);
        // The link is read after the steps have run, so it reflects what they did to the list.
        // Scopes without entries are passed over, except the first one, which is always taken: the
        // scope in the unit test has no entry count and is still walked.
        do
            s = s->NextScope;
        while (s && s->NumOfScopeEntries == 0);
        first_scope = 0;
    }
    // Function-level phases follow, and their timer lines and dumps must not carry the last
    // scope's number.
    current_scope_no = 0;
    current_scope = nullptr;
    Analyze_RefPointsActive = 0;
}

// The walk over the LIL, with a fixed list of steps: the low-level analysis opened, the optimizer,
// the analysis closed. It needs no walk_pass, and it moves from scope to scope as MilScopeWalk
// does.
void LilScopeWalk(void)
{
    check_scope_list();
    first_scope = 1;
    last_scope = 0;
    for (Scope* s = current_function->FirstScope; s;) {
        current_scope = s;
        current_scope_no = s->ScopeNumber;
        Analyze_RefPointsActive = s->ScopeNumber;
        if (!s->NextScope)
            last_scope = 1;
        phase(PH_CFLOW, "InitAnalyzeForLow", FUNCTION_LEVEL, InitAnalyzeForLow);
        // Reset for each scope, so that a value left by the scope before does not reach lopt_main.
        Lopt_AfterGRA = 0;
        phase(PH_LOPT, nullptr, FUNCTION_LEVEL, lopt_main);
        // The diagnosis is written while the scope's analysis is still open.
        if (opt_back_diagnosis)
            CflowOutputLoopDiagnosis();
        phase(PH_CFLOW, "TerminateAnalyzeForLow", FUNCTION_LEVEL, TerminateAnalyzeForLow);
        SortMemPagePool();
        first_scope = 0;
        do
            s = s->NextScope;
        while (s && s->NumOfScopeEntries == 0);
    }
    current_scope_no = 0;
    current_scope = nullptr;
    Analyze_RefPointsActive = 0;
}

// Returns the table itself, not a copy, for reading only; the count is needed because the table
// has no end mark.
const LoopIpStep* BackMain_LoopIpSteps(int32_t* count)
{
    *count = (int32_t)(sizeof loop_ip_steps / sizeof loop_ip_steps[0]);
    return loop_ip_steps;
}

// Switches functions without losing track of which one has its analysis open. Leaving function 3
// in scope 2 for function 5 remembers 3 and 2 and shows no active analysis; going back to 3 finds
// the number again and restores active 1 and scope 2. f must not be null.
void BackMain_SetCurrentFunction(FunctionRecord* f)
{
    // No function carries -1, so nothing matches before an analysis has been remembered.
    static int32_t analysed_function = -1;
    static int32_t analysed_scope = 0;
    IL_TreeMemSection = IL_TreeMemTbl ? IL_TreeMemTbl[f->FuncNo] : nullptr;
    BBlockMemSection = BBlockMemTbl ? BBlockMemTbl[f->FuncNo] : nullptr;
    if (function_analysis_active && current_function) {
        analysed_function = current_function->FuncNo;
        analysed_scope = current_scope_no;
    }
    function_analysis_active = f->FuncNo == analysed_function ? 1 : 0;
    current_scope_no = function_analysis_active ? analysed_scope : 0;
    current_function = f;
    IL_ClearNodeFreeLists();
}

// Raises unit_is_optimized as soon as one function, nested ones included, has the optimizer on. It
// never lowers the flag, so the caller sets the starting value. Options and current function are
// left as the last function set them; unit_options puts them right afterwards.
void FindOptimizedFunctions(FunctionRecord* first)
{
    for (FunctionRecord* f = first; f; f = f->NextDecl) {
        make_current(f);
        if (f->Options && f->Options->text) {
            CmdLine_ResetInnerOptions();
            CmdLine_SetRetryOptions(f->Options->text, 0);
        }
        if (opt_back_is_optimize)
            unit_is_optimized = 1;
        FindOptimizedFunctions(f->FirstNested);
    }
}

void SaveIpoOptionString(FunctionRecord* f)
{
    /* the option text recorded with the unit's first function that has one */
    for (; f; f = f->NextDecl)
        if (f->Options && f->Options->text) {
            // The first text found ends the search; nested functions are not looked at.
            FW_Write_IPO_Option(f->Options->text);
            return;
        }
}

// Fills the unit list: the single named unit without a directory, otherwise the directory's unit
// files in listing order. An unreadable or empty directory leaves a count of 0, and the result is
// 1 in either case.
int32_t ScanCifDirectory(int32_t /*reuse_mil*/)
{
    unit_files.clear();
    BackMain_UnitCount = 0;
    unit_directory_in_use = CmdLine_UnitDirectory != nullptr;
    if (!unit_directory_in_use) {
        unit_files.push_back(CmdLine_UnitFileName ? CmdLine_UnitFileName : "");
        BackMain_UnitCount = 1;
    } else if (CIF_FindFirstFile(CmdLine_UnitDirectory)) {
        /* The joined name is built in a string: no length limit. */
        while (CifDirEntry* e = CIF_FindNextFile())
            if (IsCifFileName(e->name)) {
                // The listing gives bare names, so the directory is put in front; the string is a
                // copy and outlasts CIF_FindClose.
                unit_files.push_back(std::string(CmdLine_UnitDirectory) + "/" + e->name);
                ++BackMain_UnitCount;
            }
        CIF_FindClose();
    }
    // Registered in list order after the list is complete, so that a unit's number means the same
    // file here and in the framework.
    if (opt_back_ipo_available)
        for (const std::string& name : unit_files)
            FW_AddUnitFile(name.c_str());
    return 1;
}

const char* BackMain_UnitFileName(int32_t index)
{
    // Index 1 gives entry 0; an index outside the list gives null. The pointer belongs to the list
    // and is good until ScanCifDirectory fills it again.
    return index >= 1 && index <= (int32_t)unit_files.size() ? unit_files[(size_t)index - 1].c_str() : nullptr;
}

// Gives the driver's globals their idle values; BackEndMain calls it during start-up, before the
// command line is read. The unit list and its count are not touched, as ScanCifDirectory resets
// those itself.
void BackMain_ClearDriverState(void)
{
    current_function = nullptr;
    current_function_name = nullptr;
    current_scope = nullptr;
    current_scope_no = 0;
    IL_TreeMemSection = BBlockMemSection = nullptr;
    first_function_pending = more_functions_follow = last_function = 0;
    function_analysis_active = function_analysis_ended = 0;
    walk_pass = 0;
    ipa_pass = 0;
    unit_directory_in_use = 0;
}


