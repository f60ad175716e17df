/*
 * The dispatch of an assignment statement: the kind of the assignment's
 * expression node chooses the one selector that generates it.  A store is
 * generated from its target (the STORE node) with the value as the stored
 * register; every other assignment from its value with the target as the
 * destination.
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_selectors.h"

#define PG_ASSIGN_SOURCE "KXPseudoGen/pseudo_assign"

namespace {

/* The selector of each expression kind of an assignment; the memory selectors
 * run in their plain mode (no address update), and the byte operations on
 * memory and the repeat of the DSP unit have no destination. */
struct AssignSelector {
    int32_t kind;
    int32_t (*select)(ILNode* expression, ILNode* destination);
};
const AssignSelector kAssignSelectors[] = {
    {IL_LOAD_CONSTANT, PGLoadConstantNode},
    {IL_MACHINE_CALL, PGMachineCallNode},
    {IL_LOAD, [](ILNode* e, ILNode* d) { return PGLoadNode(e, d, 0); }},
    {IL_STORE, [](ILNode* e, ILNode* d) { return PGStoreNode(e, d, 0); }},
    {IL_LOAD_ADDRESS, PGLoadAddressNode},
    {IL_AND, PGAndNode},
    {IL_EXCLUSIVE_OR, PGExclusiveOrNode},
    {IL_OR, PGOrNode},
    {IL_INT_COPY, PGIntCopyNode},
    {IL_INT_ADD, PGIntAddNode},
    {IL_INT_SUB, PGIntSubNode},
    {IL_INT_COMP, PGIntCompNode},
    {IL_FLOAT_ADD, PGFloatAddNode},
    {IL_FLOAT_SUB, PGFloatSubNode},
    {IL_FLOAT_MPY, PGFloatMpyNode},
    {IL_FLOAT_DIV, PGFloatDivNode},
    {IL_FLOAT_ABS, PGFloatAbsNode},
    {IL_FLOAT_COPY, PGFloatCopyNode},
    {IL_FLOAT_SQRT, PGFloatSqrtNode},
    {IL_FLOAT_CONVERT, PGFloatConvertNode},
    {IL_FLOAT_COMP, PGFloatCompNode},
    {IL_SIGN_EXTEND, PGSignExtendNode},
    {IL_FLOAT_NEG, PGFloatNegNode},
    {IL_LEFT_SHIFT, PGLeftShiftNode},
    {IL_RIGHT_SHIFT, PGRightShiftNode},
    {IL_NOT, PGNotNode},
    {IL_INT_MPY, PGIntMpyNode},
    {IL_INT_DIV, PGIntDivNode},
    {IL_SPECIAL_COPY, PGSpecialCopyNode},
    {IL_BITFIELD_GET, PGBitfieldGetNode},
    {IL_FLOAT_MPY_ADDSUB, PGFloatMpyAddSubNode},
    {IL_FLOAT_RECIPROCAL, PGFloatReciprocalNode},
    {IL_MACHINE_CODE, PGMachineCodeNode},
    {IL_RIGHT_ROTATE, PGRightRotateNode},
    {IL_LEFT_ROTATE, PGLeftRotateNode},
    {IL_MEM_DIRECT, [](ILNode* e, ILNode*) { return PGMemDirectNode(e); }},
    {IL_LIL_MAC, PGLilMacNode},
    {IL_SWAP, PGSwapNode},
    {IL_XTRCT, PGXtrctNode},
    {IL_SYS_CODE, PGSysCodeNode},
    {IL_LIL_DSP, PGDspNode},
    {IL_DSP_REPEAT, [](ILNode* e, ILNode*) { return PGDspRepeatNode(e); }},
    {IL_BIT_OP, PGBitOpNode},
    {IL_CLIP, PGClipNode},
};

} // namespace

void PG_NoSelector(const ILNode* node, const char* selector)
{
    LogicalErrorf(PG_ASSIGN_SOURCE, __LINE__, 1, "no code selector handles %s nodes (%s)",
                  IL_KindName(IL_Kind(node)), selector);
}

int32_t PGAssignNode(ILNode* node)
{
    if (!node || IL_Kind(node) != IL_LIL_ASSIGN)
        LogicalError(PG_ASSIGN_SOURCE, __LINE__, 1, "", nullptr);
    ILNode* target = IL_Op(node, 1);
    ILNode* value = IL_Op(node, 2);
    ILNode* expression = value;
    ILNode* destination = target;
    if (target) {
        const int32_t k = IL_Kind(target);
        if (k == IL_STORE || k == IL_MULTIPLE || k == IL_POSTSTORE) {
            expression = target;
            destination = value;
        }
    }
    if (!expression)
        LogicalError(PG_ASSIGN_SOURCE, __LINE__, 1, "", nullptr);
    const int32_t kind = IL_Kind(expression);
    for (const AssignSelector& s : kAssignSelectors) {
        if (s.kind == kind) {
            s.select(expression, destination);
            return 0;
        }
    }
    if (kind == IL_NATIVE)
        LogicalError(PG_ASSIGN_SOURCE, __LINE__, 1, "not implemented.", nullptr);
    LogicalErrorf(PG_ASSIGN_SOURCE, __LINE__, 1, "a %s node is not of the expression class", IL_KindName(kind));
    return 0;
}
