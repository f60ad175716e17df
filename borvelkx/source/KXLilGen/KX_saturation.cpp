/*
 * Saturation-mode switching on the DSP models.  Whether the DSP unit's
 * arithmetic saturates is the S bit of SR, not the instruction, so once a
 * function is lowered this pass walks its LIL block by block and turns the
 * mode on in front of a saturating DSP operation and off again in front of
 * any other DSP operation, machine call or multiply-and-accumulate step
 * (which must not saturate, and a callee expects it off).  Every block is
 * entered and left with saturation off, so the switch off after the block's
 * last saturating operation closes it; the control flow is never changed.
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

namespace {

constexpr uint32_t SR_S = 2u; /* the S bit of SR */

ILNode* bare(int32_t kind, ILNode* a, ILNode* b, int32_t attr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
}

ILNode* assign(ILNode* target, ILNode* value) { return bare(IL_LIL_ASSIGN, target, value, ATTR_VOID); }

/* The processors whose S bit has a register field of its own set it with one
 * copy; the others change it through SR. */

int32_t switch_statements(bool on, ILNode* out[3])
{
    const int32_t word = lilWordAttr();
    if (MD_CpuHasDspSField()) {
        out[0] = assign(lilGetConventionTemp(CONV_KXSR_S), bare(IL_SPECIAL_COPY, lilMakeImmediate(on ? 1 : 0, 0),
                                                                 nullptr, word));
        return 1;
    }
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, word);
    out[0] = assign(IL_CopyNode(t), bare(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR), nullptr, word));
    ILNode* bits = lilMakeIntOperand((int32_t)(on ? SR_S : ~SR_S), word);
    out[1] = assign(IL_CopyNode(t), bare(on ? IL_OR : IL_AND, IL_CopyNode(t), bits, word));
    out[2] = assign(lilGetConventionTemp(CONV_SR), bare(IL_SPECIAL_COPY, t, nullptr, word));
    return 3;
}

/* The node a statement is judged by: the value of an assignment, or the
 * statement itself when it is a bare call, DSP operation or MAC step. */
const ILNode* examined_node(const ILNode* stmt)
{
    if (!stmt)
        return nullptr;
    switch (IL_Kind(stmt)) {
    case IL_LIL_ASSIGN: return IL_Op(stmt, 2);
    case IL_MACHINE_CALL: case IL_LIL_DSP: case IL_LIL_MAC: return stmt;
    default: return nullptr;
    }
}

bool saturates(const ILNode* node) { return (IL_GetNodeType(node).TypeCode & TYPECODE_IS_SATURATE) != 0; }

void switch_block(BBlock* block)
{
    if (!block->Stmt || IL_Kind(block->Stmt) != IL_LIL_STMT_LIST)
        return;
    bool on = false;
    ILNode* last_saturating = nullptr;
    for (ILNode* head = IL_ListFirst(block->Stmt); head;) {
        ILNode* next = IL_NextElement(head);
        ILNode* stmt = IL_Op(head, 1);
        const ILNode* node = examined_node(stmt);
        head = next;
        if (!node)
            continue;
        const int32_t kind = IL_Kind(node);
        if ((kind == IL_MACHINE_CALL || kind == IL_LIL_DSP) && saturates(node)) {
            last_saturating = stmt;
            if (!on)
                lilGenEmitSaturationMode(true, true, stmt, block);
            on = true;
        } else if (kind == IL_MACHINE_CALL || kind == IL_LIL_DSP || kind == IL_LIL_MAC) {
            if (on)
                lilGenEmitSaturationMode(false, true, stmt, block);
            on = false;
        }
    }
    if (on) {
        if (!last_saturating)
            LOGICAL_ERROR(1, "飽和演算モード切替不正");
        lilGenEmitSaturationMode(false, false, last_saturating, block);
    }
}

} // namespace

void lilGenEmitSaturationMode(bool on, bool before, ILNode* stmt, BBlock* block)
{
    ILNode* stmts[3] = {};
    const int32_t n = switch_statements(on, stmts);
    if (before) {
        for (int32_t i = 0; i < n; i++)
            BBlock_InsertStmt(stmt, stmts[i], block, 1);
    } else {
        for (int32_t i = n - 1; i >= 0; i--)
            BBlock_InsertStmt(stmt, stmts[i], block, 0);
    }
}

void lilGenSaturationSwitch(void)
{
    for (BBlock* b : IL_SequenceBlocks(current_function)) switch_block(b);
}
