/*
 * The frame of the array data-flow analysis: what happens at the start and
 * end of a function and at the set-up and tear-down of its MIL and LIL
 * scopes, and the analysis's settings (the options with what the self-test
 * options imply).  Function start opens the dump stream and creates the four
 * memory sections, the hash table and the Omega test's state; function end
 * releases them.  Every scope hook does nothing unless option execute of
 * group aflow is on and the scope holds a loop.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_ipa.h"
#include "ANALYZE/AFLOW/aflow_private.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/AFLOW/nonlinear.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_hooks.h"
#include "ANALYZE/LOOP/loop_services.h"

// Drives the analysis through nested lifetimes: function start, MIL set-up and tear-down, LIL
// set-up and tear-down, function end. Control reaches it through the hooks, which pass results on
// through globals: the dump stream, the phase's dump switch, the memory sections and flags on
// Objects and loops. The MIL set-up before the middle-level optimizer first drops old dependence
// data, then runs the requested self tests, and only then makes loop information, subscript
// vectors and dependence information, in that order. The setting functions combine options on each
// call, so other code should ask them rather than read the raw options.
FILE* AFLOW_Dump_Stream;
// Holds the dump choice of the current phase. Scope hooks set it from the setting of their phase,
// and self tests raise it to 1, so it must be set again after a test.
int32_t Phase_Dump_Enabled;
// Nonzero at most while the middle-level set-up creates subscript vectors; it is put back to 0
// right after that walk.
int32_t Boundary_Mode;
// Shared by the dependence queries, which overwrite it. A pass that starts queries in the middle
// of another one must save and restore it, as Collect_Independent_Objects does.
DEP_Test_Context AFLOW_Context;

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_frame";

// True only for a stream that fopen made here; it decides between fclose and a mere flush at
// function end, so stdout and stderr stay open.
bool dump_file_opened;

Loop* scope_root(void) { return current_scope ? current_scope->RootLoop : nullptr; }

/* The scope holds a loop: its root loop is not innermost. */
bool scope_has_loops(void)
{
    const Loop* root = scope_root();
    return root && !CflowIsInnerMostLoop(root);
}

void set_all_objects(uint32_t flag, bool on)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        o->ObjectFlags = on ? (o->ObjectFlags | flag) : (o->ObjectFlags & ~flag);
}

// Used after set_all_objects has marked every Object: those with a subscript vector lose the mark
// again, so what stays marked is exactly the Objects the analysis did not reach.
void clear_reanalysis_of_analysed_objects(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (Obj_Is(o, OF_HasSNFVector))
            o->ObjectFlags &= ~OF_NeedsAflowReanalysis;
}

// Ends the current Omega state and starts a new one, so call it only where no earlier problem is
// still in use.
void reset_omega(void)
{
    Term_Omega_Test();
    Init_Omega_Test();
}

bool dump_stream_wanted(void)
{
    // A new option that writes to AFLOW_Dump_Stream has to be listed here, since the stream stays
    // null otherwise. The options that only switch on a phase, such as opt_aflow_dump_for_mopt,
    // open no stream by themselves; opt_aflow_dump_all comes in through Aflow_DumpLoopInfo.
    return opt_aflow_standalone_test_for_hopt || opt_aflow_standalone_test_for_vectorize ||
           opt_aflow_standalone_test_for_parallelize || opt_aflow_standalone_test_for_privatization ||
           opt_aflow_standalone_test_for_mopt || opt_aflow_standalone_test_for_lopt || opt_aflow_test_multiply_matrix ||
           opt_aflow_test_array_element_elm || opt_aflow_test_lopt_dag_analysis || opt_aflow_test_triplet_analysis ||
           opt_aflow_test_region_analysis || Aflow_DumpLoopInfo() || Aflow_DumpSnfVector() ||
           Aflow_DumpDepVectorSet() || Aflow_DumpNarrowedDepVector() || Aflow_DumpDepEdge() ||
           opt_aflow_dump_lopt_dag_analysis || opt_aflow_dump_analysis_time || opt_aflow_omega_dump_level > 0 ||
           opt_aflow_test_omega_test || opt_aflow_test_region_calc;
}

