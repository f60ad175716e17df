/*
 * The stand-in unit of the retry developer switch (see test_unit.h).
 */
#include "BackMain/test_unit.h"

#include "BackMain/back_main.h"
#include "BackMain/commandline.h"
#include "BackMain/driver_state.h"
#include "BackMain/retry.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "platform/cleanup.h"

#include <cstdio>
#include <cstdlib>

static bool running = false;
static int32_t function_number = -1;
static char function_name[32];

int32_t TestUnit_FunctionCount(void) {
    const char* n = std::getenv("ORVEL_TEST_FUNCTIONS");
    return n ? static_cast<int32_t>(std::strtol(n, nullptr, 10)) : 0;
}

int32_t Back_CurrentFunctionNumber(void) { return running ? function_number : BackMain_CurrentFunctionNumber(); }

const char* Back_CurrentFunctionName(void) {
    if (!running) return BackMain_CurrentFunctionName();
    return function_number > 0 ? function_name : nullptr;
}

void TestUnit_ChildExitSwitch(void) {
    const char* code = std::getenv("ORVEL_TEST_CHILD_EXIT");
    /* it stands for a child whose optimizer failed */
    if (code && is_child_process) Retry_MarkRetryable();
    if (code && is_child_process) std::exit(static_cast<int>(std::strtol(code, nullptr, 10)));
}

void TestUnit_Run(void (*finalize)(void)) {
    running = true;
    int32_t count = TestUnit_FunctionCount();
    CmdLine_ResetInnerOptions();
    CmdLine_SetRetryOptions(CmdLine_CommandLineBuffer(), 0);
    for (int32_t f = 1; f <= count; ++f) {
        /* an interrupt's handler writes files and takes memory, so it is taken
         * between two functions, never inside the library calls of one */
        const bool hold = !Plat_EndingSignalsHeld();
        if (hold) Plat_HoldEndingSignals();
        SaveMessageFile();
        function_number = f;
        std::snprintf(function_name, sizeof function_name, "func%d", static_cast<int>(f));
        CmdLine_ResetInnerOptions();
        CmdLine_SetRetryOptions(CmdLine_CommandLineBuffer(), 0);
        Retry_TestFaultPoint();
        Retry_ReportUnoptimized(function_name, f);
        std::printf("%s is_optimize=%d opt_level=%d child=%d\n", function_name, static_cast<int>(opt_back_is_optimize),
                    static_cast<int>(opt_Opt_opt_level), static_cast<int>(is_child_process));
        if (hold) Plat_ReleaseEndingSignals();
        function_number = -1;
    }
    FlushMemSection(retryMemSection);
    DeleteMemSection(retryMemSection);
    finalize();
    running = false;
}
