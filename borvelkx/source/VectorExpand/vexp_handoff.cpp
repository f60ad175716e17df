/* The expansions that are not available yet stop the compilation. */
#include "VectorExpand/vexp_handoff.h"

#include "BackMain/logical_error.h"

void VectorExpand_ExpandLibCall(ILNode*)
{
    LOGICAL_ERROR(1, "inline expansions of array intrinsics are not available");
}
