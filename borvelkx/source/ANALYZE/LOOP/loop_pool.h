/*
 * The pool of the loop optimizer's and the software pipeliner's small
 * records: zeroed elements of one section, "&pfiSection", made on the first
 * request and kept for the rest of the run, each returned on its own.
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_POOL_H
#define BORVELKX_ANALYZE_LOOP_LOOP_POOL_H

#include <cstdint>

struct BBlockNoList;
struct RemainderBBlockInfoList;

/* A zeroed element of size bytes (the kind name says what it is for). */
void* Pfi_Alloc(int32_t size, const char* kind);
/* Returns an element of the pool, or any other freeable element. */
void Pfi_Free(void* record);

BBlockNoList* Pfi_NewBBlockNoList(void);
void* Pfi_NewPrefetchTable(void);
void* Pfi_NewPrefetchDataStreamList(void);
void* Pfi_NewPrefetchObjectList(void);
RemainderBBlockInfoList* Pfi_NewRemainderBBlockInfoList(void);

/* The pool's section, null until the first request (for the tests). */
struct MemSection;
MemSection* Pfi_Section(void);

#endif
