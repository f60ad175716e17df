/*
 * Stand-in for software pipelining until it is built: the modulo expansion
 * changes no loop.
 */
#include "KXLOPT/MAIN/lopt_passes.h"

void ModuloExpansionSWPL(void) {}
