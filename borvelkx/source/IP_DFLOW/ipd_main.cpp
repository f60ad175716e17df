/*
 * The driver of the interprocedural data flow.  In the interprocedural mode
 * of the back end it runs the per-procedure analysis over every unit (each
 * function compiled up to its middle-level data-flow set-up), then the
 * propagation over the call graph, which touches no IL; the ordinary
 * compilation of every unit that follows gives each function its
 * summaries.  The hooks here are called by the data-flow analysis at the
 * start and end of every unit and function.
 */
#include "IP_DFLOW/ipd_main.h"

#include <cstdarg>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/checked_arith.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/pass_runner.h"
#include "IP_DFLOW/ipd_address.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_clone.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_options.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_record_dump.h"
#include "IP_DFLOW/ipd_ref_analysis.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_summary_dump.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

// Runs the interprocedural data flow in two stages and supplies the hooks that tie it to ordinary
// compilation. IPD_Initiate creates the sections and tables; IP_DFLOW_Main then compiles each unit
// in the PPA pass and, with no unit current, has IPD_IPP_Main build, propagate and finalise the
// global summaries. The unit and function hooks choose their work from IPD_Current_Pass, which
// must be set before a unit is compiled. Summaries are opened and closed around each use, and
// IPD_Terminate releases what the run kept.
MemSection* IPD_MemCG_Live;
MemSection* IPD_MemCG_Value;
int32_t IPD_MaxCFS_Size;


namespace {

constexpr const char* kMain = "IP_DFLOW/ipd_main";
constexpr const char* kIPP = "IP_DFLOW/ipd_ipp";

[[noreturn]] void fail(const char* file, int line, const char* text) { LogicalError(file, line, 1, text, nullptr); }

// Set once IPD_Initiate has finished, so that IPD_Terminate does nothing after a run with the
// option off and nothing when called twice.
bool started;

// Null when tracing is off or has no file; the trace routines then write nothing.
FILE* trace_file() { return opt_ip_dflow_trace && IPD_Trace_File ? IPD_Trace_File : nullptr; }

void rule(char c, int n) { IPD_Trace_Rule(c, n); }

const char* function_name() { return IPD_Current_Function_Name(); }

// Besides PPT, accepts exactly one bit from 256 to 8192: 512 passes, while 768 lies in the range
// but has two bits set and fails.
bool is_later_pass(int32_t pass) { return pass == IPD_PASS_PPT || (pass >= 256 && pass <= 8192 && IsPowerOfTwo(pass)); }

// The name given here must be repeated exactly in timer_stop, since it is all that links the two.
void timer_start(const char* name, int level)
{
    if (opt_ip_dflow_timer) IPD_Timer_Start(name, level);
}

void timer_stop(const char* name)
{
    if (opt_ip_dflow_timer) IPD_Timer_Stop(name);
}

/* the nodes in numbering order, entries included */
template <typename F>
void each_node(F f)
{
    // The link is read after f returns, so f must not remove the node from the numbering.
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next) f(n);
}

int32_t used_bytes(MemSection* s) { return s ? GetMemSectionSize(s) : 0; }

