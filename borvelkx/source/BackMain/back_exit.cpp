/*
 * Numbered messages and fatal exits of the back end, and the Shift-JIS output of
 * its Japanese texts (kept in UTF-8 in the source, converted when written).
 */
#include "BackMain/back_exit.h"

#include "BackMain/back_cominf.h"

#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

void Back_IssueMessage(int number, const char* text) { KX_IssueMessage(number, text); }

void Back_FatalMessage(int number, const char* text) {
    Back_IssueMessage(number, text);
    std::fflush(stdout);
    std::exit(BACK_EXIT_FATAL);
}

static std::string ToSjis(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char buffer[512];
    while (in_left > 0) {
        char* o = buffer;
        size_t o_left = sizeof buffer;
        size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            /* a byte that does not convert passes through unchanged */
            out.push_back(*in);
            ++in;
            --in_left;
        }
    }
    iconv_close(cd);
    return out;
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
    std::string sjis = ToSjis(text);
    return static_cast<int>(std::fwrite(sjis.data(), 1, sjis.size(), stream));
}
