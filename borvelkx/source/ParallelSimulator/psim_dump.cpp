/*
 * The parallel simulator's banners and its MIL dump "dump0.psim".
 */
#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "ParallelSimulator/psim_entry.h"

namespace {

constexpr const char* SOURCE = "ParallelSimulator/psim_dump";
constexpr int DUMP_STREAMS = 1;
// One slot for each dump number, null while that dump is closed. With DUMP_STREAMS at 1, number 0
// is the only one in range; 1 and -1 both end in the LogicalError of Psim_OpenDump.
FILE* streams[DUMP_STREAMS] = {};

} // namespace

FILE* Psim_OpenDump(int number)
{
    if (number < 0 || number >= DUMP_STREAMS)
        LogicalError(SOURCE, __LINE__, 1, "dump_file が OPENできない。", nullptr);
    if (!streams[number]) {
        char name[32];
        std::snprintf(name, sizeof name, "dump%d.psim", number);
        // Mode "w" empties an existing file, so a dump reopened after Psim_CloseDumps starts over
        // instead of appending.
        streams[number] = std::fopen(name, "w");
        if (!streams[number])
            LogicalError(SOURCE, __LINE__, 1, "dump_file が OPENできない。", nullptr);
    }
    return streams[number];
}

void Psim_CloseDumps(void)
{
    for (FILE*& s : streams)
        if (s) {
            std::fclose(s);
            // The null lets a later Psim_OpenDump open the file again and makes a second close do
            // nothing.
            s = nullptr;
        }
}

void Psim_DumpMIL(FILE* stream)
{
    FunctionRecord* f = current_function;
    // Scope 0 means the whole function is dumped at once; otherwise the current scope's blocks
    // are, in DFN order, and a block without Ext ends the walk.
    if (current_scope_no == 0) {
        std::fprintf(stream, "<< FuncNo = %2d >>\n\n", (int)f->FuncNo);
        Hopt_DumpFunction(stream, f);
    } else {
        std::fprintf(stream, "<< ScopeNo = %2d,  ", (int)current_scope_no);
        std::fprintf(stream, "FuncNo = %2d ( ", (int)f->FuncNo);
        Hopt_DumpName(stream, f);
        std::fprintf(stream, " ) >>\n\n");
        for (BBlock* b = CflowDFN_FirstBB(); b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
            Hopt_DumpBBlock(stream, b);
    }
    // The stream stays open between functions, so flushing here gets each finished dump into the
    // file even if the run stops later.
    std::fflush(stream);
}

void Psim_Start(void)
{
    if (opt_psim_predump || opt_psim_postdump)
        std::fputs("*** ParallelSimulator start ***\n", stderr);
    if (opt_psim_predump) {
        FILE* s = Psim_OpenDump(0);
        std::fputs("*** input MIL ***\n", s);
        Psim_DumpMIL(s);
    }
}

void Psim_End(void)
{
    if (opt_psim_postdump) {
        // Same number as in Psim_Start, so the output MIL follows the input MIL in one file.
        FILE* s = Psim_OpenDump(0);
        std::fputs("*** output MIL ***\n", s);
        Psim_DumpMIL(s);
    }
    if (opt_psim_predump || opt_psim_postdump)
        std::fputs("*** ParallelSimulator end ***\n", stderr);
}
