/*
 * LogicalError: the internal-error routine of the back end.  It prints the
 * source position when asked to, writes the internal-error record into the
 * optimization-message file, issues message 4098 and ends the process with
 * status 11; in a retry child that compiles an optimized function it ends with
 * the number of that function instead, so that the supervisor can recompile it
 * without optimization.  When the run ends as an internal error, the
 * description of the failed check is written to standard error in Shift-JIS.
 */
#include "BackMain/logical_error.h"

#include "BackMain/back_exit.h"
#include "BackMain/logical_message.h"
#include "BackMain/retry.h"
#include "BackMain/test_unit.h"
#include "Option/kx_option.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

/* The short name of a source path: the directory that holds the file. */
static std::string ShortFileName(const char* path) {
    const char* last = std::strrchr(path, '/');
    if (!last) return path;
    const char* start = last;
    while (start > path && start[-1] != '/') --start;
    return std::string(start, static_cast<size_t>(last - start));
}

/* Set by LogicalErrorFinal: the stop is the same however the unit is compiled. */
static bool final_stop = false;

void LogicalErrorFinal(const char* file, int line, const char* text) {
    final_stop = true;
    LogicalError(file, line, 1, text, nullptr);
}

void LogicalError(const char* file, int line, int level, const char* text, const char* extra) {
    bool print_position = opt_back_print_error || std::getenv("ORVEL_PRINT_ERROR") != nullptr;
    if (print_position) {
        std::fprintf(stderr, "\nInternal Error: \n");
        std::fprintf(stderr, "\nFILE: %s\nLINE: %d\n", file, line);
    }
    const char* function_name = Back_CurrentFunctionName();
    if (function_name && !*function_name) function_name = nullptr;
    switch (level) {
    case 1: {
        if (opt_back_print_error)
            std::fprintf(stderr, "\nInternal Error: <%s:%d>\n", ShortFileName(file).c_str(), line);
        int32_t number = Back_CurrentFunctionNumber();
        if (!final_stop && is_child_process == 1 && opt_back_retry_noopt && opt_back_is_optimize && number >= 1 &&
            number <= 126) {
            Retry_MarkRetryable();
            std::fflush(stdout);
            std::exit(number);
        }
        LogicalMsg_WriteError(level, function_name, 0, 0, nullptr);
        break;
    }
    case 2:
    case 3:
    case 5:
        LogicalMsg_WriteError(level, function_name, 0, 0, nullptr);
        break;
    case 4:
        LogicalMsg_WriteError(level, function_name, 0, 1, extra);
        break;
    default:
        LogicalError(__FILE__, __LINE__, 1, "エラーメッセージ処理例外です", nullptr);
    }
    /* the run ends as an internal error: say which check failed */
    if (text && *text) Back_PrintSjis(stderr, "borvelkx: %s\n", text);
    Back_IssueMessage(4098, nullptr);
    /* an error while optimizing may not happen without optimization */
    if (!final_stop) Retry_MarkRetryableIfOptimizing();
    std::fflush(stdout);
    std::exit(BACK_EXIT_INTERNAL);
}

void LogicalErrorf(const char* file, int line, int level, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogicalError(file, line, level, text, nullptr);
}
