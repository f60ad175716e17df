/*
 * Sixteen-bit multiply forming after allocation.  A 32-bit multiply into
 * MACL of two values that were sign-extended (or both zero-extended) from
 * 16 bits just before it in the same block, each read only there, is the
 * target's 16-bit multiply of the unextended values: the extensions become
 * copies and the multiply's type becomes signed or unsigned 16-bit.
 */
#include "KXLOPT/PEEPHOLE/loptmul.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

constexpr int32_t REG_MACL = 20;

// Puts a copy with e's type in e's place, over the same operands. Registration comes last because
// it walks the finished tree, operands included.
void to_copy(ILNode* e)
{
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    lilSetNodeAttr(copy, lilGetNodeAttr(e));
    IL_MoveOperandsAndReplace(e, copy);
    Register_RefPoints_Of_Tree(copy);
}

bool halfword_sign_extension(const ILNode* e)
{
    return IL_Kind(e) == IL_SIGN_EXTEND && Lil_GetField(e, LF_SourceByteSize) == 2;
}

bool halfword_zero_extension(const ILNode* e)
{
    return IL_Kind(e) == IL_BITFIELD_GET && !Lil_GetField(e, LF_BitfieldGetLeftAligned) &&
           Lil_GetField(e, LF_BitfieldGetBitPosition) == 16 && Lil_GetField(e, LF_BitfieldGetBitLength) == 16;
}

} // namespace

// The link is followed both ways, from the use to its definition and back, so a caller may alter
// the value d receives without another reader noticing.
int32_t getUniqDefineStmtInBB(ILNode* u, ILNode** out)
{
    *out = nullptr;
    if (!u || !IL_IsLilRefLeaf(u) || !isRefPoint(u) || LoptHasHiddenReferences(u) || !isRefPointOfKind3(u))
        return 0;
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(u, &d) || !d || !IL_IsLilRefLeaf(d) || !isRefPoint(d) || RP_Type(RP(d)) != TRUE_REF)
        return 0;
    if (IL_GetBBlockOfNode(d) != IL_GetBBlockOfNode(u) || !CflowIsStmtBefore(d, u) || !isRefPointOfKind3(d))
        return 0;
    ILNode* only = nullptr;
    // A second reader of d would still need the extended value, which the caller is about to take
    // away.
    if (!Get_Flow_Dep_Chain_Rev(d, &only) || only != u)
        return 0;
    ILNode* a = IL_ParentThroughLinks(d);
    // d has to be the assigned leaf itself, since callers take operand 2 of the statement as its
    // value.
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != d || IL_GetStmtHead(a) == nullptr)
        return 0;
    *out = a;
    return 1;
}

// Every test precedes the first change, so a return of 0 leaves the trees as they were.
int32_t changeMulToMul16(ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return 0;
    ILNode* x = IL_Op(s, 1);
    ILNode* p = IL_Op(s, 2);
    if (!x || !p || IL_Kind(p) != IL_INT_MPY || !IL_IsLilRefLeaf(x) || !isRefPoint(x) ||
        setRequiredRegNo(x, 0, 0) != REG_MACL)
        return 0;
    ILNode* a = IL_Op(p, 1);
    ILNode* b = IL_Op(p, 2);
    if (!a || !b || !IL_IsLilRefLeaf(a) || !IL_IsLilRefLeaf(b) || !isRefPoint(a) || !isRefPoint(b) ||
        lilGetNodeAttr(a) != lilGetNodeAttr(b))
        return 0;
    ILNode *sa = nullptr, *sb = nullptr;
    if (!getUniqDefineStmtInBB(a, &sa) || !getUniqDefineStmtInBB(b, &sb) || sa == sb)
        return 0;
    ILNode* ea = IL_Op(sa, 2);
    ILNode* eb = IL_Op(sb, 2);
    const int32_t attr = lilGetNodeAttr(p);
    int32_t narrow = 0;
    // Both extensions must agree: halves of 0xFFFF multiply to 1 when signed but to 4294836225
    // when unsigned. A mixed pair matches neither branch and narrow stays 0.
    if (halfword_sign_extension(ea) && halfword_sign_extension(eb) &&
        (attr == ATTR_SIGNED_INT_2 || attr == ATTR_SIGNED_INT_4))
        narrow = ATTR_SIGNED_INT_2;
    else if (halfword_zero_extension(ea) && halfword_zero_extension(eb) &&
             (attr == ATTR_UNSIGNED_INT_2 || attr == ATTR_SIGNED_INT_4))
        narrow = ATTR_UNSIGNED_INT_2;
    if (!narrow)
        return 0;
    // From here the upper halves are arbitrary: 0x00018000 is copied whole instead of becoming
    // -32768, and the 16-bit multiply reads just 0x8000.
    to_copy(ea);
    to_copy(eb);
    // A multiply already typed 16-bit got here only with matching signedness, so its type stands.
    if (attr == ATTR_SIGNED_INT_4)
        lilSetNodeAttr(p, narrow);
    return 1;
}

void OptimizeforMUL(void)
{
    LoptScanRegLeaves();
    // Extensions are replaced inside their own assignments, so the rewrite neither adds nor
    // deletes statements during this walk.
    LoptForEachStmt(changeMulToMul16);
}
