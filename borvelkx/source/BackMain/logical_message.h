/*
 * Optimization messages: the record writers of the optimization-message file
 * (named by -e), its sort into reading order at the end of a unit, and the
 * logical-message writer (one tagged line per applied optimization).
 */
#ifndef BORVELKX_BACKMAIN_LOGICAL_MESSAGE_H
#define BORVELKX_BACKMAIN_LOGICAL_MESSAGE_H

#include <cstdint>

/* The optimization-message file named by -e, or null. */
extern const char* LogicalMsg_FileName;

/* What the writers read of a loop of the loop tree; the control-flow analysis
 * fills it from its loop record. */
struct LoopMessageInfo {
    int32_t serial;                 /* run-wide loop serial */
    int32_t do_label;               /* numeric label of the loop statement, 0 when none */
    int32_t statement_num;          /* StatementNum */
    int32_t statement_line;         /* source line of StatementNum */
    int32_t is_innermost;           /* IsInnerMostLoop */
    int32_t is_copied;              /* IsCopied */
    const LoopMessageInfo* first_child; /* FirstChildLoop */
};

/* Internal-error record. */
void LogicalMsg_WriteError(int level, const char* function, int number, int flag, const char* text);
/* P record. */
void LogicalMsg_WritePhase(int number, int32_t value, const char* text);
/* H record; args holds count words, numbers or text references by number. */
void LogicalMsg_WriteHigh(int number, const LoopMessageInfo* loop, int count, const intptr_t* args);
/* H17 record, written only when the owning function's first flag word has bit
 * 4 set and the value 1 in bits 5 and 6. */
void LogicalMsg_WriteH17(const LoopMessageInfo* loop, uint32_t function_first_flags);
/* L record of the loop optimizer; loop and text may be null. */
void LogicalMsg_WriteLow(int number, int32_t line, const LoopMessageInfo* loop, const char* text);
/* L record of the low-level optimizer. */
void LogicalMsg_WriteLowInt(int number, const LoopMessageInfo* loop);

/* Reorders the message file at the end of a unit. */
void SortMessageFile(const char* file_name);
/* The same for the file named by -e (what the unit drivers call). */
void SortMessageFile(void);

/* One logical message; every argument but text may be null. */
void LogicalMsg_FormatLine(const char* text, const char* compiler, const char* version, const char* item,
                           const char* id, const char* phase, int level);

#endif
