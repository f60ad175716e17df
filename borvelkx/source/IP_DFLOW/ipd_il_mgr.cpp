/*
 * Copies of argument trees for the call graph.
 */
#include "IP_DFLOW/ipd_il_mgr.h"

#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/bit_set.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_common.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "MEM/mem_mgr.h"

namespace {

bool is_reference(int32_t kind) { return kind == IL_OPT_ID || kind == IL_OPT_TEMP; }

[[noreturn]] void il_fail_shape() { LogicalError("IP_DFLOW/ipd_clone", __LINE__, 1, "IL_Treeがおかしい", nullptr); }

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

/* The kept trees outlive the unit they were copied from: while one is made
 * the framework's call-graph context is the allocator's, its static nodes
 * made in the run-long call-graph section, and no freed link node of the
 * unit is taken again. */
struct CallGraphNodes {
    CallGraphNodes()
    {
        FW_Save_IL_Context(&FW_COMMON_PART.unit_il_context);
        FW_IL_Context& kept = FW_COMMON_PART.callgraph_il_context;
        kept.static_section = IPD_MemCG;
        /* the section may have been made anew since: start without free nodes */
        kept.link_free_list = nullptr;
        FW_Activate_IL_Context(&kept);
    }
    ~CallGraphNodes()
    {
        FW_Save_IL_Context(&FW_COMMON_PART.callgraph_il_context);
        FW_Activate_IL_Context(&FW_COMMON_PART.unit_il_context);
    }
    CallGraphNodes(const CallGraphNodes&) = delete;
    CallGraphNodes& operator=(const CallGraphNodes&) = delete;
};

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
    /* only the value bytes the constant has are read */
    IPD_Set_Const(c, constant);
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

ILNode* IPD_Copy_Tree_To_IP(const ILNode* tree)
{
    if (!IPD_MemCG) return copy_to_ip(tree);
    CallGraphNodes in_call_graph;
    return copy_to_ip(tree);
}

ILNode* IPD_Copy_Tree_From_IP(const ILNode* tree) { return copy_from_ip(tree); }

namespace {

ILNode* copy_kept(const ILNode* n)
{
    if (!n) return nullptr;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_CONST) return copy_const_node(n);
    if (is_reference(kind)) return IPD_New_IP_Ref_Node(n, IPD_IP_Object_Of_Node(n));
    if (!IL_HasWalkableShape(n)) il_fail_shape();
    ILNode* c = IL_CopyNodeToStatic(n);
    IL_CopyChildren(n, c, [](const ILNode* child, int) { return copy_kept(child); });
    return c;
}

} // namespace

ILNode* IPD_Copy_Expression(const ILNode* expression)
{
    if (!IPD_MemCG) return copy_kept(expression);
    CallGraphNodes in_call_graph;
    return copy_kept(expression);
}

/* ---- one bit set per basic block ---- */

namespace {

MemSection* block_info_section;
BitSet** block_info;
int32_t block_info_count;

[[noreturn]] void il_fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_il_mgr", line, 1, text, nullptr); }

BitSet* set_of(const BBlock* b)
{
    /* a block made after the sets were: it has none, and so no bit */
    if (!block_info || !b || b->Number < 0 || b->Number >= block_info_count) return nullptr;
    return block_info[b->Number];
}

} // namespace

void IPD_Init_BBlock_Info(int32_t n)
{
    if (!current_function) il_fail(__LINE__, "処理中手続きが不明");
    if (block_info) il_fail(__LINE__, "基本ブロック情報を使用中");
    if (!block_info_section) CreateMemSection(&block_info_section, "&mem_For_BBlock_Info");
    int32_t largest = 0;
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Number > largest) largest = b->Number;
    block_info_count = largest + 1;
    block_info = static_cast<BitSet**>(AllocSectionMemArrayZero(block_info_section, block_info_count, sizeof(BitSet*)));
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Number >= 0) block_info[b->Number] = BitSet_New(static_cast<uint32_t>(n + 1), block_info_section);
}

void IPD_Term_BBlock_Info(void)
{
    if (block_info_section) FlushMemSection(block_info_section);
    block_info = nullptr;
    block_info_count = 0;
}

void mark_Reachable_Blocks(void)
{
    BBlock* first = current_function ? current_function->FirstBBlock : nullptr;
    /* the list starts with the function's START block, whose one successor
     * is its prolog */
    while (first && first->Kind == BB_START) first = first->Sequence;
    if (!first || first->Kind != BB_FUNC_PRO) il_fail(__LINE__, "手続き先頭基本ブロックがFUNC_PROLOGでない");
    if (BitSet* s = set_of(first)) BitSet_Add(s, 1);
    for (bool changed = true; changed;) {
        changed = false;
        for (BBlock* b : IL_SequenceBlocks(current_function)) {
            const BitSet* from = set_of(b);
            if (!from) continue;
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
                BitSet* to = set_of(e->BBlock_);
                if (to && !BitSet_IsSubset(from, to)) {
                    BitSet_Union(to, from);
                    changed = true;
                }
            }
        }
    }
}

int IPD_BBlock_Is_Reachable(const BBlock* b)
{
    const BitSet* s = set_of(b);
    return s && BitSet_Contains(s, 1);
}
