/*
 * The middle-level optimizer's dump files "dump<n>.mopt": created on first use
 * in the current directory and kept open for the rest of the run, and the
 * bodies the passes write into them (the current scope or function as C-like
 * text, a function before and after an optimization, the heading of a
 * per-loop dump).
 */
#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {

enum { DUMP_FILE_COUNT = 10 };
FILE* dump_files[DUMP_FILE_COUNT];

} // namespace

FILE* MOPT_DumpToFile(int32_t number)
{
    if (number < 0 || number >= DUMP_FILE_COUNT)
        LogicalError("MOPT/MOPT_Dump", __LINE__, 1, "dump_file が OPENできない。", nullptr);
    if (!dump_files[number]) {
        char name[32];
        std::snprintf(name, sizeof name, "dump%d.mopt", (int)number);
        dump_files[number] = std::fopen(name, "w");
        if (!dump_files[number])
            LogicalError("MOPT/MOPT_Dump", __LINE__, 1, "dump_file が OPENできない。", name);
    }
    return dump_files[number];
}

void MOPT_CloseDumpFiles(void)
{
    for (FILE*& f : dump_files)
        if (f) {
            std::fclose(f);
            f = nullptr;
        }
}

void MOPT_DumpScope(FILE* stream)
{
    if (!stream || !current_function)
        return;
    if (opt_mopt_mil_funcdump) {
        std::fprintf(stream, "<< FuncNo = %2d >>\n\n", (int)current_function->FuncNo);
        Hopt_DumpFunction(stream, current_function);
        std::fflush(stream);
        return;
    }
    std::fprintf(stream, "<< ScopeNo = %2d,  ", current_scope ? (int)current_scope->ScopeNumber : 0);
    std::fprintf(stream, "FuncNo = %2d ( ", (int)current_function->FuncNo);
    Hopt_DumpName(stream, current_function);
    std::fprintf(stream, " ) >>\n\n");
    if (current_scope)
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
            Hopt_DumpBBlock(stream, b);
    std::fflush(stream);
}

void MOPT_DumpFunctionBeforeAfter(FILE* stream, int32_t before)
{
    if (!stream)
        return;
    Back_PrintSjis(stream, "%s", before ? "********** 最適化前 (MOPT) **********\n" : "********** 最適化後 (MOPT) **********\n");
    std::fflush(stdout);
    if (current_function)
        Hopt_DumpFunction(stream, current_function);
    std::fflush(stream);
    if (before)
        std::fflush(stdout);
    else
        std::fclose(stream);
}

void MOPT_DumpFunctionBanner(FILE* stream, int32_t before) { MOPT_DumpFunctionBeforeAfter(stream, before); }

void MOPT_DumpLoopHeader(Loop* loop, const char* pass_name)
{
    FILE* f = MOPT_DumpToFile(opt_mopt_inner_dump_of_loop_opt_is_another_file ? 8 : 7);
    std::fprintf(f, "*** for Loop%d(Header: BB%d): %s ***\n", loop ? (int)loop->LoopNumber : 0,
                 loop && loop->LoopHeader ? (int)loop->LoopHeader->Number : 0, pass_name ? pass_name : "");
    MOPT_DumpScope(f);
}

void MOPT_DumpLoop(Loop* loop, const char* pass_name) { MOPT_DumpLoopHeader(loop, pass_name); }
