/*
 * The set-up of the layered local allocation, before its control-flow walk:
 * the local allocator's memory, which LocalRegisterAlloc uses and deletes at
 * its end.  When the scope has no variable LocalRegisterAlloc does not run,
 * and the driver deletes the section itself.
 */
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_phases.h"

void initializeNewLocalAlloc(void)
{
    /* a section left by an allocation that ended early is not reused */
    deleteLocalAllocSection();
    createLocalAllocSection();
}