void memory_report()
{
    // At 0 or below nothing is printed, at 1 only totals, and above 1 also the largest sizes and a
    // line for each summary.
    if (opt_ip_dflow_memory <= 0) return;
    // Without an open trace file the report goes to standard output, so it can be asked for alone.
    FILE* out = opt_ip_dflow_trace && IPD_Trace_File ? IPD_Trace_File : stdout;
    const bool detail = opt_ip_dflow_memory > 1;
    std::fputs("\nUsed Global Memory:\n", out);
    std::fprintf(out, "  IPD_MemObject: %d bytes\n", used_bytes(IPD_Object_Section()));
    std::fprintf(out, "  IPD_MemCG: %d bytes\n", used_bytes(IPD_MemCG));
    if (detail) {
        std::fprintf(out, "  IPD_MaxLS_Size: %d bytes\n", IPD_MaxLS_Size);
        std::fprintf(out, "  IPD_MaxGS_Size: %d bytes\n", IPD_MaxGS_Size);
        std::fprintf(out, "  IPD_MaxCFS_Size: %d bytes\n", IPD_MaxCFS_Size);
    }
    int32_t total_ls = 0, total_gs = 0, total_cfs = 0;
    /* a summary is opened to measure its section, and closed again */
    auto measure = [&](CG_Node* n, const char* format, MemSection* const& section, int32_t& total, auto open,
                       auto close) {
        open(n);
        // The section is taken by reference to the field in DflowInfo, so it is read here after
        // the opening and not as it was when measure was called.
        const int32_t bytes = used_bytes(section);
        total += bytes;
        if (detail) std::fprintf(out, format, IPD_Name_Of_CGNode(n), bytes);
        close(n);
    };
    each_node([&](CG_Node* n) {
        DflowInfo* d = IPD_Dflow_Info(n);
        if (!d) return;
        if (d->SummaryFlags & IPD_HAS_LS)
            measure(n, "  IPD_LS(%s): %d bytes used\n", d->MemForLS, total_ls, IPD_Open_LS, IPD_Close_LS);
        if (d->SummaryFlags & IPD_HAS_GS)
            measure(n, "  IPD_GS(%s):  %d bytes used\n", d->MemForGS, total_gs, IPD_Open_GS, IPD_Close_GS);
        if (d->SummaryFlags & IPD_HAS_CFS)
            measure(n, "  IPD_CFS(%s):  %d bytes used\n", d->MemForCFS, total_cfs, IPD_Open_CFS, IPD_Close_CFS);
    });
    std::fprintf(out, "  IPD_TotalLS_Size: %d bytes\n", total_ls);
    std::fprintf(out, "  IPD_TotalGS_Size: %d bytes\n", total_gs);
    std::fprintf(out, "  IPD_TotalCFS_Size: %d bytes\n", total_cfs);
}

/* what is still open at the end of the passes goes to the node's files;
 * the control-flow summaries are needed no more */
void close_summaries()
{
    each_node([](CG_Node* n) {
        DflowInfo* d = IPD_Dflow_Info(n);
        if (!d) return;
        // Both are needed: a summary someone still holds open, and an item to close.
        if (d->LS_OpenCount > 0 && d->LS_InfoID) FW_Close_IPAnalyzeInfo(d->LS_InfoID);
        if (d->GS_OpenCount > 0 && d->GS_InfoID) FW_Close_IPAnalyzeInfo(d->GS_InfoID);
        if (d->SummaryFlags & IPD_HAS_CFS) {
            // The release is made on an open summary, so one that nobody holds is opened first.
            if (d->CFS_OpenCount == 0) IPD_Open_CFS(n);
            IPD_Release_CFS(n);
        }
    });
}

// The unit hooks end in an error outside an interprocedural run, while the function hooks below
// return quietly, as they are also reached when a function is compiled alone.
void check_interprocedural_run(const char* text)
{
    if (opt_back_ipo_available != 1 || opt_ip_dflow_exec != 1) fail(kMain, __LINE__, text);
}

} // namespace

void IPD_Initiate(void)
{
    if (!opt_ip_dflow_exec) return;
    IPD_Init_Record_Pools();
    // Kept trees and their constants live here until IPD_Terminate deletes the section, so they
    // outlast every single unit.
    CreateMemSection(&IPD_MemCG, "&IPD_MemCG");
    CreateMemSection(&IPD_MemCG_Live, "&IPD_MemCG_Live");
    CreateMemSection(&IPD_MemCG_Value, "&IPD_MemCG_Value");
    IPD_Check_Options();
    IPD_Init_Stack_Queue();
    IPD_Init_String_Pool();
    IPD_Init_Object_Table();
    IPD_Clear_Address_Record();
    // IPD_Terminate leaves this section in place, so a later start finds it and must not create it
    // again.
    if (!ipd_Value_Work) CreateMemSection(&ipd_Value_Work, "&ipd_Value_Work");
    IPD_Open_Dump_Files();
    IPD_Install_Clone_Hook();
    started = true;
}

