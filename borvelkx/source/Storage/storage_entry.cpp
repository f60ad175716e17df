/*
 * Stand-in entry points of storage allocation until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_services.h"

void StorageStart(void) {}
void StorageEnd(void) {}
void Storage(void) {}
void StorageFuncEnd(void) {}
