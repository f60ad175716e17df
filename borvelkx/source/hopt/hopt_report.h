/*
 * The loop optimizer's report of each transformation, its dump files
 * ("dump%d.hopt", 0 to 31, opened on first use) and its loop-tree dumps.
 */
#ifndef BORVELKX_HOPT_HOPT_REPORT_H
#define BORVELKX_HOPT_HOPT_REPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Option/stretch_setting.h"

struct ILNode;
struct Loop;

enum { HOPT_DUMP_FILE_COUNT = 32 };

/* The stream of dump file n, opened for writing on first use; null when n is
 * out of range or the file cannot be opened. */
FILE* Hopt_GetDumpFile(int n);
/* Closes every open dump file (end of the run, and the unit tests). */
void Hopt_CloseDumpFiles(void);
/* Where the reports go: the log (hopt,logdump, and while Hopt_ReportsToLog
 * is held) and standard output (hopt,logdump_to_stdout, and while
 * Hopt_ReportsToStdout is held). */
bool Hopt_LogDump(void);
bool Hopt_LogDumpToStdout(void);
extern StretchSetting Hopt_ReportsToLog, Hopt_ReportsToStdout;
/* One report line of a transformation done or declined on a loop and/or a
 * statement (either may be null). */
void Hopt_ReportTransformation(const char* name, bool performed, Loop* loop, ILNode* stmt);
/* The source lines of a perfect nest, outermost first, into a buffer of size
 * bytes; false when a level has no line or the text did not fit. */
bool Hopt_FormatNestLines(char* buffer, size_t size, const Loop* nest);
/* A numbered loop message of the diagnosis (under loop_diag) at the loop's
 * source line; a loop without a line gets none. */
void Hopt_LoopMessage(int number, Loop* loop, const char* text);
void Hopt_DumpLoop(FILE* stream, const Loop* loop);
void Hopt_DumpLoopStructure(FILE* stream);
void Hopt_DumpLoopTreeOutline(FILE* stream);

#endif
