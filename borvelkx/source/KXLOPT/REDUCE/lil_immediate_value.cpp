/*
 * The value word of an IMMEDIATE leaf.  Asking it of another kind of node is
 * a contradiction of the caller's IL, so it ends the run.
 */
#include "KXLOPT/REDUCE/lil_immediate_value.h"

#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_lil_fields.h"

int64_t getImmediateValue(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_IMMEDIATE)
        LOGICAL_ERROR(1, "IMMEDIATEノードでない");
    return Lil_ImmediateValue(node);
}
