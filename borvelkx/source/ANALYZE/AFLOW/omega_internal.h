/*
 * What the Omega test's own files share: the give-up of a running call, the
 * key table's counters and index, and checked integer helpers.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_OMEGA_INTERNAL_H
#define BORVELKX_ANALYZE_AFLOW_OMEGA_INTERNAL_H

#include <cstdint>

#include "ANALYZE/AFLOW/omega.h"

/* Thrown from any depth to the running entry point, which answers that a
 * solution exists and raises the approximate-answer flag. */
struct Omega_Give_Up_Signal {};
[[noreturn]] inline void Omega_Give_Up(void) { throw Omega_Give_Up_Signal {}; }

extern uint32_t Omega_Key_Next;
extern int32_t Omega_Key_Generation;
/* One constraint per signed key of the running solve, at key + 521. */
extern Omega_Constraint* Omega_Key_Index[2 * OMEGA_KEY_TABLE_SIZE + 1];
void Omega_Reset_Keys(void);

int64_t Omega_Gcd(int64_t a, int64_t b);
int64_t Omega_Floor_Div(int64_t a, int64_t b);
/* The value as a coefficient; one beyond 32 bits gives the running call up. */
int32_t Omega_Checked(int64_t v);

#endif