void IPD_Terminate(void)
{
    if (!started) return;
    started = false;
    // Cleared before the tables and sections go, so that no cloning can reach released data
    // through the hook.
    FW_Clone_Dflow_Hook = nullptr;
    IPD_Term_Stack_Queue();
    IPD_Term_String_Pool();
    IPD_Term_Object_Table();
    for (MemSection** s : {&IPD_MemCG, &IPD_MemCG_Live, &IPD_MemCG_Value}) {
        // The pointers are reset as well because null means no section: the tree copies, for one,
        // test IPD_MemCG to choose where their nodes are made.
        if (*s) DeleteMemSection(*s);
        *s = nullptr;
    }
    IPD_Close_Dump_Files();
}

// Runs each unit through compile_unit in the PPA pass, then the propagation once for the whole
// program. Units are numbered from 1 in list order.
void IP_DFLOW_Main(void (*compile_unit)(int32_t index, int32_t pass))
{
    if (!opt_ip_dflow_exec) return;
    timer_start("IP_DFLOW_Main()", 2);
    IPD_Setup_CG_Info();
    int32_t index = 0;
    for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next) {
        ++index;
        // Pass and unit are set before the compilation because the hooks called within it read
        // them.
        IPD_Current_Pass = IPD_PASS_PPA;
        IPD_Current_Unit = u;
        timer_start("IPD_PPA_For_CIF", 1);
        compile_unit(index, IPD_PASS_PPA);
        timer_stop("IPD_PPA_For_CIF");
    }
    // No single unit is current during the propagation. The IPP pass makes the unit and function
    // hooks fail if any IL work is started in it.
    IPD_Current_Unit = nullptr;
    IPD_Current_Pass = IPD_PASS_IPP;
    IPD_Analyze_Objects();
    timer_start("IPD_IPP", 1);
    IPD_IPP_Main();
    timer_stop("IPD_IPP");
    // Must come before close_summaries, which releases the control-flow summaries measured here.
    memory_report();
    close_summaries();
    timer_stop("IP_DFLOW_Main()");
}

// Gives every numbered node a global summary before any propagation starts, so the analyses find
// one at each of them. Alias, reference and value analysis then run in that order, and the
// finalisation last, as it filters the incoming values.
void IPD_IPP_Main(void)
{
    timer_start("IPD_IPP_Main()", 2);
    IPD_Trace("\n");
    rule('=', 70);
    IPD_Trace("IPD_IPP_Main() %s start.\n", "");
    each_node([](CG_Node* n) {
        if (n->type == OPT_PROC) {
            if (const DflowInfo* d = IPD_Dflow_Info(n); d && d->DumpLS) IPD_Dump_Local_Summary(n, "before init_Global_Summary()");
            init_Global_Summary(n);
        } else {
            create_GS_For_No_Opt_Proc(n);
        }
    });
    IPD_Alias_Analysis();
    IPD_Ref_Analysis();
    IPD_Value_Analysis();
    // Dumped ahead of the finalisation, so the dump still shows the incoming values that are about
    // to be dropped.
    each_node([](CG_Node* n) {
        if (const DflowInfo* d = IPD_Dflow_Info(n); d && d->DumpGS) IPD_Dump_Global_Summary(n, "after IPD_Value_Analysis()");
    });
    finalize_Global_Summaries();
    if (opt_ip_dflow_call_graph == 1 && IPD_CallGraph_File) IPD_Dump_Call_Graph(IPD_CallGraph_File, "after IPD_IPP_Main()");
    if (opt_ip_dflow_ip_object == 1 && IPD_IPObject_File)
        IPD_Dump_All_IP_Objects(IPD_IPObject_File, "after IPD_IPP_Main()");
    timer_stop("IPD_IPP_Main()");
    IPD_Trace("IPD_IPP_Main() %s end.\n", "");
    rule('=', 70);
}

