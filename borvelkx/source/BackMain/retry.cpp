/*
 * The retry supervisor.  The process that the driver starts runs the program's
 * own file again as a child, with the same argument vector and three variables
 * in its environment that tell the child it is one, and reads its exit code: a
 * code from 1 to 126 names the function whose optimized compilation failed.
 * The supervisor then starts another child, which compiles the failed functions
 * without optimization, and after a repeated failure or when back,retry_limit
 * children have run it compiles the unit itself with optimization off for
 * every function.
 *
 * The failed functions travel to each later child in Orvel_FailedFunctions
 * (decimal numbers separated by commas), so that a child recompiles exactly
 * the functions that failed before; the list grows with back,retry_limit.
 */
#include "BackMain/retry.h"

#include "BackMain/back_main.h"
#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "BackMain/test_unit.h"
#include "BackMain/unit_driver.h"
#include "Option/kx_option.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int32_t is_retry = 0;
int32_t is_all_no_opt = 0;
int32_t is_child_process = 0;

static std::vector<int32_t> failed_function_list;

static void PutFlag(const char* name, int value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s=%d", name, value);
    Plat_PutEnv(text);
}

static void PutFailedFunctions() {
    std::string list;
    for (int32_t f : failed_function_list) {
        if (!list.empty()) list += ',';
        list += std::to_string(f);
    }
    Plat_SetEnv("Orvel_FailedFunctions", list.c_str());
}

int RetrySupervisor(int retry_count) {
    PutFlag("Orvel_IsRetry", is_retry);
    PutFlag("Orvel_IsAllNoOpt", is_all_no_opt);
    Plat_PutEnv("Orvel_IsChildProcess=1");
    PutFailedFunctions();
    std::fflush(stdout);
    std::fflush(stderr);
    std::string self = Plat_SelfPath();
    int r = Plat_Run(self.c_str(), BackMain_SavedArgv());
    is_retry = 1;
    CmdLine_FreezeOptions();
    if (r == PLAT_RUN_NOT_STARTED) LogicalError(__FILE__, __LINE__, 2, "メモリが確保できない", nullptr);
    if (r == 127) return 8;
    if (r == 128) {
        is_all_no_opt = 1;
        return -1;
    }
    if (r <= 0) return r;
    if (is_all_no_opt == 1) return 8;
    for (int32_t f : failed_function_list)
        if (f == r) {
            is_all_no_opt = 1;
            return -1;
        }
    failed_function_list.push_back(r);
    is_child_process = 0;
    if (retry_count >= opt_back_retry_limit - 1) {
        is_all_no_opt = 1;
        return -1;
    }
    return RetrySupervisor(retry_count + 1);
}

static int32_t DecimalPrefix(const char* text) {
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

void Retry_ReadEnvironment(void) {
    is_child_process = is_retry = is_all_no_opt = 0;
    failed_function_list.clear();
    if (const char* v = std::getenv("Orvel_IsRetry")) is_retry = DecimalPrefix(v);
    if (const char* v = std::getenv("Orvel_IsAllNoOpt")) is_all_no_opt = DecimalPrefix(v);
    if (const char* v = std::getenv("Orvel_IsChildProcess")) is_child_process = DecimalPrefix(v);
    if (const char* v = std::getenv("Orvel_FailedFunctions")) {
        for (const char* p = v; *p;) {
            char* end;
            long f = std::strtol(p, &end, 10);
            if (end == p) break;
            failed_function_list.push_back(static_cast<int32_t>(f));
            p = *end == ',' ? end + 1 : end;
        }
    }
}

int Retry_IsFailedFunction(int32_t function_number) {
    for (int32_t f : failed_function_list)
        if (f == function_number) return 1;
    return 0;
}

int32_t Retry_FailedFunctionCount(void) { return static_cast<int32_t>(failed_function_list.size()); }

void Retry_TestFaultPoint(void) {
    const char* fail = std::getenv("ORVEL_TEST_FAIL_FUNCTION");
    if (!fail) return;
    int32_t number = Back_CurrentFunctionNumber();
    if (number <= 0 || !opt_back_is_optimize) return;
    for (const char* p = fail; *p;) {
        char* end;
        long f = std::strtol(p, &end, 10);
        if (end == p) break;
        if (f == number) LogicalError(__FILE__, __LINE__, 1, "テスト用の内部エラー", nullptr);
        p = *end == ',' ? end + 1 : end;
    }
}
