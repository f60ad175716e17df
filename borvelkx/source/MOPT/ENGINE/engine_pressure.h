/*
 * Register pressure of a common subexpression: whether keeping a cheap
 * value in a temporary between its occurrences would crowd out the
 * variables the statements between them read.
 */
#ifndef BORVELKX_MOPT_ENGINE_PRESSURE_H
#define BORVELKX_MOPT_ENGINE_PRESSURE_H

#include <cstdint>

struct BBmanager;

/* The variables a stretch of statements may read before the registers the
 * allocator hands out for values (R1-R14, less the ones a call or an index
 * needs) run short. */
constexpr int32_t kCrowdedVariables = 12;

/* A subexpression of one cheap integer operation whose occurrences all lie
 * in one block, with no computation to insert, where the statements from
 * its first occurrence to its last read at least kCrowdedVariables
 * variables. */
bool crowdedSubexpression(const BBmanager* record);

#endif
