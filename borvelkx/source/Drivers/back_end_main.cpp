/*
 * BackEndMain, the entry of borvelkx: the order of start-up, then the unit
 * driver (or the retry supervisor, or a test unit).
 */
#include "Drivers/back_end_main.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/back_main.h"
#include "BackMain/commandline.h"
#include "BackMain/driver_state.h"
#include "BackMain/retry.h"
#include "BackMain/test_unit.h"
#include "Drivers/ipa_bracket.h"
#include "Drivers/unit_driver.h"
#include "IP_FRAME/frame_entry.h"
#include "KXLilGen/lil_gen.h"
#include "MEM/mem_mgr.h"
#include "ModLoop/modloop_analysis.h"
#include "Option/kx_option.h"
#include "VectorExpand/vexp_reset.h"
#include "cmn/cominf.h"
#include "platform/clock.h"

#include <cstring>

int BackEndMain(int argc, char** argv, char**) {
    BackMain_SaveArgv(argc, argv);
    /* the runtime routines' callee symbols are made in a unit's dictionary:
     * a unit switch makes them anew */
    FW_SetUnitSwitchHook(lilResetRuntimeCallees);
    /* the vector expansion's records are a unit's: a unit load clears them */
    FW_SetUnitLoadHook(VectorExpand_ResetUnit);
    /* the array data flow asks the modulo analysis above it through hooks;
     * the call also brings the analysis into the program */
    ModLoop_InstallHooks();
    CmdLine_ResetStartupOptions();

    InstallSignalHandlers(Plat_CpuClockMs());
    BackMain_ClearDriverState();

    BackMain_CreateRunSections();

    /* the .cmn file, when the last argument names one, is read and not parsed */
    const char* cmn_file = nullptr;
    if (argc > 1) {
        const char* last = argv[argc - 1];
        size_t n = std::strlen(last);
        if (n > 3 && std::strcmp(last + n - 4, ".cmn") == 0) {
            KX_ReadCominf(last);
            /* the handler's records are ready from the moment there is a
             * message file to append them to */
            BackMain_PrepareHandlerRecords();
            cmn_file = last;
            --argc;
        }
    }

    SetupCommandConfigFile();
    ParseCommandLine(argc, argv);
    if (opt_back_ipo_available) BackMain_InitIPA();

    BackMain_SetUnitIsOptimized(opt_back_is_optimize);
    Retry_ReadEnvironment();
    TestUnit_ChildExitSwitch();

    if (is_child_process == 0 && !opt_back_no_retry) {
        int code = RetrySupervisor(0);
        if (code != -1) return code;
    }

    if (TestUnit_FunctionCount() > 0)
        TestUnit_Run(Finalize_Compilation);
    else
        backMain();
    DeleteMemSection(KX_OptionMemSection);
    if (cmn_file) KX_WriteCominf(cmn_file);
    return BACK_EXIT_SUCCESS;
}
