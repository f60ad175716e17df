/*
 * Packed doubles in the statement walk.  On a model whose floating-point
 * unit holds doubles, with unaligned accesses made by the runtime routines, a
 * double member of a structure packed to bytes moves between its register
 * and the stack top, and _pack1_ld64 or _pack1_st64 moves it between the
 * stack and the member, taking the member's address in R1.  Before the access
 * is walked, the member's address goes into a temporary of R1 and the access
 * itself is based on the stack pointer; the routine's call is built around
 * the access, and the registers the byte sequences of such doubles work in
 * are preferred where the access is.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_spill_packed.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

bool double_fpu(void) { return MD_CpuHasDoubleFpu() || opt_lopt_use_double_type_fpu_register != 0; }

bool by_runtime(void) { return KX_Cominf && KX_Cominf->unaligned == 2; }

bool packed_double(const ILNode* access, int32_t kind, int32_t is_store)
{
    return raIsKind(access, kind) && lilGetNodeAttr(access) == ATTR_FLOAT_8 &&
           isPack1Access(IL_Op(const_cast<ILNode*>(access), 3), is_store);
}

bool float_double(const ILNode* access)
{
    return (IL_GetNodeType(access).TypeCode & TYPECODE_KIND_MASK) == ATTR_KIND_FLOAT &&
           lilGetNodeAttr(access) == ATTR_FLOAT_8;
}

void prefer(int32_t reg_no)
{
    if (RA_CurrentLayerNo < 0)
        return;
    RA_LayerInfo& layer = RA_LayerTable[RA_CurrentLayerNo];
    RA_AddLayerPreferredReg(layer, reg_no, RA_ID_WHOLE, 1, RA_CurrentPPointNo);
}

/* t (R1) = base + offset of the access, before its statement, registered and
 * walked; the access is then based on the stack pointer.  A use of t. */
ILNode* address_into_r1(ILNode* s, ILNode* access)
{
    TypePair pointer = RA_TypeInt32;
    pointer.TypeCode |= TYPECODE_IS_POINTER;
    ILNode* t = Make_Ref_Node_Of_Object(Create_Temp_Object(pointer, 0), REF_DEFINE);
    IL_SetNodeType(t, pointer.Attribute, pointer.TypeCode);
    lilSetRegOfLeaf(t, KXREG_R1, KXREG_PART_WHOLE);
    ILNode* add = raTypedOp(IL_INT_ADD, pointer, IL_CopyTree(IL_Op(access, 1)), IL_CopyTree(IL_Op(access, 2)));
    ILNode* stmt = makeAssign(t, add);
    RA_InsertBefore(s, stmt);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(stmt);
    ILNode* base = IL_Op(access, 1);
    ILNode* sp = makeRegLeaf(false, StackPointerRegNo, RA_ID_WHOLE);
    IL_SwapNodes(base, sp);
    IL_FreeTree(base);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(sp);
    walkStatement(stmt);
    ILNode* use = Make_Ref_Node_Of_Object(Get_Object_Of_Node(t), REF_USE);
    IL_SetNodeType(use, pointer.Attribute, pointer.TypeCode);
    lilSetRegOfLeaf(use, KXREG_R1, KXREG_PART_WHOLE);
    return use;
}

} // namespace

void RA_WalkPackedDoubleAccess(ILNode* s)
{
    if (!double_fpu() || !by_runtime() || RA_AllocPass != 0)
        return;
    ILNode* d = IL_Op(s, 1);
    ILNode* src = IL_Op(s, 2);
    if (packed_double(d, IL_STORE, 1)) {
        /* the store's walk builds the call once the access is walked */
        RA_WalkPackedDoubleAddress = address_into_r1(s, d);
        return;
    }
    if (!packed_double(src, IL_LOAD, 0))
        return;
    ILNode* t = address_into_r1(s, src);
    ILNode* anchor = IL_Op(IL_PrevElement(IL_GetStmtHead(s)), 1);
    RA_CurrentMemLeaf = nullptr;
    makePackedAccess(anchor, -1, IL_GetBBlockOfNode(s), 2u, ATTR_FLOAT_8, t, 0, 0, 3, true, IL_Op(src, 3));
    IL_FreeTree(t);
}

void RA_WalkPackedDoubleLoad(ILNode* load)
{
    if (!float_double(load) || !isPack1Access(IL_Op(load, 3), 0))
        return;
    prefer(RA_NO_R1);
    prefer(RA_NO_R3);
    RA_UsesR1 = RA_UsesR3 = 1;
}

void RA_WalkPackedDoubleStore(ILNode* store)
{
    if (!float_double(store) || !isPack1Access(IL_Op(store, 3), 1))
        return;
    prefer(RA_NO_R3);
    RA_UsesR3 = 1;
    if (!double_fpu() || !by_runtime() || RA_AllocPass != 0 || !RA_WalkPackedDoubleAddress)
        return;
    ILNode* s = IL_Parent(store);
    while (s && !raIsKind(IL_Parent(s), IL_LIL_STMT_HEAD) && !raIsKind(s, IL_LIL_ASSIGN))
        s = IL_Parent(s);
    RA_CurrentMemLeaf = nullptr;
    ILNode* t = RA_WalkPackedDoubleAddress;
    RA_WalkPackedDoubleAddress = nullptr;
    makePackedAccess(s, -1, IL_GetBBlockOfNode(s), 4u, ATTR_FLOAT_8, t, 0, 0, 3, true, IL_Op(store, 3));
    IL_FreeTree(t);
}
