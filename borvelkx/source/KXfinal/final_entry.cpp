/*
 * Stand-in entry points of the final output until it is built: the section
 * tables and the unloadable area hold nothing, and the address map needs no
 * preparation.
 */
#include "BackMain/phase_services.h"

void Final_ResetUnit(void) {}
void Final_PrepareAddressMap(void) {}
void orv_register_unloadable(const char*, uint32_t, const char*, const char*, int32_t) {}
void Final_Main(void) {}
