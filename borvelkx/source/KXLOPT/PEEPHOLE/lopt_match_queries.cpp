/*
 * Questions the pattern-match passes share.  A value kept in R0 across an
 * immediate still to be revised may lose R0 to the index register that the
 * stack offset needs once the frame is laid out.
 */
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

const ILNode* stmt_of(const ILNode* n)
{
    const ILNode* h = n ? IL_GetStmtHead(n) : nullptr;
    return h ? IL_Op(h, 1) : nullptr;
}

const ILNode* true_ref(const ILNode* n)
{
    if (n && IL_IsOptimizerKind(IL_Kind(n)) && RP(n) && RP(n)->TrueRefPoint)
        return RP(n)->TrueRefPoint;
    return n;
}

template <typename Hit> int32_t walk(const ILNode* t, Hit hit)
{
    if (!t)
        return 0;
    if (hit(t))
        return 1;
    switch (IL_Shape(t)) {
    case IL_SHAPE_LEAF:
        return 0;
    case IL_SHAPE_UNARY:
        return walk(IL_Op(t, 1), hit);
    case IL_SHAPE_BINARY:
        return walk(IL_Op(t, 1), hit) || walk(IL_Op(t, 2), hit) ? 1 : 0;
    case IL_SHAPE_TERNARY:
        return walk(IL_Op(t, 1), hit) || walk(IL_Op(t, 2), hit) || walk(IL_Op(t, 3), hit) ? 1 : 0;
    case IL_SHAPE_LIST:
        for (const ILNode* e = IL_ListFirst(t); e; e = IL_NextElement(e))
            if (walk(e, hit))
                return 1;
        return 0;
    default:
        fail(__LINE__, "子供の数がおかしい");
    }
}

} // namespace

int32_t getCopyPairOfStmt(const ILNode* node, ILNode** dst, ILNode** src)
{
    const ILNode* s = stmt_of(node);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_INT_COPY)
        return 0;
    *dst = IL_Op(s, 1);
    *src = IL_Op(IL_Op(s, 2), 1);
    return 1;
}

int32_t getLoadConstOfStmt(const ILNode* node, ILNode** dst, ILNode** constant)
{
    const ILNode* s = stmt_of(node);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_LOAD_CONSTANT)
        return 0;
    *dst = IL_Op(s, 1);
    *constant = IL_Op(IL_Op(s, 2), 1);
    return 1;
}

int32_t isLogicalOperation(const ILNode* n)
{
    const int32_t k = n ? IL_Kind(n) : 0;
    return k == IL_AND || k == IL_EXCLUSIVE_OR || k == IL_OR ? 1 : 0;
}

int32_t isOptRegWithRequiredNo(const ILNode* n, int32_t code)
{
    return n && IL_Kind(n) == IL_OPT_REG && RP(n) && Lil_OptRegNo(n) == code ? 1 : 0;
}

int32_t isSigned8BitImmediate(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_IMMEDIATE || Lil_GetField(n, LF_KindOfImmediate) != 0)
        return 0;
    const int32_t v = (int32_t)(uint32_t)Lil_ImmediateValue(n);
    return v >= -128 && v <= 127 ? 1 : 0;
}

int32_t isTbitRegLeaf(const ILNode* leaf)
{
    return getRegNoOfLilLeaf(leaf) == 18 && MD_GetRegisterPartOfLeaf(leaf) == 0 ? 1 : 0;
}

int32_t isPlainImmediateOf(const ILNode* n, int32_t value)
{
    if (!n || IL_Kind(n) != IL_IMMEDIATE || Lil_GetField(n, LF_KindOfImmediate) != 0 ||
        Lil_GetField(n, LF_FieldSelector) != 0 || Lil_GetField(n, LF_NeedRevise) != 0 ||
        Lil_GetField(n, LF_ImmediateIsOffsetFromSP) != 0)
        return 0;
    return Lil_ImmediateValue(n) == (int64_t)value ? 1 : 0;
}

int32_t isSingleBitOfByte(int32_t v) { return v > 0 && v <= 128 && (v & (v - 1)) == 0 ? 1 : 0; }

int32_t isPlainLoadConstToR0(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_LOAD_CONSTANT ||
        !isOptRegWithRequiredNo(IL_Op(s, 1), 1))
        return 0;
    const ILNode* c = IL_Op(IL_Op(s, 2), 1);
    if (!c)
        return 0;
    if (IL_Kind(c) == IL_IMMEDIATE)
        return !Lil_GetField(c, LF_ImmediateIsOffsetFromSP) && !Lil_GetField(c, LF_NeedRevise) ? 1 : 0;
    if (IL_Kind(c) != IL_LIL_CONST)
        return 0;
    /* a plain number: no offset of the stack pointer or of GBR, relative to
     * no symbol */
    int32_t v = 0;
    return !Lil_GetField(c, LF_LilConstIsOffsetFromSP) && !Lil_GetField(c, LF_LilConstIsOffsetFromGBR) &&
                   isIntConstOrImmediate(c, &v)
               ? 1
               : 0;
}

int32_t hasReviseImmediateBetween(const ILNode* a, const ILNode* b)
{
    a = true_ref(a);
    b = true_ref(b);
    if (!a || !b || IL_GetBBlockOfNode(a) != IL_GetBBlockOfNode(b) || !CflowIsStmtBefore(a, b))
        return 0;
    if (treeHasReviseImmediate(a))
        return 1;
    const ILNode* hb = IL_GetStmtHead(b);
    for (const ILNode* h = IL_NextElement(IL_GetStmtHead(a)); h && h != hb; h = IL_NextElement(h))
        if (treeHasReviseImmediate(IL_Op(h, 1)))
            return 1;
    return 0;
}

int32_t isDeadAfterRefPoint(const ILNode* x)
{
    if (!x || !RP(x))
        return 0;
    for (const ILNode* r = RP(x)->NextRef; r && RP(r)->RefBlock == RP(x)->RefBlock; r = RP(r)->NextRef) {
        switch (RP_Kind(RP(r))) {
        case REF_UNKNOWN:
        case REF_USE:
        case REF_DEFINE_AND_USE:
            return 0;
        case REF_DEFINE:
            if (RP_Type(RP(r)) == TRUE_REF)
                return 1;
            break;
        default:
            break;
        }
    }
    BBlock* b = IL_GetBBlockOfNode(x);
    return b && !Is_Object_Live_At_BBlock_Exit(b, RP(x)->Object) ? 1 : 0;
}

int32_t treeHasMachineCall(const ILNode* t)
{
    return walk(t, [](const ILNode* n) { return IL_Kind(n) == IL_MACHINE_CALL; });
}

int32_t treeTouchesTbitOrCall(const ILNode* t)
{
    return walk(t, [](const ILNode* n) {
        return IL_Kind(n) == IL_MACHINE_CALL || (IL_Shape(n) == IL_SHAPE_LEAF && MD_GetRegisterNumberOfLeaf(n) == 18);
    });
}

int32_t hasTbitObstacleBetween(const ILNode* a, const ILNode* b)
{
    a = true_ref(a);
    b = true_ref(b);
    if (!a || !b || IL_GetBBlockOfNode(a) != IL_GetBBlockOfNode(b) || !CflowIsStmtBefore(a, b))
        return 1;
    const ILNode* hb = IL_GetStmtHead(b);
    for (const ILNode* h = IL_NextElement(IL_GetStmtHead(a)); h && h != hb; h = IL_NextElement(h))
        if (treeTouchesTbitOrCall(IL_Op(h, 1)))
            return 1;
    return 0;
}

int32_t isExtensionRegisterLeaf(const ILNode*) { return 0; }
