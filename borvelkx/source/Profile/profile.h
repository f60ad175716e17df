/*
 * Profile feedback of the back end: the unit's profile set-up and the look-ups
 * of block counts and edge probabilities in the current function's profile
 * table (Profile_HashTable, none when the function has no profile data).
 */
#ifndef BORVELKX_PROFILE_PROFILE_H
#define BORVELKX_PROFILE_PROFILE_H

#include <cstdint>

struct HashTable;

/* The count of a block: 0.001 when the profile says 0, -1.0 when absent. */
float Profile_Get_BBlock_Count(int32_t block_number, HashTable* table);
/* The probability of the edge between two blocks: 0.001 when 0, -1.0 when absent. */
float Profile_Get_Edge_Probability(int32_t from_number, int32_t to_number, HashTable* table);

#endif