void open_dump_stream(void)
{
    AFLOW_Dump_Stream = nullptr;
    dump_file_opened = false;
    if (!dump_stream_wanted())
        return;
    const char* named = opt_aflow_dump_file;
    std::string path;
    // The option wins over the environment variable, which is read only when the option is null or
    // empty; with neither, the dump goes to stdout.
    if (!named || !*named) {
        const char* env = std::getenv("AFLOW_DUMP_FILE_NAME");
        if (!env) {
            AFLOW_Dump_Stream = stdout;
            return;
        }
        path = env;
    } else if (std::strcmp(named, "stdout") == 0) {
        AFLOW_Dump_Stream = stdout;
        return;
    } else if (std::strcmp(named, "stderr") == 0) {
        AFLOW_Dump_Stream = stderr;
        return;
    } else {
        const char* function = current_function_name ? current_function_name : "";
        // Each function gets its own file: the option "/tmp/d." in function main gives
        // "/tmp/d.main". The cuts keep the path within 135 + 120 = 255 bytes. A path from the
        // environment is taken as it stands, without the function name.
        path = std::string(named).substr(0, 135) + std::string(function).substr(0, 120);
    }
    AFLOW_Dump_Stream = std::fopen(path.c_str(), "w");
    if (!AFLOW_Dump_Stream)
        LogicalErrorf(kSource, __LINE__, 1, "ダンプファイルがオープンできない: %s", path.c_str());
    dump_file_opened = true;
}

/* The depths a standalone test of the middle- or low-level optimizer takes
 * from its scope's loops (every level), -1 until a scope gives one. */
int32_t scope_depth_for_mopt = -1;
int32_t scope_depth_for_lopt = -1;

// These tests lift the depth limit, so that subscript vectors are made for loops at any height.
bool follows_every_level(void)
{
    return opt_aflow_test_triplet_analysis || opt_aflow_standalone_test_for_mopt || opt_aflow_standalone_test_for_lopt;
}

void dump_text(const char* text)
{
    if (Aflow_Dump_On())
        std::fputs(text, AFLOW_Dump_Stream);
}

/* Every reference point of the scope must have lost the subscript vector
 * a loop request made. */
void check_no_left_vectors(const char* text)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            // A block whose reference points are omitted has no list to walk, so it is neither
            // checked nor has its marks cleared.
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                // Only null passes. The marker for a vector that was examined but is not known
                // also counts as left over.
                if (RP(r)->SNF_Vector)
                    LogicalError(kSource, __LINE__, 1, text, nullptr);
                // The check also changes state: it takes the analyzed mark off each reference it
                // visits, so the vector creation that follows meets unmarked references.
                RP(r)->RefFlagWord &= ~RF_IsAnalyzedByAflow;
            }
        }
        // Tested after the block is handled, so the last block of the scope is scanned too and the
        // walk does not run past it.
        if (b == current_scope->DFN_LastBB)
            break;
    }
}

void dump_loop_tree(Loop* root)
{
    Walk_Loops_Pre_Order(root, [](Loop* l) {
        // Loops at nest level 0 or below are walked but not printed.
        if (CflowNestLevelInScope(l) > 0)
            Dump_Loop_Info_Of_Aflow_Of_Loop(l);
    });
}
} // namespace

