/*
 * Services of the shared library that the drivers call.  These weak stand-ins are replaced by the real routines
 * wherever those are linked in.
 */
#include "cmn/patch.h"

__attribute__((weak)) void Patch_InitTables() {}
__attribute__((weak)) void Patch_LoadEntries() {}
__attribute__((weak)) void Patch_WriteFile() {}
__attribute__((weak)) void Patch_FreeTables() {}
