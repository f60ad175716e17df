/*
 * The internal-error routine of the back end.  Every phase calls it when one of
 * its consistency checks fails: it reports the source position when asked to,
 * records the error in the optimization-message file and ends the process.  In
 * a retry child compiling an optimized function it ends the child with the
 * number of that function instead, which is how the supervisor learns which
 * function to recompile without optimization.
 */
#ifndef BORVELKX_BACKMAIN_LOGICAL_ERROR_H
#define BORVELKX_BACKMAIN_LOGICAL_ERROR_H

/* level 1 ordinary internal error, 2 exhausted limits, 3 overflowing storage
 * locations, 4 carries extra into the message-file record, 5 as 2 and 3. */
[[noreturn]] void LogicalError(const char* file, int line, int level, const char* text, const char* extra);

#define LOGICAL_ERROR(level, text) LogicalError(__FILE__, __LINE__, (level), (text), nullptr)

/* LogicalError with a printf-formatted description. */
[[noreturn]] void LogicalErrorf(const char* file, int line, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/* An internal stop that no retry changes: a stage the compilation needs is not
 * available.  Reported as a level-1 internal error, but never as the number of
 * a failed function, and the retry supervisor returns it as the result of the
 * run instead of compiling again. */
[[noreturn]] void LogicalErrorFinal(const char* file, int line, const char* text);

#endif
