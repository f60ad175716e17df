/*
 * Copies of argument trees for the call graph.
 */
#include "IP_DFLOW/ipd_il_mgr.h"

#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "MEM/mem_mgr.h"

namespace {

bool is_reference(int32_t kind) { return kind == IL_OPT_ID || kind == IL_OPT_TEMP; }

ILNode* copy_const_node(const ILNode* n)
{
    ILNode* c = IL_CopyNodeToStatic(n);
    if (const auto* k = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)) IL_SetWordPtr(c, IL_WORD_SYMBOL, IPD_Copy_Const(k));
    return c;
}

ILNode* copy_to_ip(const ILNode* n)
{
    if (!n) return nullptr;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_CONST) return copy_const_node(n);
    if (is_reference(kind)) {
        const RefPoint* r = RP(n);
        if (!r || RP_Type(r) == DUMMY_REF) return nullptr;
        auto* ip = r->Object ? static_cast<IP_Object*>(r->Object->IP_Object) : nullptr;
        return ip ? IPD_New_IP_Ref_Node(n, ip) : nullptr;
    }
    ILNode* c = IL_CopyNodeToStatic(n);
    /* an operand whose copy is none leaves its place empty, such an element is left out */
    IL_CopyChildren(n, c, [](const ILNode* child, int) { return copy_to_ip(child); });
    return c;
}

ILNode* copy_from_ip(const ILNode* n)
{
    if (!n) return nullptr;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_CONST) return copy_const_node(n);
    if (is_reference(kind)) return IPD_New_IP_Ref_Node(n, IPD_IP_Object_Of_Node(n));
    ILNode* c = IL_CopyNodeToStatic(n);
    IL_CopyChildren(n, c, [](const ILNode* child, int) { return copy_from_ip(child); });
    return c;
}

} // namespace

Csym* IPD_Copy_Const(const Csym* constant)
{
    if (!constant) return nullptr;
    auto* c = static_cast<IPD_Const*>(AllocSectionMemZero(IPD_MemCG, sizeof(IPD_Const)));
    std::memcpy(c, constant, sizeof(IPD_Const));
    return &c->head;
}

ILNode* IPD_New_IP_Ref_Node(const ILNode* node, IP_Object* object)
{
    /* a node of the kind, outside the data flow: the variable is its payload */
    ILNode* c = IL_NewStaticNode(IL_Kind(node));
    const TypePair type = IL_GetNodeType(node);
    IL_SetNodeType(c, type.Attribute, type.TypeCode);
    IL_SetWordPtr(c, IL_WORD_SYMBOL, object);
    return c;
}

IP_Object* IPD_IP_Object_Of_Node(const ILNode* node) { return IL_WordPtr<IP_Object>(node, IL_WORD_SYMBOL); }

ILNode* IPD_Copy_Tree_To_IP(const ILNode* tree) { return copy_to_ip(tree); }

ILNode* IPD_Copy_Tree_From_IP(const ILNode* tree) { return copy_from_ip(tree); }
