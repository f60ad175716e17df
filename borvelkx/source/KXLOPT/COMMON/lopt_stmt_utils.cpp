/*
 * Statement questions of the peephole passes: the two-address forms of the
 * target, where the destination register is also the first (for a
 * multiply-add the third) operand.
 */
#include "KXLOPT/COMMON/lopt_stmt_utils.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "MD/md_lil_fields.h"

namespace {

// The groups tell how a two-address form is matched. PAIR_DEST and DSP look at the second half of
// a pair destination, FMPY takes a pair operand without comparing it, and FMPY_ADDSUB overwrites
// operand 3 instead of 1. DSP and BITOP must also pass form_holds. NONE has no such form, and the
// questions below answer 0 or null for it.
enum Group { NONE, PLAIN, PAIR_DEST, FMPY, FMPY_ADDSUB, DSP, BITOP };

Group group_of(int32_t kind)
{
    switch (kind) {
    case IL_AND:
    case IL_EXCLUSIVE_OR:
    case IL_OR:
    case IL_FLOAT_ADD:
    case IL_FLOAT_SUB:
    case IL_FLOAT_DIV:
    case IL_FLOAT_ABS:
    case IL_FLOAT_SQRT:
    case IL_FLOAT_NEG:
    case IL_INT_MPY:
    case IL_INT_DIV:
    case IL_FLOAT_RECIPROCAL:
    case IL_XTRCT:
        return PLAIN;
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_RIGHT_ROTATE:
    case IL_LEFT_ROTATE:
    case IL_CLIP:
        return PAIR_DEST;
    case IL_FLOAT_MPY:
        return FMPY;
    case IL_FLOAT_MPY_ADDSUB:
        return FMPY_ADDSUB;
    case IL_LIL_DSP:
        return DSP;
    case IL_BIT_OP:
        return BITOP;
    default:
        return NONE;
    }
}

/* The extra conditions of the DSP and bit-operation forms: a DSP
 * operation with an immediate (sub-operations 14 and 15), a bit operation
 * 4 to 6 on a register. */
bool form_holds(const ILNode* parent, const ILNode* x)
{
    switch (IL_Kind(parent)) {
    case IL_LIL_DSP: {
        const int32_t code = Lil_GetField(parent, LF_LilDspCode);
        int32_t v = 0;
        // Only whether operand 2 is constant counts; v receives the value because the call needs a
        // place for it.
        return (code == 14 || code == 15) && IL_Op(parent, 2) && isIntConstOrImmediate(IL_Op(parent, 2), &v);
    }
    case IL_BIT_OP: {
        const int32_t code = Lil_GetField(parent, LF_BitOpCode);
        return code >= 4 && code <= 6 && IL_Kind(x) != IL_LIL_MEM;
    }
    default:
        return true;
    }
}

Object* object_of(const ILNode* n)
{
    // Null stands for "no Object", so a caller has to test it before comparing: two nulls are not
    // the same variable.
    const int32_t k = IL_Kind(n);
    if ((k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP && k != IL_OPT_REG) || !RP(n))
        return nullptr;
    return RP(n)->Object;
}

} // namespace

int32_t isSameVariableOrRegister(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return 0;
    Object* oa = object_of(a);
    if (oa && oa == object_of(b))
        return 1;
    // Different Objects still match when both are required to be in one register: 4 and 4 give 1.
    // A 0 means no required register, so 0 and 0 do not match.
    const int32_t ra = isRefPoint(a) ? setRequiredRegNo(const_cast<ILNode*>(a), 0, 0) : 0;
    const int32_t rb = isRefPoint(b) ? setRequiredRegNo(const_cast<ILNode*>(b), 0, 0) : 0;
    return ra != 0 && ra == rb;
}