/* --- settings ------------------------------------------------------------------------- */
bool Aflow_DumpForHopt(void)
{
    return opt_aflow_dump_for_hopt || opt_aflow_standalone_test_for_hopt || opt_aflow_test_omega_test;
}
bool Aflow_DumpForMopt(void)
{
    return opt_aflow_dump_for_mopt || opt_aflow_test_region_calc || opt_aflow_test_nonlinar_calc ||
           opt_aflow_standalone_test_for_mopt;
}
bool Aflow_DumpForLopt(void) { return opt_aflow_dump_for_lopt || opt_aflow_standalone_test_for_lopt; }
bool Aflow_DumpNarrowedDepVector(void)
{
    return opt_aflow_dump_narrowed_dep_vector || opt_aflow_standalone_test_for_hopt ||
           opt_aflow_standalone_test_for_vectorize || opt_aflow_standalone_test_for_parallelize ||
           opt_aflow_standalone_test_for_mopt || opt_aflow_standalone_test_for_lopt || opt_aflow_dump_all;
}
bool Aflow_DumpDepVectorSet(void)
{
    // Of the standalone tests only the one for the loop optimizer implies this dump; the edge dump
    // below is implied by the other four that follow and not by that one.
    return opt_aflow_dump_dep_vector_set || opt_aflow_standalone_test_for_hopt || opt_aflow_dump_all;
}
bool Aflow_DumpDepEdge(void)
{
    return opt_aflow_dump_dep_edge || opt_aflow_standalone_test_for_vectorize ||
           opt_aflow_standalone_test_for_parallelize || opt_aflow_standalone_test_for_mopt ||
           opt_aflow_standalone_test_for_lopt || opt_aflow_dump_all;
}
bool Aflow_DumpTripletAnalysis(void) { return opt_aflow_dump_triplet_analysis || opt_aflow_test_triplet_analysis; }
bool Aflow_DumpLoopInfo(void) { return opt_aflow_dump_loop_info || opt_aflow_dump_all; }
bool Aflow_DumpSnfVector(void) { return opt_aflow_dump_snf_vector || opt_aflow_dump_all; }
bool Aflow_IgnoreHoptDirective(void) { return opt_aflow_ignore_hopt_directive || opt_aflow_standalone_test_for_hopt; }

/* The subscript vectors reach as deep as the deepest level asked for. */
int32_t Aflow_LoopDepthForSnfVector(void)
{
    const int32_t asked = follows_every_level() ? 2147483647 : opt_aflow_loop_depth_for_snf_vector;
    // With 1 asked for the vectors, 3 for the middle level and 2 for the low level the answer is
    // 3, so neither optimizer asks for dependences deeper than the vectors reach.
    return std::max(asked, std::max(opt_aflow_loop_depth_for_mopt, opt_aflow_loop_depth_for_lopt));
}
int32_t Aflow_LoopDepthForLoopInfo(void)
{
    // Never less than the depth of the subscript vectors: 2 asked here with vectors at 3 gives 3.
    return std::max(opt_aflow_loop_depth_for_loop_info, Aflow_LoopDepthForSnfVector());
}
int32_t Aflow_LoopDepthForMopt(void)
{
    // The depth recorded from the scope counts only under the standalone test. A recorded 2 then
    // replaces the option, while -1 leaves the option in force.
    return opt_aflow_standalone_test_for_mopt && scope_depth_for_mopt >= 0 ? scope_depth_for_mopt
                                                                           : opt_aflow_loop_depth_for_mopt;
}
int32_t Aflow_LoopDepthForLopt(void)
{
    return opt_aflow_standalone_test_for_lopt && scope_depth_for_lopt >= 0 ? scope_depth_for_lopt
                                                                           : opt_aflow_loop_depth_for_lopt;
}
// While this setting is held, Aflow_ForceOmegaTest answers true whatever the option says.
// Collect_Independent_Objects holds it so that its queries on the model loop use the Omega test.
StretchSetting Aflow_ExactTests;
bool Aflow_ForceOmegaTest(void) { return opt_aflow_force_omega_test || Aflow_ExactTests.held(); }

/* --- function ------------------------------------------------------------------------- */
void Init_Aflow_For_Function(void)
{
    open_dump_stream();
    Boundary_Mode = 0;
    Phase_Dump_Enabled = 0;
    Hopt_Timer_Reset();
    CreateMemSection(&SNF_Vector_Mem, "&SNF_Vector_Mem");
    CreateMemSection(&DEP_Vector_Mem, "&DEP_Vector_Mem");
    CreateMemSection(&AFLOW_Hash_Mem, "&AFLOW_Hash_Mem");
    CreateMemSection(&ArrayRegion_Mem, "&ArrayRegion_Mem");
    // The table is allocated in AFLOW_Hash_Mem, so that section has to exist first.
    AFLOW_Hash_Table = HashCreate(64, AFLOW_Hash_Mem);
    Init_Omega_Test();
    NL_Init();
}

