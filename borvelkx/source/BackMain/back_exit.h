/*
 * The back end's one way out for fatal conditions: a numbered message through
 * the shared reporter, then the documented exit status.  Also the Shift-JIS
 * writer of the back end's Japanese developer texts.
 */
#ifndef BORVELKX_BACKMAIN_BACK_EXIT_H
#define BORVELKX_BACKMAIN_BACK_EXIT_H

#include <cstdint>
#include <cstdio>

/* Exit statuses of borvelkx. */
enum {
    BACK_EXIT_SUCCESS = 0,
    BACK_EXIT_CANNOT_GO_ON = 7,
    BACK_EXIT_RETRY_GAVE_UP = 8,
    BACK_EXIT_FATAL = 9,
    BACK_EXIT_INTERNAL = 11,
    BACK_EXIT_INTERRUPT = 13
};

/* Issues a numbered message (insertion text or null) into the message file. */
void Back_IssueMessage(int number, const char* text);
/* Issues a fatal message (3000s) and ends the process with status 9. */
[[noreturn]] void Back_FatalMessage(int number, const char* text);
/* The same, at a source position (the file's name, null for the unit's
 * source, and its line). */
[[noreturn]] void Back_FatalMessageAt(const char* source, int32_t line, int number, const char* text);

/* printf-style output of a UTF-8 format as Shift-JIS (code page 932). */
int Back_PrintSjis(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

#endif
