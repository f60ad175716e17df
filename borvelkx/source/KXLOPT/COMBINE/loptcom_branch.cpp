/*
 * The compare behind a conditional branch.  The branch tests one flag leaf;
 * its nearest definition in the block must be an assignment of a compare,
 * and the branch must be that definition's only use.
 */
#include "KXLOPT/COMBINE/loptcom_branch.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptcom.h"
#include "KXLilGen/KX_builtin_family.h"
#include "MD/md_lil_fields.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/COMBINE/loptcom", line, 1, text, nullptr); }

} // namespace

// A null definition is an internal error, while a missing use, a use without a reference record or
// one in another block is an ordinary null answer.
ILNode* zx_getUniqUseRefPointInBB(ILNode* def)
{
    if (!def)
        fail(__LINE__, LOPT_EXCUSE "zx_getUniqUseRefPointInBB : def_point is null.");
    ILNode* use = getUniqUseRefPoint(def);
    // The RefBlock pointers stand for the blocks, so both leaves need a RefPoint before they can
    // be compared.
    if (!use || !RP(use) || !RP(def) || RP(use)->RefBlock != RP(def)->RefBlock)
        return nullptr;
    return use;
}

ILNode* loptcomGetCompFromConditionalInBB(ILNode* cond)
{
    if (!cond)
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: node null");
    if (IL_Kind(cond) != IL_CONDITIONAL)
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: this is not conditional.");
    ILNode* flag = IL_Op(cond, 1);
    // A second or third operand means the branch tests more than the one flag leaf.
    if (!flag || IL_Op(cond, 2) || IL_Op(cond, 3))
        return nullptr;
    if (!isRefPoint(flag) || !RP(flag)->Object || Obj_Is(RP(flag)->Object, OF_IsInvalid))
        return nullptr;
    if (RP_Kind(RP(flag)) != REF_USE)
        return nullptr;
    ILNode* def = getUniqDefineRefPointInBB(flag);
    // A flag that is also read outside the block would outlive the branch.
    if (!def || RP_Is(RP(def), RF_HasDependenceToOutside))
        return nullptr;
    ILNode* assign = IL_ParentThroughLinks(def);
    if (!assign)
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: def_cr node is bear.");
    // The definition must be the whole destination; one nested in a pair is turned down.
    if (IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != def)
        return nullptr;
    ILNode* source = IL_Op(assign, 2);
    if (!source)
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: assign not has second.");
    // Listed kinds that are no compare give null, but an unlisted kind stops the compilation, so a
    // new kind of flag source needs a case here.
    switch (IL_Kind(source)) {
    case IL_INT_COMP:
    case IL_FLOAT_COMP:
    case IL_BIT_OP: break;
    case IL_MEM_DIRECT: {
        const int32_t code = Lil_GetField(source, LF_MemDirectCode);
        if (code != kxbuiltin::MEM_TST && code != kxbuiltin::MEM_TAS)
            return nullptr;
        break;
    }
    case IL_INT_COPY:
    case IL_NOT:
    case IL_SPECIAL_COPY:
    case IL_EXCLUSIVE_OR_BIT:
    case IL_OR_BIT:
    case IL_MACHINE_CODE: return nullptr;
    default: fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: this is not compare.");
    }
    // The lookup above went from use to definition; this one goes back. makeCTR relies on it,
    // since insertCTRstmt deletes the compare's statement and a second reader would lose its flag.
    if (zx_getUniqUseRefPointInBB(def) != flag)
        return nullptr;
    return source;
}
