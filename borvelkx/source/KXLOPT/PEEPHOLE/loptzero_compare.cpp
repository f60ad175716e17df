/*
 * Zero-extension removal in front of compares.  A compare of two unsigned
 * narrow values, each a narrow load followed by a zero extension, gives the
 * same answer on the sign-extended loads when it is made unsigned: the
 * extensions become copies and the compare gets its Logical flag.
 */
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptcom.h"

namespace {

/* The use's nearest earlier definition in its block, or null for a leaf that
 * is no optimisable use. */
ILNode* define_in_block(ILNode* use)
{
    if (!use || !IL_IsLilRefLeaf(use) || !isRefPoint(use) || RP_Kind(RP(use)) != REF_USE)
        return nullptr;
    return getUniqDefineRefPointInBB(use);
}

} // namespace

ILNode* zx_skipCopyChain(ILNode* use)
{
    ILNode* u = use;
    for (ILNode* d = define_in_block(u); d && RP_Type(RP(d)) == TRUE_REF; d = define_in_block(u)) {
        ILNode* a = IL_ParentThroughLinks(d);
        if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != d)
            break;
        ILNode* copy = IL_Op(a, 2);
        if (!copy || IL_Kind(copy) != IL_INT_COPY)
            break;
        ILNode* z = IL_Op(copy, 1);
        if (!z || !isRefPoint(z) || getUniqUseRefPoint(d) != u)
            break;
        u = z;
    }
    return u;
}
