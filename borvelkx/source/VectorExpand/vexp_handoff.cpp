/* The expansions that are not available yet stop the compilation. */
#include "VectorExpand/vexp_handoff.h"

#include "BackMain/logical_error.h"

void VectorExpand_GetOutArgList(ILNode*, ILNode*)
{
    LOGICAL_ERROR(1, "argument lists of functions that use array expressions are not available");
}

void VectorExpand_GetOutArg(ILNode*, ILNode*)
{
    LOGICAL_ERROR(1, "argument lists of functions that use array expressions are not available");
}

void VectorExpand_ExpandConstructorAssign(ILNode*)
{
    LOGICAL_ERROR(1, "assignments of array constructors are not available");
}

void VectorExpand_ExpandLibCall(ILNode*)
{
    LOGICAL_ERROR(1, "inline expansions of array intrinsics are not available");
}
