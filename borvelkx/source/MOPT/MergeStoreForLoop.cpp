/*
 * Merging of stores to consecutive areas in one loop.
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void MergeStoreForLoop(Loop*) {}
