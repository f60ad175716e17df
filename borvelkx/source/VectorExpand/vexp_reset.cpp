#include "VectorExpand/vexp_reset.h"

#include "VectorExpand/vexp_entry.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_work_array.h"

void VectorExpand_Reset(void)
{
    /* the reuse list and the line cache live in the phase's own section */
    if (!VectorExpandPhaseWork) {
        VectorExpand_ClearReuseList();
        VectorExpandLineCache = nullptr;
    }
    VectorExpandInserted = false;
    VectorExpandRefused = false;
    VectorExpandWalkAnchor = nullptr;
}

/* The library routines are found by name in a fixed table: nothing of a
 * unit is kept. */
void VectorExpand_ResetLibCall(void) {}

/* Array constructors and named arrays are expanded where they stand: no
 * record of them outlives the function. */
void VectorExpand_ResetArrayConst(void) {}
void VectorExpand_ResetArrayId(void) {}
