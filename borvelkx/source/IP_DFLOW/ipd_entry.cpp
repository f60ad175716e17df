/*
 * The start and end of the interprocedural data flow.  The passes between
 * them are still stand-ins that do nothing, so the drivers already run them
 * in their place.
 */
#include "IP_DFLOW/ipd_entry.h"

#include <initializer_list>

#include "BackMain/pass_runner.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_options.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

// Sets up and takes down what the data flow keeps for a run: memory sections, pools, tables and
// dump files. IPD_Initiate does so only if the exec option is on, and then sets started;
// IPD_Terminate tests that flag, so an end without a start, or a second end, does nothing.
// IPD_Runner hands its timer calls to the pass drivers.
MemSection* IPD_MemCG_Live;
MemSection* IPD_MemCG_Value;

namespace {
bool started;
}

void IPD_Initiate(void)
{
    if (!opt_ip_dflow_exec) return;
    IPD_Init_Record_Pools();
    CreateMemSection(&IPD_MemCG, "&IPD_MemCG");
    CreateMemSection(&IPD_MemCG_Live, "&IPD_MemCG_Live");
    CreateMemSection(&IPD_MemCG_Value, "&IPD_MemCG_Value");
    IPD_Check_Options();
    IPD_Init_Stack_Queue();
    IPD_Init_String_Pool();
    IPD_Init_Object_Table();
    // IPD_Terminate does not delete this section, so a later start may find it present.
    if (!ipd_Value_Work) CreateMemSection(&ipd_Value_Work, "&ipd_Value_Work");
    IPD_Open_Dump_Files();
    started = true;
}

void IPD_Terminate(void)
{
    if (!started) return;
    started = false;
    IPD_Term_Stack_Queue();
    IPD_Term_String_Pool();
    IPD_Term_Object_Table();
    for (MemSection** s : {&IPD_MemCG, &IPD_MemCG_Live, &IPD_MemCG_Value}) {
        if (*s) DeleteMemSection(*s);
        *s = nullptr;
    }
    IPD_Close_Dump_Files();
}
void IPD_Report_Print(void) {}
void IP_DFLOW_Main(void) {}

const PassRunner IPD_Runner = {[](const char*) {}, [] { return opt_ip_dflow_timer != 0; },
                               [](const char* label) { IPD_Timer_Start(label, 1); }, IPD_Timer_Stop};