// x has to be the operand node itself, since it is compared by address and not by content. The
// operator comes from x's parent but the destination from the enclosing statement;
// isTwoAddressAssign keeps the two together by passing an operand of the statement's own source.
int32_t isFirstOperandSameAsDest(const ILNode* x)
{
    if (!x)
        return 0;
    ILNode* parent = IL_ParentThroughLinks(x);
    ILNode* head = IL_GetStmtHead(x);
    if (!parent || !head)
        return 0;
    ILNode* stmt = IL_Op(head, 1);
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN)
        return 0;
    const ILNode* d = IL_Op(stmt, 1);
    const Group g = group_of(IL_Kind(parent));
    if (g == NONE || !d)
        return 0;
    if ((g == PAIR_DEST || g == DSP) && IL_Kind(d) == IL_PAIR)
        d = IL_Op(d, 2);
    const int32_t n = IL_OperandCount(parent);
    // A multiply-add with two operands fails n < 3 here, before operand 3 is read.
    const int32_t overwritten = g == FMPY_ADDSUB ? 3 : 1;
    if (n < overwritten || IL_Op(parent, overwritten) != x || !form_holds(parent, x))
        return 0;
    if (g == FMPY && IL_Kind(x) == IL_PAIR)
        return 1;
    return isSameVariableOrRegister(d, x);
}

int32_t isTwoAddressAssign(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2))
        return 0;
    const ILNode* op = IL_Op(s, 2);
    switch (group_of(IL_Kind(op))) {
    case NONE:
        return 0;
    case FMPY_ADDSUB:
        return IL_OperandCount(op) == 3 ? isFirstOperandSameAsDest(IL_Op(op, 3)) : 0;
    default:
        break;
    }
    if (IL_Kind(op) == IL_LIL_DSP && Lil_GetField(op, LF_LilDspCode) == 4)
        return 0;
    // A multiplication into a pair, or into a destination whose required register is 20, does not
    // count as two-address. isFirstOperandSameAsDest does not know the register 20 exception, so
    // asking it directly can give another answer.
    if (IL_Kind(op) == IL_INT_MPY) {
        const ILNode* d = IL_Op(s, 1);
        if (!d || IL_Kind(d) == IL_PAIR || (isRefPoint(d) && setRequiredRegNo(const_cast<ILNode*>(d), 0, 0) == 20))
            return 0;
    }
    return IL_OperandCount(op) >= 1 ? isFirstOperandSameAsDest(IL_Op(op, 1)) : 0;
}

// The order is strict: a statement is not before itself, and statements of different lists give
// false once the walk from a runs out. Each call may walk the rest of the list; StmtOrderIndex
// remembers positions for repeated questions.
bool isStmtBeforeInBlock(const ILNode* a, const ILNode* b)
{
    const ILNode* ha = IL_GetStmtHead(a);
    const ILNode* hb = IL_GetStmtHead(b);
    if (!ha || !hb || ha == hb)
        return false;
    for (const ILNode* h = IL_NextElement(ha); h; h = IL_NextElement(h))
        if (h == hb)
            return true;
    return false;
}

bool StmtOrderIndex::before(const ILNode* a, const ILNode* b)
{
    const ILNode* ha = IL_GetStmtHead(a);
    const ILNode* hb = IL_GetStmtHead(b);
    if (!ha || !hb || ha == hb)
        return false;
    // pa is still held while place_of(hb) may insert, so places_ must be a container whose
    // references survive insertion, as those of the standard node-based maps do.
    const Place& pa = place_of(ha);
    const Place& pb = place_of(hb);
    return pa.first == pb.first && pa.index < pb.index;
}

// The first question about an unknown head numbers its whole list: asking for the second of three
// statements stores 0, 1 and 2. A known head keeps its stored place, so the answers hold only
// while known statements keep their relative order.
const StmtOrderIndex::Place& StmtOrderIndex::place_of(const ILNode* head)
{
    if (auto it = places_.find(head); it != places_.end())
        return it->second;
    const ILNode* first = head;
    while (const ILNode* p = IL_PrevElement(first))
        first = p;
    int64_t i = 0;
    for (const ILNode* e = first; e; e = IL_NextElement(e))
        places_[e] = {first, i++};
    return places_.at(head);
}

