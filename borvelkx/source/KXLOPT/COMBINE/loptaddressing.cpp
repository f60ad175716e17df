/*
 * Folding access offsets into loaded address constants: a register loaded
 * with a symbol's address (r = &sym + k1) whose only use is the base of one
 * access at a constant offset k2 (mem(r + k2), or mem(r, R0) with R0 loaded
 * with k2 for that access alone) is loaded with &sym + (k1 + k2) instead, and
 * the access gets a zero offset: the literal absorbs the offset, and the load
 * of R0 goes.  The R0 loads are deleted after the walk, so that the walk never
 * meets a statement it removed.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_address_fold.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MOPT/ENGINE/engine_list.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "Option/kx_option.h"
#include "Storage/storage_main.h"
#include "Storage/toc_support.h"

int32_t changeBaseForLoadConstant(ILNode* stmt);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t LIL_R0 = 1;

/* The statements to delete once the walk is over. */
LinkManager* deletion_list = nullptr;

uint32_t const_marks(const ILNode* c) { return (uint32_t)IL_Word(c, LIL_WORD_CONST_MARKS); }

bool plain_immediate(const ILNode* c)
{
    /* the revise mark of a frame adjustment (its value is the frame size,
     * known only at the end) counts as well as the field's */
    return IL_Kind(c) == IL_IMMEDIATE && isIntConstOrImmediate(c, nullptr) && LIL_ImmediateReviseMark(c) == 0 &&
           !(IL_Word(c, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET);
}

/* k2 of R0 = k2 whose only use is the access's index; *def_stmt is that
 * load, to be deleted. */
bool r0_offset(ILNode* index, int32_t* k2, ILNode** def_stmt)
{
    ILNode* d = getUniqDefineRefPoint(index);
    if (!d || getUniqUseRefPoint(d) != index)
        return false;
    ILNode* s = IL_ParentThroughLinks(d);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || IL_Op(s, 1) != d)
        return false;
    ILNode* src = IL_Op(s, 2);
    if (!src || IL_Kind(src) != IL_LOAD_CONSTANT)
        return false;
    ILNode* k = IL_Op(src, 1);
    if (!k)
        return false;
    if (IL_Kind(k) == IL_IMMEDIATE) {
        if (!plain_immediate(k))
            return false;
        *k2 = (int32_t)(uint32_t)Lil_ImmediateValue(k);
    } else if (IL_Kind(k) == IL_LIL_CONST) {
        if (lilGetConstDictField(k) || (const_marks(k) & (CONST_SP_OFFSET | CONST_FROM_GBR)) ||
            !isIntConstOrImmediate(k, nullptr))
            return false;
        *k2 = lilGetSignedIntConst(k);
    } else {
        return false;
    }
    *def_stmt = s;
    return true;
}

} // namespace

int32_t changeBaseForLoadConstant(ILNode* S)
{
    if (!S)
        fail(__LINE__, LOPT_EXCUSE "changeBaseForLoadConstant : assign is null.");
    if (IL_Kind(S) != IL_LIL_ASSIGN)
        return 0;
    ILNode* src = IL_Op(S, 2);
    if (!src || IL_Kind(src) != IL_LOAD_CONSTANT)
        return 0;
    ILNode* c = IL_Op(src, 1);
    if (!c || IL_Kind(c) != IL_LIL_CONST || (const_marks(c) & (CONST_FROM_GBR | CONST_SP_OFFSET)))
        return 0;
    DictSymbol* sym = lilGetConstDictField(c);
    /* the address of a literal is its pool's symbol and the literal's place
     * in the pool: another displacement names another literal, not a byte
     * of this one */
    if (!sym || isInLiteralSection(sym) || Toc_IsLiteralSectionSymbol(sym))
        return 0;
    ILNode* d = IL_Op(S, 1);
    if (!d || !IL_IsLilRefLeaf(d) || !isRefPoint(d) || isCombineStmt(d) || RP_Kind(RP(d)) != REF_DEFINE)
        return 0;
    if (LoptHasHiddenReferences(d))
        return 0;
    ILNode* u = getUniqUseRefPoint(d);
    if (!u)
        return 0;
    ILNode* access = IL_Parent(u);
    if (!access || (IL_Kind(access) != IL_LOAD && IL_Kind(access) != IL_STORE) || IL_Op(access, 1) != u)
        return 0;
    ILNode* offset = IL_Op(access, 2);
    if (!offset)
        return 0;
    int32_t k2 = 0;
    ILNode* r0_load = nullptr;
    if (IL_Kind(offset) == IL_IMMEDIATE) {
        if (!plain_immediate(offset))
            return 0;
        k2 = (int32_t)(uint32_t)Lil_ImmediateValue(offset);
    } else if (IL_Kind(offset) == IL_OPT_REG && setRequiredRegNo(offset, 0, 0) == LIL_R0) {
        if (LoptHasHiddenReferences(offset) || !isRefPoint(offset) || !r0_offset(offset, &k2, &r0_load))
            return 0;
    } else {
        return 0;
    }
    if (k2 == 0)
        return 0;
    const int32_t k1 = (int32_t)Csym_Low(IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM));

    ILNode* zero = makeIntImmediate(0);
    IL_SwapNodes(offset, zero);
    IL_FreeTree(IL_DetachNode(offset));
    Register_RefPoints_Of_Tree(IL_ParentThroughLinks(access));
    if (r0_load)
        zz_addLink(deletion_list, r0_load);
    /* an address constant made anew has its literal pool entry */
    ILNode* rebased = lilMakeAddressConst(sym, (uint32_t)(k1 + k2), 0);
    IL_SetWordPtr(c, LIL_WORD_CONST_CSYM, IL_WordPtr<Csym>(rebased, LIL_WORD_CONST_CSYM));
    IL_FreeNode(rebased);
    if (MD_CpuIsKxm()) Lil_SetField(access, IL_Kind(access) == IL_LOAD ? LF_LoadIsDisp12 : LF_StoreIsDisp12, 0);
    registerTreeToReanalyze(S);
    return 1;
}

void ChangeBaseForLoadConstantAfterGRA(void)
{
    LoptScanRegLeaves();
    MoptEngine::initialMemoryBlock();
    deletion_list = newLinkManager(nullptr);
    LoptForEachStmt(changeBaseForLoadConstant);
    for (LinkElement* e = deletion_list->head; e; e = e->next) {
        ILNode* s = static_cast<ILNode*>(e->object);
        registerTreeToReanalyze(s);
        BBlock_DeleteStmt(IL_GetStmtHead(s), 1);
    }
    deletion_list = nullptr;
    MoptEngine::deleteMemoryBlock();
}
