/*
 * Consistency of the interprocedural data flow's options and their print.
 */
#include "IP_DFLOW/ipd_options.h"

#include "BackMain/logical_error.h"
#include "Option/kx_option.h"

int needs_Kill_Info;

void IPD_Check_Options(void)
{
    needs_Kill_Info = opt_ip_dflow_ref_analysis > 1 || opt_ip_dflow_value_analysis > 1;
    if (opt_ip_dflow_alias_analysis < 1 && opt_ip_dflow_ref_analysis != 0)
        LogicalError("IP_DFLOW/ipd_options", __LINE__, 1, "ref_analysis>0のときはalias_analysis>=1のこと", nullptr);
    if ((opt_ip_dflow_alias_analysis < 1 || opt_ip_dflow_ref_analysis < 2) && opt_ip_dflow_value_analysis > 1)
        LogicalError("IP_DFLOW/ipd_options", __LINE__, 1,
                     "value_analysis>1のときはref_analysis>=2かつalias_analysis>=1のこと", nullptr);
    /* the value records of assignments are made up to level 2 only */
    if (opt_ip_dflow_value_analysis < 0 || opt_ip_dflow_value_analysis > 2)
        LogicalError("IP_DFLOW/ipd_options", __LINE__, 1, "value_analysisは0から2のこと", nullptr);
    if (opt_ip_dflow_test != 0 && opt_ip_dflow_trace != 1)
        LogicalError("IP_DFLOW/ipd_options", __LINE__, 1, "testオプションにはtraceオプションも必要", nullptr);
}

namespace {

void flag(FILE* out, const char* name, int value, bool nonzero_is_true)
{
    bool on = nonzero_is_true ? value != 0 : value == 1;
    std::fprintf(out, "%s: %s (%d)\n", name, on ? "TRUE" : "FALSE", value);
}

void number(FILE* out, const char* name, int value) { std::fprintf(out, "%s: %d\n", name, value); }

} // namespace

void IPD_Print_Options(const char* title, FILE* out)
{
    std::fprintf(out, "\n%s\n", title);
    flag(out, "IPD_Option_Execute", opt_ip_dflow_exec, false);
    flag(out, "IPD_Option_Analyze_Irreducible_Loops", opt_ip_dflow_irreducible_loop, true);
    flag(out, "IPD_Option_Always_Create_File", opt_ip_dflow_always_create_file, false);
    number(out, "IPD_Option_Alias_Analysis", opt_ip_dflow_alias_analysis);
    number(out, "IPD_Option_Ref_Analysis", opt_ip_dflow_ref_analysis);
    number(out, "IPD_Option_Value_Analysis", opt_ip_dflow_value_analysis);
    flag(out, "IPD_Option_Propagate_Float", opt_ip_dflow_propagate_float, true);
    flag(out, "IPD_Option_Propagate_Array", opt_ip_dflow_propagate_array, true);
    flag(out, "IPD_Option_Cloning_On_Value", opt_ip_dflow_cloning_on_value, false);
    flag(out, "IPD_Option_Cloning_For_Array", opt_ip_dflow_cloning_for_array, false);
    flag(out, "IPD_Option_Cloning_For_Loop", opt_ip_dflow_cloning_for_loop, false);
    flag(out, "IPD_Option_Cloning_For_Branch", opt_ip_dflow_cloning_for_branch, false);
    flag(out, "IPD_Option_Cloning_For_All", opt_ip_dflow_cloning_for_all, false);
    number(out, "IPD_Option_Report", opt_ip_dflow_report);
    number(out, "IPD_Option_Timer", opt_ip_dflow_timer);
    number(out, "IPD_Option_Memory", opt_ip_dflow_memory);
    number(out, "IPD_Option_Par_Dump", opt_ip_dflow_par_info);
    flag(out, "IPD_Option_Test", opt_ip_dflow_test, false);
    flag(out, "IPD_Option_Trace", opt_ip_dflow_trace, false);
    std::fputs("\n", out);
}