// Gives the operand that the two-address form would overwrite, without checking that it matches
// the destination or that form_holds accepts it.
ILNode* getFirstSourceOfAssign(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2))
        return nullptr;
    ILNode* op = IL_Op(s, 2);
    switch (group_of(IL_Kind(op))) {
    case NONE:
        return nullptr;
    case FMPY_ADDSUB:
        return IL_OperandCount(op) == 3 ? IL_Op(op, 3) : nullptr;
    default:
        return IL_OperandCount(op) >= 1 ? IL_Op(op, 1) : nullptr;
    }
}

int32_t getRequiredRegNoOfOptLeaf(const ILNode* n)
{
    if (!n)
        return 0;
    const int32_t k = IL_Kind(n);
    if (k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP && k != IL_OPT_REG)
        return 0;
    return setRequiredRegNo(const_cast<ILNode*>(n), 0, 0);
}

int32_t isStoreAssignOperand(const ILNode* n, const ILNode*)
{
    if (!n)
        return 0;
    const ILNode* parent = IL_ParentThroughLinks(n);
    if (!parent)
        return 0;
    // The parent's operand 1 is tested, not n, so the source of an assignment into memory answers
    // 1 as well.
    const ILNode* d = IL_Op(parent, 1);
    return d && IL_Kind(d) == IL_STORE ? 1 : 0;
}

int32_t isSlideLeaf(const ILNode* leaf)
{
    if (!leaf) return 0;
    const int32_t k = IL_Kind(leaf);
    if (k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP) return 0;
    /* the pipeliner writes the window position of a slide variable into the
     * first slide field; 0 is a variable it left in an ordinary register */
    const RefPoint* r = RP(leaf);
    return r && r->ScheduleColor != 0 ? 1 : 0;
}

int32_t treeHasSlideVariable(const ILNode* t)
{
    if (!t)
        return 0;
    // Leaves end the recursion; the shape check must come before the children are visited.
    if (IL_Shape(t) == IL_SHAPE_LEAF)
        return isSlideLeaf(t);
    if (!IL_HasWalkableShape(t))
        LogicalError(__FILE__, __LINE__, 1, "子供の数がおかしい", nullptr);
    return IL_AnyChild(t, [](const ILNode* c) { return treeHasSlideVariable(c) != 0; }) ? 1 : 0;
}

ILNode* stmtOfNode(const ILNode* n)
{
    ILNode* h = IL_GetStmtHead(n);
    return h ? IL_Op(h, 1) : nullptr;
}

// The result is the statement below the first head, not the head; b itself must not be null.
ILNode* firstStmtOf(const BBlock* b)
{
    if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST || !IL_ListFirst(b->Stmt))
        return nullptr;
    return IL_Op(IL_ListFirst(b->Stmt), 1);
}

ILNode* newRegisterLeafLike(bool define, const ILNode* reg_model, const ILNode* type_model)
{
    ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, Lil_OptRegNo(reg_model), Lil_OptRegPart(reg_model));
    // Register number and part come from reg_model, the type from type_model if given, so one
    // register can be referred to with another type.
    const TypePair t = IL_GetNodeType(type_model ? type_model : reg_model);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

void replaceLeafForReanalysis(ILNode* old, ILNode* leaf)
{
    // The old leaf is handed to the reanalysis before it leaves the tree and is freed only after
    // the swap, so callers must not use it afterwards. The new leaf's reference points are
    // registered last, when it already stands in the old one's place.
    registerTreeToReanalyze(old);
    IL_SwapNodes(old, leaf);
    IL_FreeTree(IL_DetachNode(old));
    Register_RefPoints_Of_Tree(leaf);
}
