/*
 * The outgoing-argument allocator of storage allocation: the parameter
 * expansion restarts it for every argument list and asks it for the offset of
 * each stacked argument and for the bytes used.
 */
#ifndef BORVELKX_STORAGE_STORAGE_ARGS_H
#define BORVELKX_STORAGE_STORAGE_ARGS_H

#include <cstdint>

struct TypePair;

void Location_BeginArgArea(int32_t start);
int32_t Location_AllocArg(TypePair type, int32_t size, int32_t alignment);
int32_t Location_ArgAreaSize(void);

/* The processor target of storage allocation (option storage,target). */
bool Storage_IsTargetPPC(void);
bool Storage_IsTargetPA(void);

#endif
