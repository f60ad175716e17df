/*
 * Repeat end labels.  A repeat loop names its end by the label of its latch,
 * but the hardware repeat ends at the last body instruction before the
 * closing decrement-and-branch: the end label moves onto that statement,
 * which starts a block of its own (or onto a nop when the latch holds
 * nothing else).
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptctr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/COMBINE/loptctr", line, 1, text, nullptr); }

constexpr int32_t MACHINE_CODE_NOP = 2;

void divide_end_label(ILNode* repeat)
{
    BBlock* e = findBlockOfLabel(Lil_GetField(repeat, LF_DspRepeatEndLabelNo));
    ILNode* closing = e->Stmt ? BBlock_GetEndStmt(e, 0) : nullptr;
    if (!closing || IL_Kind(closing) != IL_COMBINE)
        fail(__LINE__, "Repeatの最終命令がCOMBINEではない");
    ILNode* head = IL_GetStmtHead(closing);
    ILNode* before = IL_PrevElement(head);
    if (!before) {
        ILNode* nop = IL_NewNode(IL_MACHINE_CODE);
        Lil_SetField(nop, LF_MachineCodeOpCode, MACHINE_CODE_NOP);
        BBlock_InsertStmt(closing, nop, e, 1);
        Lil_SetField(repeat, LF_DspRepeatEndLabelNo, newLabelForBlock(e, 0));
        return;
    }
    ILNode* p = IL_Op(before, 1);
    BBlock* holder = e;
    if (before != IL_ListFirst(e->Stmt)) {
        holder = BBlock_Split(e, p);
        IL_SetWordPtr(repeat, LIL_WORD_DSP_REPEAT_END_BLOCK, holder);
    }
    Lil_SetField(repeat, LF_DspRepeatEndLabelNo, newLabelForBlock(holder, 0));
}

} // namespace

int32_t newLabelForBlock(BBlock* block, int32_t mode)
{
    if (!block)
        fail(__LINE__, "repeatラベルを挿入するブロックが無い");
    const int32_t no = current_function->LabelCounter++;
    ILNode* label = IL_NewNode(IL_LIL_LABEL_DEF);
    IL_SetWord32(label, IL_WORD_LABEL_NO, no);
    BBlock_AddLabel(label, block, mode == 1 ? 1 : 0);
    return no;
}

BBlock* findBlockOfLabel(int32_t label_no)
{
    for (BBlock* b : IL_DfnBlocks(current_scope))
        for (ILNode* l = b->Label ? IL_ListFirst(b->Label) : nullptr; l; l = IL_NextElement(l)) {
            if (IL_Kind(l) != IL_LIL_LABEL_DEF)
                fail(__LINE__, "LIL_LABEL_DEF以外のノード");
            if (IL_Word32(l, IL_WORD_LABEL_NO) == label_no)
                return b;
        }
    fail(__LINE__, "BBが見つからない");
}

void LoptCombineRepeatDivideEndLabel(void)
{
    for (BBlock* b : IL_DfnBlocks(current_scope))
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h;) {
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            if (s && IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_DSP_REPEAT)
                divide_end_label(IL_Op(s, 2));
            h = next;
        }
}
