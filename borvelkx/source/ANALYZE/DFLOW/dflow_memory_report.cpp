// Used memory of a section is its total size less what is free in it.  The
// reaching definitions of this analysis live in the scope's section, so the
// scope reports show that section for both.
#include "ANALYZE/DFLOW/dflow_memory_report.h"

#include <cstdio>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

// A section that was never made (null) counts as 0, so the reports need no test of their own. With
// total_size 4096 and total_unuse_size 1000 the result is 3096.
int32_t used(const MemSection* s) { return s ? s->total_size - s->total_unuse_size : 0; }

const char* function_name() { return Dflow_Name_Of_Symbol(current_function); }

// Outside a scope the reports print 0 as the scope number instead of reading through a null
// current_scope.
int32_t scope_number() { return current_scope ? current_scope->ScopeNumber : 0; }

/* The five lines of one point of a scope (BeforeMilOpt, AfterLilOpt ...). */
void scope_lines(const char* point)
{
    // Name and number are fetched once, so the five lines carry the same prefix and can be grouped
    // by point, function and scope.
    const char* f = function_name();
    const int32_t n = scope_number();
    std::printf("%s (%s) %d DflowMemSectionForScope %d bytes.\n", point, f, n, used(DflowMemSectionForScope));
    std::printf("%s (%s) %d DflowMemSectionForObject %d bytes.\n", point, f, n, used(DflowMemSectionForObject));
    std::printf("%s (%s) %d DflowMemSectionForRefPoint %d bytes.\n", point, f, n, used(DflowMemSectionForRefPoint));
    // The IL and dictionary lines end in "bytes" without the full stop that the Dflow section
    // lines have; a script that matches this output depends on both forms.
    std::printf("%s (%s) %d IL_TreeMemSection %d bytes\n", point, f, n, used(IL_TreeMemSection));
    std::printf("%s (%s) %d DictMemSection %d bytes\n", point, f, n, used(DictMemSection));
}

} // namespace

void Dflow_Memory_Report_Module_End(void)
{
    // Level 1 has no module report, so it leaves here together with the levels that report
    // nothing.
    if (opt_dflow_memory <= 1)
        return;
    std::printf("\nUsed Memory in Module:\n");
    std::printf("  Module:  %d bytes.\n", used(DflowMemSectionForModule));
    std::printf("  Object:  %d bytes.\n", used(DflowMemSectionForObject));
    std::printf("  SideEffect:  %d bytes.\n", used(DflowMemSectionForSideEffect));
}

void Dflow_Memory_Report_Function_Start(void)
{
    const char* f = function_name();
    // Level 1 prints one line for each section so that points can be compared; the higher levels
    // print a status dump of the sections instead. At 0 or below neither branch runs.
    if (opt_dflow_memory == 1) {
        std::printf("AfterMilGen (%s) IL_TreeMemSection %d bytes\n", f, used(IL_TreeMemSection));
        std::printf("AfterMilGen (%s) IL_StaticInitTreeMemSection %d bytes\n", f, used(IL_StaticInitTreeMemSection));
        std::printf("AfterMilGen (%s) DictMemSection %d bytes\n", f, used(DictMemSection));
    } else if (opt_dflow_memory > 1) {
        std::printf("MemSection Status at Function[%s]\n", f);
        DumpMemSections();
    }
}

void Dflow_Memory_Report_Function_End(void)
{
    const char* f = function_name();
    if (opt_dflow_memory == 1) {
        std::printf("AfterFunction (%s) DflowMemSectionForFunction %d bytes.\n", f, used(DflowMemSectionForFunction));
        std::printf("AfterFunction (%s) DflowMemSectionForObject %d bytes.\n", f, used(DflowMemSectionForObject));
        std::printf("AfterFunction (%s) DflowMemSectionForRefPoint %d bytes.\n", f, used(DflowMemSectionForRefPoint));
        std::printf("AfterFunction (%s) IL_TreeMemSection %d bytes\n", f, used(IL_TreeMemSection));
        std::printf("AfterFunction (%s) DictMemSection %d bytes\n", f, used(DictMemSection));
    } else if (opt_dflow_memory > 1) {
        std::printf("\nUsed Memory in Function[%s] at Terminate_Dflow_For_Func()\n", f);
        std::printf("  Function:  %d bytes.\n", used(DflowMemSectionForFunction));
        std::printf("  Object:  %d bytes.\n", used(DflowMemSectionForObject));
        std::printf("  RefPoint:  %d bytes.\n", used(DflowMemSectionForRefPoint));
        // Standard output is flushed before the trace line goes to standard error. Without it,
        // buffered report text could show up after the trace line when both streams go to one
        // place.
        std::fflush(stdout);
        std::fprintf(stderr, "Terminate_Dflow_For_Function(%s)\n", f);
    }
}

void Dflow_Memory_Report_Scope_Start(bool mil)
{
    // Only level 1 reports the start of a scope; the higher levels report a scope at its end
    // alone.
    if (opt_dflow_memory == 1)
        scope_lines(mil ? "BeforeMilOpt" : "BeforeLilOpt");
}

void Dflow_Memory_Report_Scope_End(bool mil)
{
    // The level 1 lines have the same layout as those of the scope's start, so a Before and an
    // After line of one section can be subtracted to get the growth.
    if (opt_dflow_memory == 1) {
        scope_lines(mil ? "AfterMilOpt" : "AfterLilOpt");
    } else if (opt_dflow_memory > 1) {
        const char* f = function_name();
        const int32_t n = scope_number();
        std::printf("\nUsed Memory in Scope[%s:%d:%s]:\n", f, n, mil ? "MIL" : "LIL");
        std::printf("  Scope:  %d bytes.\n", used(DflowMemSectionForScope));
        std::printf("  RefPoint:  %d bytes.\n", used(DflowMemSectionForRefPoint));
        std::printf("  ReachingDefs:  %d bytes.\n", used(DflowMemSectionForReachingDefs));
        std::fflush(stdout);
        // The format is chosen whole by the level, and both forms take the same two arguments, the
        // function name and the scope number; a changed form must keep that order.
        std::fprintf(stderr, mil ? "Terminate_Dflow_For_Scope_On_Middle(%s,%d)\n" : "Terminate_Dflow_For_Scope_On_Low(%s,%d)\n",
                     f, n);
    }
}
