#include "VectorExpand/vexp_dim_switch.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/node_mgr.h"
#include "SubscriptExpand/subscript_expand.h"

namespace {

/* Where the block of the statement starts: split before it when it does not. */
BBlock* BlockStartingAt(ILNode* stmt)
{
    BBlock* b = IL_GetBBlockOfNode(stmt);
    if (BBlock_GetEndStmt(b, 1) == stmt)
        return b;
    return BBlock_Split(b, stmt);
}

ILNode* Label(BBlock* b)
{
    ILNode* label = IL_NewNode(IL_LABEL_DEF);
    IL_SetWord32(label, IL_WORD_LABEL_NO, current_function ? current_function->LabelCounter++ : 0);
    BBlock_AddLabel(label, b, 0);
    return label;
}

ILNode* CaseLabel(int32_t value, int32_t label)
{
    ILNode* c = IL_NewNode(IL_CASE_LABEL);
    IL_SetWord32(c, IL_WORD_LABEL_NO, label);
    ILNode* k = IL_NewNode(IL_CONST);
    const TypePair t = PE_TypeOfCode(ATTR_SIGNED_INT_4);
    IL_SetNodeType(k, t.Attribute, t.TypeCode);
    IL_SetWordPtr(k, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)value, value < 0 ? ~0u : 0));
    IL_SetOperand(c, 1, k);
    return c;
}

/* The fall-through from `from` into `to` becomes a jump to `exit`. */
void Divert(BBlock* from, BBlock* to, BBlock* exit)
{
    BBlock_DeleteEdge(from, to);
    BBlock_Connect(from, exit, EDGE_UNCOND);
}

} // namespace

void VectorExpand_BuildDimSwitch(ILNode* sw, ILNode* const* cases, int32_t n, ILNode* dflt, ILNode* join,
                                 BBlock* default_exit)
{
    ILNode* list = IL_Op(sw, 2);
    if (!list || IL_Kind(list) != IL_CASE_LIST)
        LOGICAL_ERROR(1, "DIMのSWITCHにCASE_LISTがない");
    BBlock* switch_block = IL_GetBBlockOfNode(sw);
    BBlock* join_block = BlockStartingAt(join);
    BBlock* previous = switch_block;
    for (int32_t k = 0; k < n; ++k) {
        BBlock* b = BlockStartingAt(cases[k]);
        if (previous == switch_block)
            BBlock_DeleteEdge(switch_block, b);
        else
            Divert(previous, b, join_block);
        ILNode* label = Label(b);
        IL_ListAppend(list, CaseLabel(n - k, IL_Word32(label, IL_WORD_LABEL_NO)));
        BBlock_Connect(switch_block, b, EDGE_SWITCH);
        previous = b;
    }
    BBlock* d = BlockStartingAt(dflt);
    if (previous == switch_block)
        BBlock_DeleteEdge(switch_block, d);
    else
        Divert(previous, d, join_block);
    ILNode* label = Label(d);
    BBlock_Connect(switch_block, d, EDGE_SWITCH);
    if (default_exit && default_exit != join_block)
        Divert(d, join_block, default_exit);
    IL_SetWord32(list, 2, n);
    IL_SetWord32(list, IL_WORD_CASE_DEFAULT, IL_Word32(label, IL_WORD_LABEL_NO));
    IL_SetWord32(list, 5, n);
    IL_SetWord32(list, 6, 0);
    IL_SetWord32(list, 7, 1);
    IL_SetWord32(list, 8, 0);
}

ILNode* VectorExpand_DimOutOfRange(const ILNode* dim)
{
    ILNode* value = IL_CopyTree(dim);
    return SubscriptExpand_ReportCall("DIM", &value, 1);
}
