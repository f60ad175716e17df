/*
 * Optimization messages: the record writers of the optimization-message file
 * (-e), its sort at the end of a unit, and the logical-message writer.
 */
#ifndef BORVELKX_BACKMAIN_LOGICAL_MESSAGE_H
#define BORVELKX_BACKMAIN_LOGICAL_MESSAGE_H

#include <cstdint>

/* The optimization-message file named by -e, or null. */
extern const char* LogicalMsg_FileName;

void LogicalMsg_WriteError(int level, const char* function, int number, int flag, const char* text);

#endif
