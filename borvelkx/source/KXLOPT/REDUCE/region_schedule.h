/*
 * Region scheduling over extended blocks (RegionSchedulePrepass's work).
 */
#ifndef BORVELKX_KXLOPT_REDUCE_REGION_SCHEDULE_H
#define BORVELKX_KXLOPT_REDUCE_REGION_SCHEDULE_H

#include <cstdint>

/* Moves statements of the current scope's blocks up into their single
 * predecessors where the data flow allows; 0 before allocation, 1 after it.
 * Answers the number of statements moved. */
int32_t RegionScheduleScope(int32_t postpass);

#endif
