/*
 * The STF file of a unit: the loop records (and later the results) of the
 * parallelizer, appended to "<source>.stf" for an outside interactive tool.
 * The file must exist before the compilation: it is opened for update and
 * every run appends a header and its records at the end.
 *
 * Every word of the file is 32 bits, little-endian; a record is its kind,
 * the byte length of what follows, then that payload.
 */
#ifndef BORVELKX_PARALLELIZE_STF_H
#define BORVELKX_PARALLELIZE_STF_H

#include <cstdint>
#include <cstdio>

struct Loop;

enum : int32_t {
    STF_KIND_HEADER = 4, /* number of loop records */
    STF_KIND_LOOP = 8,   /* identifier word, line, end line, nest depth, DO label */
};

/* At the entry of the parallelizer for every MIL scope of a function that is
 * not a generated parallel function, also with par,exec off: under
 * par,put_stf opens the unit's file on the unit's first scope and writes
 * the loop records of the scope. */
void Par_StfBegin(void);

/* The low-level optimizer's hook, once per LIL scope: returns at once unless
 * par,put_stf is set. */
void Par_StfVectorResults(void);

/* At the end of the unit's functions: rewrites the header with the number
 * of loop records and closes the file; the counters restart with the next
 * unit. */
void Par_StfEndUnit(void);

/* The file name for a source name: "<name>.stf" with any directory part
 * (up to the last "/" or "\") removed. */
void Par_StfFileName(const char* source, char* out, size_t size);

/* One little-endian word at the stream's position. */
void Par_StfPutWord(FILE* f, int32_t value);

/* 1 for an innermost loop, else 1 + the deepest inner loop's depth. */
int32_t Par_StfNestDepth(const Loop* loop);

/* The number of loop records written to the current unit's file. */
int32_t Par_StfRecordCount(void);

#endif
