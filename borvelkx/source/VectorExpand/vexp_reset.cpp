#include "VectorExpand/vexp_reset.h"

#include "VectorExpand/vexp_entry.h"
#include "VectorExpand/vexp_routines.h"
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
    VectorExpand_ResetLibCall();
}

/* The unit switch calls these two after VectorExpand_Reset: they clear the
 * routine symbols of the constructor, shape and allocation modules. */
void VectorExpand_ResetArrayConst(void) { VectorExpand_ResetConstructorState(); }
void VectorExpand_ResetArrayId(void)
{
    VectorExpand_ResetAllocState();
    VectorExpand_ResetShapeState();
}

void VectorExpand_ResetUnit(void)
{
    VectorExpand_Reset();
    VectorExpand_ResetLibCall();
    VectorExpand_ResetArrayConst();
    VectorExpand_ResetArrayId();
}
