/*
 * Record writers of the optimization-message file.  Every writer opens the file
 * for appending, writes one line and closes it, so the records written before a
 * crash stay in the file.
 */
#include "BackMain/logical_message.h"

#include <cstdio>

const char* LogicalMsg_FileName = nullptr;

void LogicalMsg_WriteError(int level, const char* function, int number, int flag, const char* text) {
    if (!LogicalMsg_FileName) return;
    FILE* file = std::fopen(LogicalMsg_FileName, "a");
    if (!file) return;
    if (number)
        std::fprintf(file, "%d %s %d %d", level, function ? function : "-", number, flag);
    else
        std::fprintf(file, "%d %s - %d", level, function ? function : "-", flag);
    if (text) std::fprintf(file, " \"%s\"", text);
    std::fputc('\n', file);
    std::fclose(file);
}