// Starts the global summary of an optimised procedure from its local one. Each way out closes the
// summary that IPD_Create_GS made, and the local one is opened only if there is one.
void init_Global_Summary(CG_Node* node)
{
    IPD_Create_GS(node);
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!(d->SummaryFlags & IPD_HAS_LS)) {
        /* a function the first pass could not analyse (compiled without
         * optimization, or without variables): nothing is known of it */
        IPD_Trace("init_Global_Summary(%s): no local summary.\n", IPD_Name_Of_CGNode(node));
        IPD_Close_GS(node);
        return;
    }
    IPD_LS* ls = IPD_Open_LS(node);
    IPD_GS* gs = d->GlobalSummary;
    for (const StaticAliasRec* a = ls->StaticAlias; a; a = a->Next) {
        // The copies are made in the global summary's own section, so they do not depend on the
        // local summary, which is closed below.
        StaticAliasRec* copy = IPD_New_Alias_Records(d->MemForGS, 1);
        *copy = *a;
        // Overwrites the link copied with the record, which would lead into the local chain.
        // Adding at the head reverses the order: a, b, c becomes c, b, a.
        copy->Next = gs->StaticAlias;
        gs->StaticAlias = copy;
    }
    // The affected variables start as a separate copy of the visible ones, so changing one list
    // leaves the other alone.
    gs->Affect = IPD_List_Union_Copy(ls->Visible, nullptr, d->MemForGS);
    // These start as empty lists and not as null, so entries can be added straight away.
    for (IPD_List** l : {&gs->VMod, &gs->VUse, &gs->VKill, &gs->VEUse, &gs->VLiveOut}) *l = IPD_New_List(d->MemForGS);
    IPD_Close_LS(node);
    IPD_Close_GS(node);
}

// Gives a procedure without an analysed body a summary holding just what IPD_Create_GS puts in it.
// The switch adds nothing; it only makes sure the node is of a known kind.
void create_GS_For_No_Opt_Proc(CG_Node* node)
{
    if (!opt_ip_dflow_exec) return;
    IPD_Trace("create_GS_For_No_Opt_Proc(%s) start.\n", IPD_Name_Of_CGNode(node));
    timer_start("create_GS_For_No_Opt_Proc()", 2);
    IPD_Create_GS(node);
    switch (node->type) {
    case OPT_PROC:
        // IPD_IPP_Main sends optimised procedures to init_Global_Summary, so one arriving here is
        // an error.
        fail(kIPP, __LINE__, "最適化対象手続きは定義があるはず");
    case NO_OPT_PROC:
    case REF_ONLY_PROC:
    case LIB_PROC:
    case ANONYM_PROC:
    case DUMMY_PROC:
    case FUNC_POINTER:
        break;
    default:
        fail(kIPP, __LINE__, "ノードの種類がおかしい");
    }
    IPD_Close_GS(node);
    IPD_Trace("create_GS_For_No_Opt_Proc(%s) end.\n", IPD_Name_Of_CGNode(node));
    timer_stop("create_GS_For_No_Opt_Proc()");
}

void finalize_Global_Summaries(void)
{
    each_node([](CG_Node* n) {
        if (n->type == OPT_PROC) finalize_Global_Summary(n);
    });
}

