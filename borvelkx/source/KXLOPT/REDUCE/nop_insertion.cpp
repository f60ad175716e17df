/*
 * NOPs between slide instructions.
 *
 * A slide of the register window (an INC_SWBASE statement, bare or as the
 * source of an assignment) must be followed by a number of instructions
 * before the next slide: lopt,num_of_needed_insts_between_window_slides, or
 * on a model whose slides are carried out by SSWSTPI (md,sswstpi_is_available)
 * lopt,num_of_needed_insts_after_sswstpi.  Where fewer statements stand
 * between two slides of a block, NOP statements go in front of the second.
 */
#include <cstdint>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/nop_insertion.h"
#include "KXLilGen/KX_builtin_family.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

bool is_slide(const ILNode* s)
{
    if (!s)
        return false;
    if (IL_Kind(s) == IL_INC_SWBASE)
        return true;
    return IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_INC_SWBASE;
}

ILNode* new_nop(void)
{
    ILNode* n = IL_NewNode(IL_MACHINE_CODE);
    lilSetNodeAttr(n, lilWordAttr());
    Lil_SetField(n, LF_MachineCodeOpCode, kxbuiltin::MACHINE_NOP);
    return n;
}

} // namespace

int32_t Lopt_InsertNopsInBlock(BBlock* b)
{
    if (!b || !b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
        return 0;
    const int32_t need = opt_md_sswstpi_is_available ? opt_lopt_num_of_needed_insts_after_sswstpi
                                                     : opt_lopt_num_of_needed_insts_between_window_slides;
    int32_t inserted = 0;
    int32_t since = -1; /* statements since the last slide; -1 before the first */
    for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h)) {
        ILNode* s = IL_Op(h, 1);
        if (!is_slide(s)) {
            if (since >= 0)
                ++since;
            continue;
        }
        for (; since >= 0 && since < need; ++since, ++inserted)
            BBlock_InsertStmt(s, new_nop(), b, 1);
        since = 0;
    }
    return inserted;
}

void Insert_Nop(void)
{
    for (BBlock* b : IL_DfnBlocks(current_scope))
        Lopt_InsertNopsInBlock(b);
}