void Terminate_Aflow_For_Function(void)
{
    // The times go to the dump stream, so they must be printed before it is closed below.
    if (opt_aflow_dump_analysis_time && AFLOW_Dump_Stream)
        Hopt_Timer_Print(AFLOW_Dump_Stream);
    if (AFLOW_Dump_Stream) {
        if (dump_file_opened)
            std::fclose(AFLOW_Dump_Stream);
        else
            std::fflush(AFLOW_Dump_Stream);
    }
    AFLOW_Dump_Stream = nullptr;
    dump_file_opened = false;
    // The table lives in a section deleted below, so its pointer is dropped first and not freed
    // separately.
    AFLOW_Hash_Table = nullptr;
    Release_Region_Analysis();
    /* the function's loops go with it: no later query may start from them */
    for (Loop** l : { &AFLOW_Context.Top_Loop, &AFLOW_Context.Innermost_Loop, &AFLOW_Context.Common_Loop,
                      &AFLOW_Context.Loop1, &AFLOW_Context.Loop2, &AFLOW_Context.Triplet_Parent_Loop,
                      &AFLOW_Context.Sibling_Loop1, &AFLOW_Context.Sibling_Loop2, &SNF_Work.Current_Loop,
                      &SNF_Work.Analysed_Loop })
        *l = nullptr;
    // Each section pointer is nulled after deletion, and a null one is skipped, so a section is
    // not deleted twice.
    for (MemSection** s : { &SNF_Vector_Mem, &DEP_Vector_Mem, &AFLOW_Hash_Mem, &ArrayRegion_Mem })
        if (*s) {
            DeleteMemSection(*s);
            *s = nullptr;
        }
    Term_Omega_Test();
    NL_Term();
}

/* --- interprocedural region propagation ------------------------------------------------ */
void Aflow_IPA_Open(void)
{
    /* the propagation runs between functions: its systems know no loop
     * boundaries, and its Omega problems are its own */
    Boundary_Mode = 0;
    Init_Omega_Test();
}

void Aflow_IPA_Close(void)
{
    /* problems left stacked would point into the section closed here */
    Free_Problem_Stack();
    Term_Omega_Test();
}

/* --- MIL scope ------------------------------------------------------------------------- */
void Init_Aflow_For_Scope_On_Middle(void)
{
    if (opt_back_ipo_available) {
        Loop_PrepareLoopsForIPA();
        // These two passes do their own work and return, so none of the ordinary set-up below runs
        // for them. In any other pass control goes on after the loops are prepared.
        if (ipa_pass == IPA_PASS_SCALAR_REGION || ipa_pass == IPA_PASS_ARRAY_REGION) {
            const bool scalar = ipa_pass == IPA_PASS_SCALAR_REGION;
            if (CflowNumOfScopesOfFunction(current_function) != 1)
                LogicalError(kSource, __LINE__, 1,
                             scalar ? "IPA_PPA_Scalar: 1スコープでない" : "IPA_PPA_Region: 1スコープでない", nullptr);
            /* the interprocedural analyses read the scope's loops with its
             * irreducible cycles; the scope's own loops come back after them */
            Ipa_Make_Loop_Info();
            if (scalar)
                IPA_PPA_Scalar();
            else
                IPA_PPA_Region();
            BBlock_ControlFlowChanged = 0;
            CflowUpdateScope(16);
            return;
        }
    }
    if (!opt_aflow_execute || !scope_has_loops())
        return;
    Phase_Dump_Enabled = Aflow_DumpForHopt();
    // Every Object starts the scope as not yet analyzed; later set-ups clear the mark where a
    // vector was made.
    set_all_objects(OF_NeedsAflowReanalysis, true);
    if (opt_aflow_test_multiply_matrix)
        AFLOW_Test_Multiply_Matrix_On_DEP_Vector();
    if (opt_aflow_test_omega_test)
        Omega_Test_Stand_Alone();
    if (opt_aflow_test_omega_interface)
        Omega_Interface_Test();
    if (opt_aflow_test_region_calc)
        Region_Calculator();
    if (opt_aflow_test_nonlinar_calc)
        NL_Test_Driver();
}

