/*
 * Typed allocator of the software pipeliner and the prefetch pass.
 *
 * Small registered sizes come from chunk buffers with a free list per size
 * class; everything else is cut first-fit from memory blocks, each a
 * MemSection of its own, and a block whose last area is freed goes back at
 * once.  Every request names its record type; the name only feeds the
 * statistics that dump_modulo_memory_info prints.  Nothing survives
 * SwplMem_ReleaseAll except the registered size classes.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_MEM_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_MEM_H

#include <cstdint>
#include <cstdio>

void* SwplMem_Alloc(int32_t size, const char* type);
void SwplMem_Free(void* p, const char* type);
void SwplMem_ReleaseAll(void);
void SwplMem_RegisterChunkSize(int32_t size, int32_t count);
void SwplMem_Dump(void);
void SwplMem_Init(void);

/* The block path's need for n bytes: the area header included. */
int32_t SwplMem_Need(int32_t n);

/* Views for the pipeliner's reports and the tests. */
int32_t SwplMem_BlockCount(void);
/* Data size D of the i-th block from the newest, -1 when there is none. */
int32_t SwplMem_BlockDataSize(int32_t i);
/* Number of buffers taken for the chunk class of size (rounded to 16), -1 without one. */
int32_t SwplMem_ChunkBuffers(int32_t size);
/* The 32-bit header word in front of a pointer handed out. */
uint32_t SwplMem_HeaderWord(const void* p);

/* Stream of the software pipeliner's traces and dumps; stdout when null. */
extern FILE* Swpl_DumpFile;
FILE* Swpl_Dump(void);

#endif