// Reduces the incoming values to those a function can use: constants of variables it sees. With
// visible a = 5, b = another variable and c = 7, the chain left is c, a. Dropped values are only
// unlinked.
void finalize_Global_Summary(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || !(d->SummaryFlags & IPD_HAS_GS)) return;
    IPD_GS* gs = IPD_Open_GS(node);
    if (!(d->SummaryFlags & IPD_HAS_LS)) {
        /* it sees no variable of its own, so no incoming value stays */
        gs->ValueIn = nullptr;
        IPD_Close_GS(node);
        return;
    }
    IPD_LS* ls = IPD_Open_LS(node);
    IPD_Value* kept = nullptr;
    for (IPD_Value* v = gs->ValueIn; v;) {
        // Saved first, because keeping v redirects its link to the kept chain.
        IPD_Value* next = v->Next;
        // The kind of expression is checked only for visible variables; values of others are
        // dropped unexamined.
        if (IPD_List_Member(ls->Visible, reinterpret_cast<uintptr_t>(v->Object))) {
            switch (v->Exp.ExpKind) {
            case IPD_EXP_CONST:
                v->Next = kept;
                kept = v;
                break;
            // Known kinds, but not constants, so the value is left out of the kept chain.
            case IPD_EXP_OBJECT:
            case IPD_EXP_OBJECT_BINOP_CONST:
            case IPD_EXP_OTHER_CONST:
            case IPD_EXP_OTHER_RVALUE:
                break;
            default:
                fail(kIPP, __LINE__, "式の種類が変");
            }
        }
        v = next;
    }
    gs->ValueIn = kept;
    IPD_Close_LS(node);
    IPD_Close_GS(node);
}

// With tracing off nothing is formatted, though the caller's arguments are still evaluated.
void IPD_Trace(const char* format, ...)
{
    FILE* t = trace_file();
    if (!t) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(t, format, args);
    va_end(args);
}

void IPD_Trace_Rule(char c, int n)
{
    if (FILE* t = trace_file()) {
        for (int i = 0; i < n; ++i) std::fputc(c, t);
        std::fputc('\n', t);
    }
}

const char* IPD_Current_Function_Name(void) { return current_function ? Function_Name(current_function) : "(NULL)"; }

// Finds the node by the name the framework forms from the function and the current unit, so that
// unit must be set. Null is returned when there is no current function or no name can be formed
// for it.
CG_Node* IPD_Node_Of_Current_Function(void)
{
    if (!current_function) return nullptr;
    char name[FW_NAME_MAX + 1];
    if (!FW_NodeNameOfFunction(name, current_function, FW_COMMON_PART.current_cif_info)) return nullptr;
    return FW_Hash_Find_CGNode(name);
}

void IPD_Initiate_For_CIF(void)
{
    check_interprocedural_run("手続き間解析をしないのに呼ばれた");
    rule('=', 71);
    IPD_Trace("IPD_Initiate_For_CIF(): %s, ", IPD_File_Base_Name(FW_COMMON_PART.current_cif_info));
    IPD_Trace("Pass: %s\n", IPD_Name_Of_Pass(IPD_Current_Pass));
    // The first pass needs nothing more per unit; its work is done function by function.
    if (IPD_Current_Pass == IPD_PASS_PPA) return;
    if (IPD_Current_Pass == IPD_PASS_IPP) fail(kMain, __LINE__, "IPD_IPPでは中間語を使用しない");
    if (!is_later_pass(IPD_Current_Pass)) fail(kMain, __LINE__, "処理中パスがおかしい");
    // The graph is dumped again for each unit of this pass, with the unit's name in the label to
    // tell the dumps apart.
    if (IPD_Current_Pass == IPD_PASS_PPT && opt_ip_dflow_call_graph == 1 && IPD_CallGraph_File) {
        char label[FW_NAME_MAX + 64];
        std::snprintf(label, sizeof label, "in IPD_Initiate_For_CIF(%s, IPD_PPT)",
                      IPD_File_Base_Name(FW_COMMON_PART.current_cif_info));
        IPD_Dump_Call_Graph(IPD_CallGraph_File, label);
    }
}

