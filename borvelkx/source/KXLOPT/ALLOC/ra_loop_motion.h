/*
 * Load and store motion out of loops: the dummy references that move a
 * variable's memory traffic from inside a loop to its preheader and exits,
 * and the loop queries that say when the memory copy may move.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_LOOP_MOTION_H
#define BORVELKX_KXLOPT_ALLOC_RA_LOOP_MOTION_H

#include <cstdint>
#include <vector>

#include "KXLOPT/ALLOC/ra_records.h"

struct Loop;

/* Whether the loop (its sub-loops included, with siblings also the loops
 * after it) may change the variable's memory copy or read it behind the
 * register's back. */
bool LoopDefinesVar(const Loop* loop, int32_t var_no, bool siblings);
bool LoopCallDependsOnVar(const Loop* loop, int32_t var_no, bool siblings);
bool LoopHasAliasDef(const Loop* loop, int32_t var_no, bool siblings);
bool LoopKillsVar(const Loop* loop, int32_t var_no);

/* A reference without node at a program point of the block. */
RA_Reference* RA_InsertDummyReference(int32_t block_no, int32_t ppoint_no, int32_t var_no, uint32_t kind,
                                      uint32_t attr);
/* Each gives the reference it inserts (the dummy definition of a store point). */
RA_Reference* InsertLoadPoint(int32_t block_no, int32_t var_no);
RA_Reference* InsertStorePoint(int32_t block_no, int32_t var_no);

/* Load motion of one variable of the chunk, between its def/use sets and its
 * local liveness; RA_TakesPartInLoadMotion says which variables take part. */
bool RA_TakesPartInLoadMotion(int32_t var_no);
void HoistLoads(int32_t var_no);

/* Store motion over the loop tree for the chunk's variables, after their
 * reference marks: the variables that received store points, whose data
 * flow the caller recomputes. */
std::vector<int32_t> RA_MoveStoresOutOfLoops(int32_t first, int32_t last);

#endif