void Init_Aflow_For_Scope_Before_MOPT(void)
{
    if (!opt_aflow_execute)
        return;
    // The triplet test goes on even in a scope without loops, which is why a missing root must
    // still be ruled out below.
    if (!scope_has_loops() && !opt_aflow_test_triplet_analysis)
        return;
    Loop* root = scope_root();
    if (!root)
        return;
    /* this set-up serves the middle-level optimizer: its dumps from here on */
    Phase_Dump_Enabled = Aflow_DumpForMopt();
    dump_text("\n*** Init_Aflow_For_Scope_Before_MOPT ***\n");
    // Dependence vectors and Omega state from the loop optimizer's requests are discarded before
    // anything is made for the middle level.
    FlushMemSection(DEP_Vector_Mem);
    reset_omega();
    Reanalyze_Registered_Objects();
    // Runs before the creation of vectors further down, which would otherwise make every analyzed
    // reference look like a leftover.
    check_no_left_vectors("HOPTが出力したILに添字情報が残っている");
    if (opt_aflow_standalone_test_for_hopt) {
        Phase_Dump_Enabled = 1;
        AFLOW_Stand_Alone_Test_For_HOPT();
    }
    if (opt_aflow_standalone_test_for_vectorize) {
        Phase_Dump_Enabled = 1;
        AFLOW_Stand_Alone_Test_For_Vectorize();
    }
    if (opt_aflow_standalone_test_for_parallelize) {
        Phase_Dump_Enabled = 1;
        AFLOW_Stand_Alone_Test_For_Parallelize();
    }
    if (opt_aflow_standalone_test_for_privatization) {
        Phase_Dump_Enabled = 1;
        AFLOW_Stand_Alone_Test_For_Privatization();
    }
    // The self tests make vectors of their own; a second check confirms that these three removed
    // them before the real set-up starts.
    if (opt_aflow_standalone_test_for_hopt || opt_aflow_standalone_test_for_vectorize ||
        opt_aflow_standalone_test_for_parallelize)
        check_no_left_vectors("Stand_Alone_Testが出力したILに添字情報が残っている");
    if (opt_aflow_loop_carried_dependence_test) {
        Phase_Dump_Enabled = 1;
        AFLOW_Test_Loop_Carried_Dependence();
    }
    if (opt_aflow_dump_dep_edge_vector) {
        Phase_Dump_Enabled = 1;
        AFLOW_Dump_DEP_Edge_Vectors();
    }
    if (opt_aflow_test_region_analysis) {
        Phase_Dump_Enabled = 1;
        AFLOW_Test_Region_Analysis();
    }
    // The tests above may have forced the switch to 1, so the phase's own choice is restored.
    Phase_Dump_Enabled = Aflow_DumpForMopt();
    // A root of height 3 records 2, and Aflow_LoopDepthForMopt returns that in the walk below.
    if (opt_aflow_standalone_test_for_mopt)
        scope_depth_for_mopt = Loop_Height(root) - 1;
    // Loop information has to be in place before the vector walk. It is made from the root's
    // children; the root itself is not passed.
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop)
        Create_All_Loop_Info_For_MOPT(l);
    Boundary_Mode = opt_aflow_set_boundary_info;
    Walk_Loops_Up_To_Height(root, Create_All_SNF_Vectors_In_Loop_For_MOPT, Aflow_LoopDepthForSnfVector());
    Boundary_Mode = 0;
    if (opt_aflow_test_triplet_analysis) {
        Phase_Dump_Enabled = 1;
        AFLOW_List_TRIPLET_Dummy_Loops();
        AFLOW_Test_TRIPLET_Analysis();
        Phase_Dump_Enabled = Aflow_DumpForMopt();
    }
    set_all_objects(OF_NeedsAflowReanalysis, true);
    // The limit is exclusive: with a limit of 1000, a scope of 999 references is analyzed and one
    // of 1000 is not. When it is skipped, every Object keeps its reanalysis mark.
    if (current_scope->NumOfRefs < opt_aflow_array_dependence_analysis_for_mopt_maxrefs) {
        Walk_Loops_Up_To_Height(root, Create_All_Array_DEP_Info_In_Loop_For_MOPT, Aflow_LoopDepthForMopt());
        clear_reanalysis_of_analysed_objects();
    }
    // The statements and induction variables serve only this set-up. The pointers are nulled with
    // the chain freed, so a later reader finds nothing rather than released cells.
    Walk_Loops_Pre_Order(root, [](Loop* l) {
        if (Loop_Info_Of_AFLOW* li = Loop_Info_Of(l)) {
            li->Initialization_Stmt = li->Increment_Stmt = nullptr;
            Free_Cell_Chain(li->Induction_Variables);
            li->Induction_Variables = nullptr;
        }
    });
    if (opt_aflow_test_array_element_elm)
        AFLOW_Test_Array_Element_Elm();
}

