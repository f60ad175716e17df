/*
 * Whether a LIL leaf names an array: the node checks and the location
 * comparisons treat a reference to an array element as one that may touch
 * any element, so they use the array dependences or assume an overlap.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/get_something.h"

int32_t isArrayLeaf(const ILNode* x)
{
    const DictSymbol* s = nullptr;
    switch (IL_Kind(x)) {
    case IL_BASE_ADDRESS:
    case IL_LIL_ID: s = IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL); break;
    case IL_LIL_OPT_ID: s = RP(x) ? reinterpret_cast<const DictSymbol*>(RP(x)->LilSymbol) : nullptr; break;
    case IL_LIL_CONST:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_TEMP:
    case IL_REG:
    case IL_OPT_REG:
    case IL_IMMEDIATE: return 1;
    default: LogicalError(__FILE__, __LINE__, 1, "リーフノードがおかしい", nullptr);
    }
    if (!s)
        return 0;
    return (s->TypeInfo & TI_IS_ARRAY) ? -1 : 0;
}
