/*
 * The services around the passes of the low-level driver: the start and end
 * of a run (banners and the timer table under lopt,verbose), the dump points
 * that write the function's LIL to files, and the re-analysis after a pass.
 *
 * A dump point writes one file per point, function and scope, or appends to
 * the one file "dump7.lopt"; lopt,inner_dump_at narrows the dumps to the
 * listed points and the point that follows each, and lopt,dump_functions to
 * the listed functions.
 */
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/pass_runner.h"
#include "BackMain/phase_timer.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLOPT/MAIN/lopt_timer.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"
#include "Storage/location.h"


int32_t Lopt_DumpAtArmed;
int32_t Lopt_DumpFileNo;
FILE* Lopt_DumpAllFile;
int32_t Lopt_FrameLoc;
int32_t Lopt_FrameLocDelta;

namespace {

void write_function(FILE* f)
{
    if (opt_md_ppc)
        LIL_DumpFunction(f, current_function);
    else
        raDumpLilFunction(f, current_function);
}

} // namespace

void LOPT_ResetDumpAt(void) { Lopt_DumpAtArmed = 0; }

void LOPT_Start(void)
{
    if (opt_lopt_verbose) {
        std::fputs("*** LOPT START ***\n", stderr);
        /* the whole run's timer, stopped in LOPT_End: no pass to run it around */
        Lopt_StartTimer("LOPT");
    }
    LOPT_CheckOptions();
    if (first_scope) {
        Loc_ResetFrame();
        /* the frame the stack-pointer adjustments of LIL generation were
         * made for: the slots it gave variables on first use since then
         * grow the frame like the ones allocation adds */
        Lopt_FrameLoc = lilGenFrameStart();
        Lopt_FrameLocDelta = current_function->AutoAreaSize - current_function->FrameBaseOffset;
    }
}

void LOPT_End(void)
{
    if (opt_lopt_post_dump)
        LOPT_Dump("LOPT_PostDump");
    if (opt_lopt_verbose) {
        Lopt_StopTimer("LOPT");
        std::fputs("*** LOPT END ***\n", stderr);
        Lopt_PrintTimers(stderr);
    }
}

int LOPT_IsNameInOptionList(const char* name, const char* list)
{
    const size_t n = std::strlen(name);
    for (const char* entry = list; entry && *entry;) {
        if (std::strncmp(entry, name, n) == 0 && (entry[n] == ':' || entry[n] == '\0'))
            return 1;
        const char* colon = std::strchr(entry, ':');
        if (!colon)
            break;
        entry = colon + 1;
    }
    return 0;
}

void LOPT_Dump(const char* label)
{
    if (opt_lopt_inner_dump_at && opt_lopt_inner_dump_at[0]) {
        bool listed = false;
        for (char** p = opt_lopt_inner_dump_at; *p; ++p)
            if (std::strcmp(*p, label) == 0)
                listed = true;
        if (listed)
            Lopt_DumpAtArmed = 1;
        else if (Lopt_DumpAtArmed)
            Lopt_DumpAtArmed = 0;
        else
            return;
    }
    char name[121];
    std::snprintf(name, sizeof name, "%s", Function_Name(current_function));
    if (opt_lopt_dump_functions && !LOPT_IsNameInOptionList(name, opt_lopt_dump_functions))
        return;
    const unsigned scope = (unsigned)current_scope_no;
    const char* short_label = std::strncmp(label, "LOPT_", 5) == 0 ? label + 5 : label;
    if (!opt_lopt_all_inner_dump_in_one) {
        char file_name[400];
        if (opt_lopt_inner_dump_with_file_no)
            std::snprintf(file_name, sizeof file_name, "LOPT_%03d_%s_%s_%u", Lopt_DumpFileNo++, short_label, name,
                          scope);
        else
            std::snprintf(file_name, sizeof file_name, "%s_%s_%u", label, name, scope);
        FILE* f = std::fopen(file_name, "w");
        if (!f)
            LogicalErrorf(__FILE__, __LINE__, 1, "the dump file %s_xxx cannot be opened", label);
        write_function(f);
        std::fclose(f);
        return;
    }
    if (!Lopt_DumpAllFile) {
        Lopt_DumpAllFile = std::fopen("dump7.lopt", "w");
        if (!Lopt_DumpAllFile)
            LOGICAL_ERROR(1, "the dump file dump7.lopt cannot be opened");
    }
    std::fputs("*******  ", Lopt_DumpAllFile);
    if (opt_lopt_inner_dump_with_file_no)
        std::fprintf(Lopt_DumpAllFile, "(%d) ", Lopt_DumpFileNo++);
    std::fprintf(Lopt_DumpAllFile, "%s just before : function %s() scope No.%u  *******\n\n", short_label, name, scope);
    write_function(Lopt_DumpAllFile);
    std::fflush(Lopt_DumpAllFile);
}

void reAnalyzeFLOW(void)
{
    Pass_Run(Lopt_Runner, nullptr, "reAnalyzeFLOW(CFLOW)", [] { CflowUpdateScope(0x39); });
    if (Lopt_DflowReanalyze)
        Pass_Run(Lopt_Runner, nullptr, "reAnalyzeFLOW(DFLOW)", Reanalyze_Registered_Objects);
}
