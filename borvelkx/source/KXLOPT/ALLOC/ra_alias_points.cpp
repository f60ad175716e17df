/*
 * Alias points (lopt,allocate_alias_var): a variable whose storage other
 * accesses may reach (through a pointer, as a whole aggregate) can still
 * live in a register, as long as its memory copy is current wherever such an
 * access may read it and the register is reloaded wherever one may write it.
 * The analysis lists those accesses among the references of the variable's
 * object or of its aliases; each becomes an alias point of the program point
 * of its statement, with the variable in the point's AliasDef or AliasUse
 * set, and the data flow places the stores and loads around the points.
 */
#include "BackMain/logical_error.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_dataflow_state.h"
#include "Option/kx_option.h"

using namespace raDataFlowState;

namespace {

const char* const data_flow_source = "KXLOPT/ALLOC/data_flow";

/* The alias sets live on the points of layer 1, as the data flow reads them. */
const int32_t alias_layer = 1;

const ILNode* parentThroughLink(const ILNode* n)
{
    const ILNode* p = n ? IL_Parent(n) : nullptr;
    if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD)
        p = IL_Parent(p);
    return p;
}

bool isMemoryKind(int32_t k) { return k == IL_LOAD || k == IL_STORE || k == IL_LIL_MEM || k == IL_MEM_DIRECT; }

/* Whether a reference of the object stands for a memory access that the
 * allocator's own references do not show. */
bool isMemoryAccess(const ILNode* r)
{
    const uint32_t kind_class = RP(r)->RefFlagWord & 0x70u;
    if (kind_class == 0x20u)
        return true;
    const ILNode* parent = parentThroughLink(r);
    if (!parent)
        return false;
    if (kind_class == 0u)
        return isMemoryKind(IL_Kind(parent)) && IL_Shape(parent) == IL_SHAPE_TERNARY && IL_Op(parent, 3) &&
               (IL_Op(parent, 3) == r || (IL_Kind(IL_Op(parent, 3)) == IL_LINK_VARIABLE_CHILD &&
                                          IL_Parent(r) == IL_Op(parent, 3)));
    if (kind_class == 0x30u) {
        const int32_t k = IL_Kind(parent);
        return k == IL_SYS_CODE || isMemoryKind(k) || k == IL_LIL_MAC;
    }
    return false;
}

BitSet* setOf(BitSet*& set)
{
    if (!set)
        set = BitSet_New((uint32_t)width, RA_MemBitSet);
    return set;
}

} // namespace

int32_t FindPointOfStatement(int32_t first, int32_t last, const ILNode* stmt)
{
    if (alias_layer > RA_LayerTable.last || !stmt)
        return -1;
    const RA_LayerInfo& info = RA_LayerTable[alias_layer];
    const ILNode* head = IL_GetStmtHead(stmt);
    for (int32_t p = first < 0 ? 0 : first; p <= last && p <= info.last_ppoint; ++p)
        if (info.ppoints[p].stmt &&
            (info.ppoints[p].stmt == stmt || (head && IL_GetStmtHead(info.ppoints[p].stmt) == head)))
            return p;
    return -1;
}

void MarkAliasPoints(int32_t v, Object* x, bool through_alias)
{
    for (const RefBlock* listed = x ? x->RefBlocks : nullptr; listed; listed = listed->NextRefBlockOfObject) {
        const RefBlock* rb = listed;
        if (RB_Is(rb, RBF_RefPointIsOmitted) && rb->RefBlockOfDummy)
            rb = rb->RefBlockOfDummy;
        if (!rb->BBlock || !Cflow_InScope(rb->BBlock, current_scope))
            continue;
        const int32_t bb = RA_BBlockNoOf(rb->BBlock);
        const RA_BBlock& block = RA_BBlockTable[bb];
        if (block.layer_no != alias_layer)
            continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (!through_alias && !isMemoryAccess(r))
                continue;
            /* a reference left by a statement that is gone reads nothing */
            const ILNode* head = IL_GetStmtHead(r);
            if (!head)
                continue;
            const int32_t p = FindPointOfStatement(block.first_ppoint, block.last_ppoint, head ? IL_Op(head, 1) : nullptr);
            /* an access the allocator cannot place could not be guarded */
            if (p < 0)
                LogicalError(data_flow_source, __LINE__, 1, "the registered program point cannot be found", nullptr);
            RA_PPoint& point = RA_LayerTable[alias_layer].ppoints[p];
            point.kind_and_type |= RA_PP_ALIAS;
            const int32_t kind = RP_Kind(RP(r));
            if (kind & 1)
                add(setOf(point.AliasDef), v);
            if (kind & 2)
                add(setOf(point.AliasUse), v);
        }
    }
}

void BuildAliasPoints(int32_t first, int32_t last)
{
    for (int32_t v = first; v <= last; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        if (!(var.VarAttr & RA_VA_ALIASED) || !var.leaf)
            continue;
        Object* o = Get_Object_Of_Node(var.leaf);
        if (!o)
            continue;
        if (o->RefBlocks) {
            MarkAliasPoints(v, o, false);
            continue;
        }
        for (Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a))
            if (a->RefBlocks)
                MarkAliasPoints(v, a, true);
    }
}

void BuildAliasKill(int32_t first, int32_t last)
{
    for (int32_t v = first; v <= last; ++v) {
        if (!(RA_VariableTable[v].VarAttr & RA_VA_ALIASED))
            continue;
        for (int32_t bb : order)
            if (AliasDefInBlock(v, bb))
                add(RA_BBlockTable[bb].AliasKill, v);
    }
}

void ClearAliasPoints(void)
{
    if (alias_layer > RA_LayerTable.last)
        return;
    RA_LayerInfo& info = RA_LayerTable[alias_layer];
    for (int32_t p = 0; p <= info.last_ppoint; ++p) {
        RA_PPoint& point = info.ppoints[p];
        point.kind_and_type &= ~(uint32_t)RA_PP_ALIAS;
        if (point.AliasDef)
            BitSet_Clear(point.AliasDef);
        if (point.AliasUse)
            BitSet_Clear(point.AliasUse);
    }
}