void IPD_Terminate_For_CIF(void)
{
    check_interprocedural_run("手続き間解析しないのに呼ばれた");
    IPD_Trace("IPD_Terminate_For_CIF(): %s, ", IPD_File_Base_Name(FW_COMMON_PART.current_cif_info));
    IPD_Trace("Pass: %s\n", IPD_Name_Of_Pass(IPD_Current_Pass));
    rule('=', 71);
    if (IPD_Current_Pass == IPD_PASS_IPP) fail(kMain, __LINE__, "IPD_IPPでは中間語を使用しない");
    // Accepts the same passes as the start of the unit; IPP was refused just above with its own
    // message.
    if (IPD_Current_Pass != IPD_PASS_PPA && !is_later_pass(IPD_Current_Pass))
        fail(kMain, __LINE__, "処理中パスがおかしい");
}

/* Outside the interprocedural mode the data flow is off whatever the
 * option says: no pass runs, and a function is compiled alone. */
namespace {
bool ipd_active() { return opt_back_ipo_available && opt_ip_dflow_exec; }
} // namespace

// Chooses by pass: PPA analyses the function, and PPT and the later passes bring its summaries in.
// IPP works without IL, so a function arriving then is an error.
void IPD_Initiate_For_Function(void)
{
    if (!ipd_active()) return;
    rule('=', 71);
    IPD_Trace("IPD_Initiate_For_Function(): %s, ", function_name());
    IPD_Trace("Pass: %s\n", IPD_Name_Of_Pass(IPD_Current_Pass));
    if (IPD_Current_Pass == IPD_PASS_PPA)
        IPD_PPA_For_Function();
    else if (IPD_Current_Pass == IPD_PASS_IPP)
        fail(kMain, __LINE__, "IPD_IPPでは中間語を使用しない");
    else if (is_later_pass(IPD_Current_Pass))
        IPD_PPT_For_Function();
    else
        fail(kMain, __LINE__, "処理中パスがおかしい");
}

// Cuts the function's objects off from the interprocedural records and then releases its data
// flow. The release is made in every mode, even when the interprocedural part is skipped.
void IPD_Terminate_For_Function(void)
{
    if (Dflow_InterprocInfo() && ipd_active()) {
        rule('-', 71);
        IPD_Trace("IPD_Terminate_For_Function(): %s, ", function_name());
        IPD_Trace("Pass %s\n", IPD_Name_Of_Pass(IPD_Current_Pass));
        // The records outlive this function and its objects do not, so both directions are cleared
        // before the release; a link left behind would point to freed memory.
        for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
            // The back link is cleared only if it still names this object, so that a record now
            // tied to another object keeps its link.
            if (auto* ip = static_cast<IP_Object*>(o->IP_Object))
                if (ip->DflowObject == o) ip->DflowObject = nullptr;
            o->IP_Object = nullptr;
        }
        if (IPD_Current_Pass == IPD_PASS_PPA)
            IPD_PPA_Terminate();
        else if (IPD_Current_Pass == IPD_PASS_IPP)
            fail(kMain, __LINE__, "IPD_IPPでは中間語を使わない");
        else if (!is_later_pass(IPD_Current_Pass))
            fail(kMain, __LINE__, "処理中パスがおかしい");
    }
    /* A unit kept in memory is compiled again in a later pass, so its MIL
     * gets its plain nodes back here; the code-generation pass leaves the
     * MIL to nobody.  The release restores them otherwise, since the
     * reference records go with the function's sections in every pass. */
    const bool restored = opt_back_reuse_mil && IPD_Current_Pass != IPD_PASS_PPT;
    if (restored)
        restore_Reference_Nodes(current_function);
    // The flag tells the release whether the plain nodes are already back, so it does not restore
    // them a second time.
    Dflow_Release_Function(current_function, restored);
}

// The callback for the label does nothing. The one that starts a timer does not test the option
// itself, unlike timer_start; the second callback reports whether timing is on.
const PassRunner IPD_Runner = {[](const char*) {}, [] { return opt_ip_dflow_timer != 0; },
                               [](const char* label) { IPD_Timer_Start(label, 1); }, IPD_Timer_Stop};
