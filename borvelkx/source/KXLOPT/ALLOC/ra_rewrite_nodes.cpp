/*
 * The few node builders that the fix-ups after allocation share: register
 * leaves as the allocator names registers, and the update of a base register.
 */
#include "BBlock/bblock_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "MD/register_table.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_reg_query.h"

ILNode* raRowRegLeaf(int32_t reg_no, int32_t identifier)
{
    const RegTableEntry& e = RegTable[regTableIndex(reg_no, identifier)];
    ILNode* n = IL_NewNode(IL_REG);
    Lil_SetField(n, LF_RegNo, e.code);
    const bool classed = e.attribute & (MD_ATTR_SINGLE | MD_ATTR_DOUBLE | MD_ATTR_DSP_DATA | MD_ATTR_DSP_ACCUM);
    /* SR's part 0 is its T bit in LIL: the whole status register keeps its part */
    Lil_SetField(n, LF_RegPart, classed || e.code == RA_CODE_SR ? regTableCheckId(identifier) : 0);
    return n;
}

ILNode* raAddToBase(const ILNode* base, int32_t k)
{
    ILNode* add = IL_NewNode(IL_INT_ADD);
    raTypeOf(add, RA_TypeInt32);
    raSetOp(add, 1, IL_CopyNode(base));
    raSetOp(add, 2, raImmediate(k));
    int32_t n = -1, id = 0;
    if (raRegOfAnyLeaf(base, &n, &id) && n == RA_NO_R15)
        IL_SetWord32(add, LIL_WORD_INT_ADD_STACK_SIZE, k);
    return raAssign(IL_CopyNode(base), add);
}

/* The low-level optimizer's block record has no rewritten mark that a later
 * phase reads yet; the fix-ups name the blocks they change through here. */
void raMarkBlockChanged(BBlock*) {}
