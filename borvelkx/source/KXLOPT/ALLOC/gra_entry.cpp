/*
 * Stand-in entry points of global register allocation until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_entries.h"

void GRA_ResetUnit(void) {}

/* Until the allocator's tables of runtime routines exist every call has the
 * one default triple, which names no register. */
#include "KXLOPT/ALLOC/gra_reg_effect.h"

GraRegEffect* graGetCallRegEffect(const ILNode*)
{
    /* three sets of 102 registers: the width, then four words of bits */
    static BitSet read[5] = {102}, written[5] = {102}, third[5] = {102};
    static GraRegEffect effect{read, written, third};
    return &effect;
}

/* No register effects are kept until the allocator exists. */
void graGetRoutineRegEffect(FunctionRecord*, int32_t, int32_t) {}
