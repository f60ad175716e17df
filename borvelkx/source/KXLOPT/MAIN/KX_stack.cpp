/*
 * Stack-pointer change allocation.  Between a push of call arguments and its
 * pop the stack pointer stands below its frame position, and every offset that
 * addresses the frame through it must grow by the distance moved.  The pass
 * follows the stack adjustments of the INT_ADDs in code order, block by block
 * in DFN order, carries the distance to every successor (checking that all
 * paths into a block agree and that none leaves the scope or reaches the end
 * with the stack moved), and rebases each marked offset by the distance in
 * force where it stands, clearing its mark so a later run leaves it alone.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

int32_t Lopt_SpChange;

namespace {

enum : uint32_t { ENTRY_KNOWN = 0x80 };

bool entry_known(const BBlock* b) { return ((uint32_t)b->Words[0] & ENTRY_KNOWN) != 0; }
int32_t change_at_entry(const BBlock* b) { return (int32_t)(uint32_t)b->Words[1]; }
void set_entry(BBlock* b, int32_t change)
{
    b->Words[0] |= ENTRY_KNOWN;
    b->Words[1] = (uint32_t)change;
}

int32_t attr_code_of(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode((int32_t)(t.TypeCode & TYPECODE_KIND_MASK), t.Attribute);
}

} // namespace

void LOPT_AdjustSpOffsetsInTree(ILNode* node)
{
    if (!node)
        return;
    const int32_t kind = IL_Kind(node);
    int32_t value = 0;
    if (kind == IL_LIL_CONST && !lilGetConstDictField(node) && Lil_GetField(node, LF_LilConstIsOffsetFromSP)) {
        if (lilGetIntConstValue(node, &value)) {
            if (Lopt_SpChange != 0) {
                const int64_t v = (int64_t)value - Lopt_SpChange;
                IL_SetWordPtr(node, LIL_WORD_CONST_CSYM,
                              Dict_LookupIntConst(attr_code_of(node), (uint32_t)v, (uint32_t)((uint64_t)v >> 32)));
            }
            Lil_SetField(node, LF_LilConstIsOffsetFromSP, 0);
        }
    } else if (kind == IL_IMMEDIATE && (IL_Word(node, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET)) {
        if (Lopt_SpChange != 0) {
            const int32_t low = (int32_t)(uint32_t)(Lil_ImmediateValue(node) - Lopt_SpChange);
            Lil_SetImmediateValue(node, (int64_t)low);
        }
        IL_SetWord(node, LIL_WORD_IMM_MARKS, IL_Word(node, LIL_WORD_IMM_MARKS) & ~(uintptr_t)IMM_SP_OFFSET);
    }
    if (!IL_HasWalkableShape(node))
        LOGICAL_ERROR(1, "the number of children is wrong");
    IL_ForEachChild(node, [](ILNode* c) { LOPT_AdjustSpOffsetsInTree(c); });
    if (kind == IL_INT_ADD)
        Lopt_SpChange += IL_Word32(node, LIL_WORD_INT_ADD_STACK_SIZE);
}

void LOPT_AdjustSpOffsetsInBlock(BBlock* block)
{
    for (ILNode* h = block->Stmt ? IL_ListFirst(block->Stmt) : nullptr; h; h = IL_NextElement(h))
        LOPT_AdjustSpOffsetsInTree(IL_Op(h, 1));
}

void LOPT_AllocSpchangeUpdate(void)
{
    if (!current_scope)
        return;
    Lopt_SpChange = 0;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!entry_known(b))
            set_entry(b, 0);
        Lopt_SpChange = change_at_entry(b);
        switch (b->Kind) {
        case BB_START: case BB_ENTRY_PRO: case BB_ENTRY_EPI:
            break;
        case BB_END:
            if (Lopt_SpChange != 0)
                LOGICAL_ERROR(1, "the stack movement size of a block is set wrongly");
            break;
        default:
            LOPT_AdjustSpOffsetsInBlock(b);
            break;
        }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* s = e->BBlock_;
            if (s->Ext && s->Ext->BelongingScope == current_scope) {
                if (entry_known(s) && change_at_entry(s) != Lopt_SpChange)
                    LOGICAL_ERROR(1, "the stack movement size differs between the branches into a block");
                if (!entry_known(s))
                    set_entry(s, Lopt_SpChange);
            } else if (Lopt_SpChange != 0) {
                LOGICAL_ERROR(1, "the stack movement size is set wrongly at a scope exit");
            }
        }
    }
}

void LOPT_ClearSpchangeMarks(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        b->Words[1] = 0;
        b->Words[0] &= ~(uintptr_t)ENTRY_KNOWN;
    }
}
