/*
 * The statistics report of the interprocedural data flow: what took part,
 * how the references of actual arguments were classed, the constants found
 * and the clones made.  The report file "ipd_report" of the dump directory
 * is emptied at start-up and every writer appends to it.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_REPORT_H
#define BORVELKX_IP_DFLOW_IPD_REPORT_H

#include <cstdint>

struct CG_Node;

/* The variable and reference counts of the post-pass, added up over the
 * run; zero at program start and never reset. */
struct IPD_ReportTotals {
    int32_t Analysed, Formals, Locals, Externals, IntExternals, RealExternals, ArrayExternals, StructExternals;
    int32_t RefInProc, DefInProc, UseInProc;
    int32_t RefInCallee, DefInCallee, KillInCallee, UseInCallee, LiveAtExit;
    int32_t TrueRefs, AliasRefs;
    int32_t D, K, U, DU, KU;
};
extern IPD_ReportTotals IPD_Report_Totals;

/* 1 when the procedure can be called at all */
int IPD_Is_Executable_Procedure(const CG_Node* node);
/* the end-of-run report, when option report is above 0 */
void IPD_Final_Report(void);
void IPD_Report_Program_Info(void);
void IPD_Report_Reference_Info(void);
void IPD_Report_Constant_Info(void);
void IPD_Report_Cloning_Info(void);

/* The per-function statistics, each function and pass: the counts reset
 * and the function's Objects taken at its data-flow set-up, one record per
 * kind of scope set-up and tear-down fed by every scope, and the block
 * written at its tear-down. */
void IPD_Report_Init_For_Function(void);
void IPD_Report_Init_Middle_Scope(const char* name);
void IPD_Report_Term_Middle_Scope(const char* name);
void IPD_Report_Init_Low_Scope(const char* name);
void IPD_Report_Term_Low_Scope(const char* name);
void IPD_Report_Function(void);
/* the variables and references of the post-pass's function scope, added
 * to the run totals (and listed at level 2) */
void IPD_Report_Scope_Variables(void);

#endif