void Terminate_Aflow_For_Scope_On_Middle(void)
{
    if (!opt_aflow_execute || !scope_has_loops())
        return;
    Loop* root = scope_root();
    set_all_objects(OF_NeedsAflowReanalysis, true);
    // Dependence information is taken off the loops before its section is flushed, so that nothing
    // keeps pointing into emptied memory.
    Delete_All_Array_DEP_Info_In_Loop(root);
    FlushMemSection(DEP_Vector_Mem);
    Walk_Loops_Pre_Order(root, [](Loop* l) {
        if (Loop_Height(l) >= Aflow_LoopDepthForSnfVector() + 1)
            Delete_SNF_Vectors_Of_Own_Blocks(l);
    });
    Walk_Loops_Pre_Order(root, [](Loop* l) {
        if (Loop_Height(l) < Aflow_LoopDepthForSnfVector() + 1)
            Localize_Subscripts_To_Loop(l);
    });
    reset_omega();
}

/* --- LIL scope ------------------------------------------------------------------------- */
void Init_Aflow_For_Scope_On_Low(void)
{
    if (!opt_aflow_execute || !scope_has_loops())
        return;
    Loop* root = scope_root();
    Phase_Dump_Enabled = Aflow_DumpForLopt();
    dump_text("\n*** Init_Aflow_For_Scope_On_Low ***\n");
    if (opt_aflow_standalone_test_for_lopt)
        scope_depth_for_lopt = Loop_Height(root) - 1;
    // Gives default information to loops that have none, and keeps what exists. Loops at a level
    // outside 0 to AFLOW_MAX_LEVEL get none, so readers must allow for a null result.
    Walk_Loops_Pre_Order(root, [](Loop* l) {
        const int32_t level = CflowNestLevelInScope(l);
        if (level >= 0 && level <= AFLOW_MAX_LEVEL && !Loop_Info_Of(l))
            Set_Loop_Info(l, Create_Default_Loop_Info());
    });
    dump_loop_tree(root);
    set_all_objects(OF_NeedsAflowReanalysis, true);
    Init_Omega_Test();
    // Unlike the middle level, there is no limit on the number of references here; only the depth
    // setting bounds the walk.
    Walk_Loops_Up_To_Height(root, Create_All_Array_DEP_Info_In_Loop_For_LOPT, Aflow_LoopDepthForLopt());
    clear_reanalysis_of_analysed_objects();
    if (opt_aflow_test_lopt_dag_analysis)
        AFLOW_Test_LOPT_DAG_Analysis();
}

void Terminate_Aflow_For_Scope_On_Low(void)
{
    if (!opt_aflow_execute || !scope_has_loops())
        return;
    Loop* root = scope_root();
    set_all_objects(OF_NeedsAflowReanalysis, true);
    Delete_All_Array_DEP_Info_In_Loop(root);
    // The vectors of the whole scope go here, whereas the MIL tear-down treats loops differently
    // by their height.
    Delete_All_SNF_Vectors_In_Loop(root);
    FlushMemSection(DEP_Vector_Mem);
    reset_omega();
}
