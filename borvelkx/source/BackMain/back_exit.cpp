/*
 * Numbered messages and fatal exits of the back end, and the Shift-JIS output of
 * its Japanese texts (kept in UTF-8 in the source, converted when written).
 */
#include "BackMain/back_exit.h"

#include "BackMain/back_cominf.h"
#include "BackMain/retry.h"

#include "cmn/message.h"
#include "platform/mbcs.h"

#include <cstdarg>
#include <cstdlib>
#include <string>

void Back_IssueMessage(int number, const char* text) { KX_IssueMessage(number, text); }

void Back_FatalMessage(int number, const char* text) { Back_FatalMessageAt(nullptr, 0, number, text); }

void Back_FatalMessageAt(const char* source, int32_t line, int number, const char* text) {
    Msg_Output(source, line, number, text);
    /* memory that the optimizer used up may suffice without it; every other
     * fatal condition lies outside the compilation */
    if (number == 3021) Retry_MarkRetryableIfOptimizing();
    std::fflush(stdout);
    std::exit(BACK_EXIT_FATAL);
}

int Back_PrintSjis(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char stack[1024];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(stack, sizeof stack, format, copy);
    va_end(copy);
    std::string text;
    if (n >= 0 && static_cast<size_t>(n) < sizeof stack) {
        text.assign(stack, static_cast<size_t>(n));
    } else if (n >= 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return Plat_WriteShiftJis(stream, text);
}
