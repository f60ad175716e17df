/* Calls built as LIL generation builds them, for the tests of the register
 * effects of calls and of the rewrites that look through calls. */
#pragma once
#include <vector>

#include "IL_Tree/node_mgr.h"

/* A machine call whose ARG_REG list holds the given argument values, in order. */
inline ILNode* machineCallOf(const std::vector<ILNode*>& values)
{
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    for (ILNode* value : values) {
        ILNode* arg = IL_NewNode(IL_ARG_REG);
        IL_SetOp(arg, 1, value);
        IL_SetParent(value, arg);
        IL_ListAppend(list, arg);
    }
    ILNode* c = IL_NewNode(IL_MACHINE_CALL);
    IL_SetOp(c, 1, list);
    IL_SetParent(list, c);
    return c;
}
