/*
 * The STF file of a unit: the loop records (and later the results) of the
 * parallelizer, appended to "<source>.stf" for an outside interactive tool.
 * The file must exist before the compilation: it is opened for update and
 * every run appends a header and its records at the end.
 *
 * Every word of the file is 32 bits, little-endian; a record is its kind,
 * the byte length of what follows, then that payload.  A text is a length
 * word (counting its closing zero byte), the bytes and the zero byte.
 *
 * The loop identifier of the message and question records is the loop
 * record's identifier word without the sub-number (identifier x 65536);
 * loop copies (distribution, splitting) share it and differ by their
 * parallel sub-number.  A question's answer link is the file offset of the
 * question record to go to, or 0.
 */
#ifndef BORVELKX_PARALLELIZE_STF_H
#define BORVELKX_PARALLELIZE_STF_H

#include <cstdint>
#include <cstdio>

struct Loop;

enum : int32_t {
    STF_KIND_HEADER = 4, /* number of loop records */
    STF_KIND_LOOP = 8,   /* identifier word, line, end line, nest depth, DO label */
    /* loop identifier, parallel and vector sub-numbers, done flag, message
     * class (0 for pseudo-vectorization), text */
    STF_KIND_PAR_MESSAGE = 16,
    STF_KIND_PV_MESSAGE = 17,
    /* loop identifier, sub-numbers, answer A and B links, question text,
     * answer A and B directives (length 0: none; -1: the answer leads
     * nowhere); 32: the first question of a loop's parallelization entry,
     * 33: of its pseudo-vectorization entry, 34: every other question */
    STF_KIND_PAR_QUESTION = 32,
    STF_KIND_PV_QUESTION = 33,
    STF_KIND_QUESTION = 34,
};

/* At the entry of the parallelizer for every MIL scope of a function that is
 * not a generated parallel function, also with par,exec off: under
 * par,put_stf opens the unit's file on the unit's first scope and writes
 * the loop records of the scope. */
void Par_StfBegin(void);

/* After the parallelizer's test, regions and log of a scope: under
 * par,put_stf the messages of each loop and, for a loop left serial, the
 * questions whose answers suggest a directive. */
void Par_StfParallelResults(void);

/* The low-level optimizer's hook, once per LIL scope: returns at once unless
 * par,put_stf is set; else the pseudo-vectorization results of the scope's
 * innermost loops. */
void Par_StfVectorResults(void);

/* At the end of the unit's functions: rewrites the header with the number
 * of loop records and closes the file; the counters restart with the next
 * unit. */
void Par_StfEndUnit(void);

/* Opens the unit's existing file for update and keeps its end as the
 * header's place; a file that cannot be opened is told on the standard error
 * stream and the unit writes nothing. */
void Par_StfOpen(void);
/* The header record with the current number of loop records, at the file's
 * current position. */
void Par_StfWriteHeader(void);
void Par_StfClose(void);

/* The file name for a source name: "<name>.stf" with any directory part
 * (up to the last "/" or "\") removed. */
void Par_StfFileName(const char* source, char* out, size_t size);

/* One little-endian word at the stream's position. */
void Par_StfPutWord(FILE* f, int32_t value);

/* 1 for an innermost loop, else 1 + the deepest inner loop's depth. */
int32_t Par_StfNestDepth(const Loop* loop);

/* The number of loop records written to the current unit's file. */
int32_t Par_StfRecordCount(void);

/* The class a parallelization message's record carries (by its number). */
int32_t Par_StfMessageClass(int32_t number);

#endif
