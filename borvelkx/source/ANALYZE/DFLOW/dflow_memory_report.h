/*
 * The data-flow analysis's memory reports (dflow,memory): at 1 the used
 * memory of its own sections and of the IL and dictionary sections at each
 * set-up and tear-down, on standard output; above 1 the used memory of the
 * sections a level empties, when it empties them, with a trace line on
 * standard error.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_DFLOW_MEMORY_REPORT_H
#define BORVELKX_ANALYZE_DFLOW_DFLOW_MEMORY_REPORT_H

void Dflow_Memory_Report_Module_End(void);
void Dflow_Memory_Report_Function_Start(void);
void Dflow_Memory_Report_Function_End(void);
void Dflow_Memory_Report_Scope_Start(bool mil);
void Dflow_Memory_Report_Scope_End(bool mil);

#endif
