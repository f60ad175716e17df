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

void PG_NoSelector(const ILNode* node, const char* selector)
{
    LogicalErrorf(PG_ASSIGN_SOURCE, __LINE__, 1, "code generation is not available: no code selector for %s nodes (%s)",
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
    switch (IL_Kind(expression)) {
    case 138: PGLoadConstantNode(expression, destination); break;
    case 143: PGMachineCallNode(expression, destination); break;
    case 144: PGLoadNode(expression, destination, 0); break;
    case 145: PGStoreNode(expression, destination, 0); break;
    case 149: PGLoadAddressNode(expression, destination); break;
    case 153: PGAndNode(expression, destination); break;
    case 155: PGExclusiveOrNode(expression, destination); break;
    case 156: PGOrNode(expression, destination); break;
    case 157: PGIntCopyNode(expression, destination); break;
    case 158: PGIntAddNode(expression, destination); break;
    case 159: PGIntSubNode(expression, destination); break;
    case 165: PGIntCompNode(expression, destination); break;
    case 167: PGFloatAddNode(expression, destination); break;
    case 168: PGFloatSubNode(expression, destination); break;
    case 169: PGFloatMpyNode(expression, destination); break;
    case 171: PGFloatDivNode(expression, destination); break;
    case 172: PGFloatAbsNode(expression, destination); break;
    case 173: PGFloatCopyNode(expression, destination); break;
    case 175: PGFloatSqrtNode(expression, destination); break;
    case 177: PGFloatConvertNode(expression, destination); break;
    case 178: PGFloatCompNode(expression, destination); break;
    case 189: PGSignExtendNode(expression, destination); break;
    case 190: PGFloatNegNode(expression, destination); break;
    case 192: PGLeftShiftNode(expression, destination); break;
    case 193: PGRightShiftNode(expression, destination); break;
    case 194: PGNotNode(expression, destination); break;
    case 195: PGIntMpyNode(expression, destination); break;
    case 196: PGIntDivNode(expression, destination); break;
    case 197: PGSpecialCopyNode(expression, destination); break;
    case 198: PGBitfieldGetNode(expression, destination); break;
    case 200: PGFloatMpyAddSubNode(expression, destination); break;
    case 201: PGFloatReciprocalNode(expression, destination); break;
    case 209: PGMachineCodeNode(expression, destination); break;
    case 215: PGRightRotateNode(expression, destination); break;
    case 216: PGLeftRotateNode(expression, destination); break;
    case 217: PGMemDirectNode(expression); break;
    case 218: PGLilMacNode(expression, destination); break;
    case 219: PGSwapNode(expression, destination); break;
    case 220: PGXtrctNode(expression, destination); break;
    case 221: PGSysCodeNode(expression, destination); break;
    case 222: PGDspNode(expression, destination); break;
    case 223: PGDspRepeatNode(expression); break;
    case 225: PGBitOpNode(expression, destination); break;
    case 226: PGClipNode(expression, destination); break;
    case IL_NATIVE:
        LogicalError(PG_ASSIGN_SOURCE, __LINE__, 1, "not implemented.", nullptr);
    default:
        LogicalErrorf(PG_ASSIGN_SOURCE, __LINE__, 1, "a %s node is not of the expression class",
                      IL_KindName(IL_Kind(expression)));
    }
    return 0;
}
