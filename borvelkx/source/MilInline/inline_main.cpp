/*
 * The unit driver's step that turns unit files into MIL: the unit named by -f
 * is lowered.  Inlining across units (option exec of group inline) is not
 * built yet; with it on, the unit is compiled as it stands, without inlining.
 */
#include "BackMain/phase_entries.h"
#include "MilGen/mil_gen.h"

void InlineMain(void) { MilGenMain(); }
