#include "VectorExpand/vexp_pointer.h"

#include "BackMain/logical_error.h"

void VectorExpand_ExpandPtrAssign(ILNode*)
{
    LOGICAL_ERROR(1, "assignments of array pointers are not available");
}

void VectorExpand_ExpandPtrRef(ILNode*)
{
    LOGICAL_ERROR(1, "references through array pointers are not available");
}
