/*
 * The bracket of the interprocedural phases around a run: BackEndMain opens
 * them after the command line is parsed, the unit driver (or the retry
 * switch's stand-in unit) closes them when the compilation ends.
 */
#include "Drivers/ipa_bracket.h"

#include "BackMain/back_main.h"
#include "BackMain/pass_runner.h"
#include "IPS_Parallelize/ips_entry.h"
#include "IP_AFLOW/ipa_entry.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_FRAME/frame_entry.h"
#include "Option/kx_option.h"

void BackMain_InitIPA(void) {
    FW_Initialize();
    IPD_Initiate();
    IPA_Init();
    IPS_Initialize();
}

void BackMain_TermIPA(void) {
    IPA_Terminate();
    IPS_Terminate();
    FW_TermCommonSection();
    IPA_FreeGlobalSection();
    IPD_Terminate();
    FW_Finalize();
}

void Finalize_Compilation(void) {
    if (opt_back_ipo_available) {
        Pass_Run(IPD_Runner, nullptr, "Finalize_Compilation()", BackMain_TermIPA);
    }
    BackMain_EndRun();
}
