/*
 * Compares, conditional branches and switch tables.
 *
 * The target has one condition flag, the T bit: every compare writes it and
 * every conditional branch reads it.  A conditional branch is laid out so
 * that one of its successors falls through when the block order allows it;
 * otherwise the jump to the second successor is emitted here or left to the
 * block walk.  A switch table loads a table entry relative to a base label and
 * adds it to the table's address.
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_lil_fields.h"

// Selects pseudo-code for compares, conditional branches and switch tables. Each selector checks
// its node, gets the operands' registers through PGSearchRegister, turns them idle with
// PGFreeRegister and emits with PS_emit. The compares leave their result in the T bit and
// PGConditionalNode insists on finding its condition there, so nothing may write T between the
// two. A node that cannot be handled ends in BranchError, which does not return.
#define PG_BRANCH_SOURCE "KXPseudoGen/pseudo_branch"

// The caller passes its own line, so the report points to the check that failed and not to this
// function.
[[noreturn]] static void BranchError(int line, const char* text)
{
    LogicalError(PG_BRANCH_SOURCE, line, 1, text, nullptr);
}

// Condition codes as the compare nodes hold them. There is none for less-than: such a compare has
// to arrive with its operands exchanged, a < b as b > a.
enum { COND_EQUAL = 2, COND_GREATER_EQUAL = 3, COND_GREATER = 4, COND_BIT_TEST = 8 };

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

// Emits an integer compare that sets T and returns 0. The second operand may be an immediate, the
// first may not, and 8-byte compares are refused.
int32_t PGIntCompNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_INT_COMP))
        BranchError(__LINE__, "a node of the wrong kind");
    ILNode* a = IL_Op(expression, 1);
    ILNode* b = IL_Op(expression, 2);
    const int32_t size = PGGetAttrCode(expression);
    const bool wide = size == ATTR_SIGNED_INT_8 || size == ATTR_UNSIGNED_INT_8;
    if (IsKind(a, IL_IMMEDIATE)) {
        if (IsKind(b, IL_IMMEDIATE))
            BranchError(__LINE__, "a compare of two immediates is not supported");
        if (wide)
            BranchError(__LINE__, "the size of the immediate is invalid");
        PGRequireRegister(a, PGRequiredRegNo(a), 0); /* refused: an immediate is no register */
    }
    if (wide)
        BranchError(__LINE__, "the size of the compare is invalid");
    const int32_t type = PGGetAttrCode(a);
    const int32_t reg_type = PGGetRegisterType(a);
    const bool immediate = IsKind(b, IL_IMMEDIATE);
    PGImmediate v = {};
    int32_t s1 = -1, s2 = -1;
    if (immediate) {
        v = PGImmediateValue(b);
        // With an immediate, only the first operand needs a register, and pgOperandRegister
        // supplies it.
        s1 = pgOperandRegister(a, type, reg_type);
    } else {
        PGRequireRegister(a, PGRequiredRegNo(a), type);
        PGRequireRegister(b, PGRequiredRegNo(b), type);
        s1 = PGSearchRegister(a, reg_type);
        s2 = PGSearchRegister(b, reg_type);
        // Freeing changes only the bookkeeping; s1 and s2 remain the registers to emit, as no
        // other register is requested before the compare goes out.
        PGFreeRegister(s1);
        PGFreeRegister(s2);
    }
    if (IsKind(destination, IL_PAIR))
        BranchError(__LINE__, "a compare whose destination is a PAIR");
    const int32_t t = PG_TRegister();
    const int32_t condition = Lil_GetField(expression, LF_IntCompType);
    const bool logical = Lil_GetField(expression, LF_IntCompIsLogical) != 0;
    PsOperand o1, o2;
    if (immediate) {
        uint32_t code = 0;
        switch (condition) {
        case COND_EQUAL: code = KXCMPEQI; break;
        case COND_BIT_TEST: code = KXTSTI; break;
        case COND_GREATER_EQUAL:
        case COND_GREATER:
            // Ordered compares with an immediate exist only as signed tests against zero: a > 0
            // becomes KXCMPPL and a >= 0 becomes KXCMPPZ, each with a single operand. a > 5 must
            // come with 5 in a register.
            if (v.value != 0 || logical || v.revise != 0)
                BranchError(__LINE__, "an invalid logical compare with an immediate");
            code = condition == COND_GREATER ? KXCMPPL : KXCMPPZ;
            break;
        default:
            BranchError(__LINE__, logical ? "an invalid unsigned condition" : "an invalid signed condition");
        }
        if (code == KXCMPEQI || code == KXTSTI) {
            // The immediate forms of equality and bit test can address no register but R0, so any
            // other one is an error here.
            if (s1 != PSR_R0)
                BranchError(__LINE__, "an instruction fixed to R0 without R0");
            PS_emit(code, 0, PS_opnd_imm(&o1, v.value), PS_opnd_reg(&o2, (uint32_t)s1));
        } else {
            PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)s1));
        }
    } else {
        uint32_t code = 0;
        switch (condition) {
        case COND_EQUAL: code = KXCMPEQ; break;
        case COND_GREATER_EQUAL: code = logical ? KXCMPHS : KXCMPGE; break;
        case COND_GREATER: code = logical ? KXCMPHI : KXCMPGT; break;
        case COND_BIT_TEST: code = KXTST; break;
        default:
            BranchError(__LINE__, logical ? "an invalid unsigned condition" : "an invalid signed condition");
        }
        // The second operand is emitted first: for a > b the instruction names b's register, then
        // a's.
        PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)s2), PS_opnd_reg(&o2, (uint32_t)s1));
    }
    PGFreeRegister(t);
    return 0;
}

// Emits a floating-point compare that sets T and returns 0. The node's own attribute decides
// between the single and double instruction, while the first operand's type decides where both
// registers are searched.
int32_t PGFloatCompNode(ILNode* node, ILNode* destination)
{
    if (!IsKind(node, IL_FLOAT_COMP))
        BranchError(__LINE__, "a node of the wrong kind");
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    if (!a || !b)
        BranchError(__LINE__, "a floating-point compare without two values");
    const int32_t reg_type = PGGetRegisterType(a);
    const int32_t attr = PGGetAttrCode(node);
    PGRequireRegister(a, PGRequiredRegNo(a), PGGetAttrCode(a));
    PGRequireRegister(b, PGRequiredRegNo(b), PGGetAttrCode(b));
    const int32_t s1 = PGSearchRegister(a, reg_type);
    const int32_t s2 = PGSearchRegister(b, reg_type);
    PGFreeRegister(s1);
    PGFreeRegister(s2);
    if (IsKind(destination, IL_PAIR))
        BranchError(__LINE__, "a compare whose destination is a PAIR");
    /* as a statement the compare has no destination: it only sets T */
    const int32_t d = destination ? PGDefineRegister(destination, PGGetAttrCode(destination)) : -1;
    if (attr != ATTR_FLOAT_4 && attr != ATTR_FLOAT_8)
        BranchError(__LINE__, "a floating-point compare of an invalid size");
    const bool single = attr == ATTR_FLOAT_4;
    uint32_t code = 0;
    // Equality and greater-than are the two relations available; greater-or-equal is refused,
    // unlike in the integer compare.
    switch (Lil_GetField(node, LF_FloatCompType)) {
    case COND_EQUAL: code = single ? KXFCMPSEQ : KXFCMPEQ; break;
    case COND_GREATER: code = single ? KXFCMPSGT : KXFCMPGT; break;
    default: BranchError(__LINE__, "an invalid floating-point condition");
    }
    PsOperand o1, o2;
    PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)s2), PS_opnd_reg(&o2, (uint32_t)s1));
    PGNoteFloatUse();
    // Without a destination d is -1, which PGFreeRegister ignores.
    PGFreeRegister(d);
    return 0;
}

// Turns the node's prediction, 0 to 2, into the revise bits that the emitted branch carries; other
// values are an error.
static uint32_t PredictionRevise(int32_t prediction)
{
    switch (prediction) {
    case 0: return 0x00;
    case 1: return 0x30;
    case 2: return 0x20;
    default: BranchError(__LINE__, "an invalid branch prediction");
    }
}

// Emits the branch that ends a block with two successors. The result is 0 when jumps to both
// successors were emitted, and 1 when the way to one of them is left to fall through or to the
// caller. The block needs both a head and a tail successor edge.
int32_t PGConditionalNode(ILNode* node, BranchInfo* info, BBlock* block)
{
    if (!IsKind(node, IL_CONDITIONAL))
        BranchError(__LINE__, "a node of the wrong kind");
    if (!info || !block || !block->HeadSuccList || !block->TailSuccList)
        BranchError(__LINE__, "a conditional branch without branch targets");
    if (IL_Op(node, 2) || IL_Op(node, 3))
        BranchError(__LINE__, "a conditional branch with a second or third child is not supported yet");
    ILNode* condition = IL_Op(node, 1);
    if (!condition)
        BranchError(__LINE__, "a conditional branch without a condition");
    PGRequireRegister(condition, PGRequiredRegNo(condition), ATTR_UNSIGNED_INT_4);
    // The class is control because the condition is the T bit, not a value in one of the pools.
    int32_t r = PGSearchRegister(condition, RTYPE_CONTROL);
    if (r == -1)
        r = PGSearchRequiredRegister(condition, RTYPE_CONTROL);
    PGFreeRegister(r);
    if (r != PSR_SR_T)
        BranchError(__LINE__, "the condition of a branch is not in SR_T");
    uint32_t code = Lil_GetField(node, LF_IsBranchFalse) ? KXJUMPF : KXJUMPT;
    const uint32_t revise = PredictionRevise(Lil_GetField(node, LF_Prediction));

    BBlockEdge* head = block->HeadSuccList;
    BBlockEdge* tail = block->TailSuccList;
    // The head edge is the taken one unless it is marked EDGE_NOT_TAKEN; then the two edges
    // exchange their roles.
    const bool head_taken = head->Kind != EDGE_NOT_TAKEN;
    BBlock* taken = head_taken ? head->BBlock_ : tail->BBlock_;
    BBlock* other = head_taken ? tail->BBlock_ : head->BBlock_;
    PsOperand target;
    int32_t result = 1;
    // The taken successor comes next in the block order, so the condition is inverted and the
    // branch goes to the other one. With KXJUMPT to B2, B2 next and B5 as the other successor,
    // this emits KXJUMPF to B5.
    if (taken == block->Sequence) {
        code = code == KXJUMPT ? KXJUMPF : KXJUMPT;
        // A label number of 0 means the block has none, and the label from the branch information
        // stands in.
        uint32_t label = PGBlockLabel(other);
        if (label == 0)
            label = info->Label0;
        PS_emit(code, revise, PS_opnd_label(&target, label, 0));
    } else if (other == block->Sequence || head_taken) {
        // One branch is enough here. Either the other successor follows directly, or the head edge
        // is the taken one and reaching the other successor is left to the caller, who sees result
        // 1.
        PS_emit(code, revise, PS_opnd_label(&target, PGBlockLabel(taken), 0));
    } else {
        // Neither successor follows and the head edge is the one not taken, so a jump to Label0
        // covers the second way; result 0 tells the caller that no further jump is needed.
        PS_emit(code, revise, PS_opnd_label(&target, PGBlockLabel(taken), 0));
        PS_emit(KXJUMP, revise, PS_opnd_label(&target, info->Label0, 0));
        result = 0;
    }
    PG_Driver.cond_branch = 1;
    return result;
}

// Emits the indirect jump of a switch together with its table. Neither a range check nor the
// subtraction of the first case value is emitted, so the index must already be in range and count
// from the first entry.
int32_t PGBranchTableNode(ILNode* node)
{
    if (!IsKind(node, IL_BRANCH_TABLE))
        BranchError(__LINE__, "a node of the wrong kind");
    ILNode* index = IL_Op(node, 1);
    PGRequireRegister(index, PGRequiredRegNo(index), ATTR_UNSIGNED_INT_4);
    int32_t r = PGSearchRegister(index, RTYPE_GENERAL);
    PGFreeRegister(r);
    // l2 marks the start of the table, and l1 the point directly behind the jump, which is the
    // base of the entries when KXBRAF is used.
    const uint32_t l1 = PG_new_label_no();
    const uint32_t l2 = PG_new_label_no();
    PS_emit_brtab_top(0);
    PsOperand o1, o2;
    // KXMOVA puts the table address into R0, which would destroy an index held there, so the index
    // moves to R1 first.
    if (r == PSR_R0) {
        PS_emit(KXMOV, 0, PS_opnd_reg(&o1, PSR_R0), PS_opnd_reg(&o2, PSR_R1));
        r = PSR_R1;
    }
    PS_emit(KXMOVA, 0, PS_opnd_reg(&o1, PSR_R0), PS_opnd_label(&o2, l2, 0));
    uint32_t base = l1;
    PS_opnd_mem(&o2, 0, (uint32_t)r, PSR_R0, 0, 0, nullptr);
    /* the load carries the table's base label: the refiner gives it the width
     * of the entries it settles for that table */
    if (PG_ProcessorKind() == 0) {
        /* the first model has no add-and-branch: entries are relative to the table */
        base = l2;
        // The entry is loaded into R1 because R0 still holds the table address, to which it is
        // added for the jump. R1 may be the index itself, which is no longer needed after the
        // load.
        o2.addr.AddrLabel = base;
        PS_emit(KXCASELOAD, 0, PS_opnd_reg(&o1, PSR_R1), &o2);
        PS_emit(KXADD, 0, PS_opnd_reg(&o1, PSR_R1), PS_opnd_reg(&o2, PSR_R0));
        PS_emit(JMP, 0, PS_opnd_reg(&o1, PSR_R0));
    } else {
        // Here the entry may overwrite the table address in R0, since KXBRAF adds it to the
        // program counter.
        o2.addr.AddrLabel = base;
        PS_emit(KXCASELOAD, 0, PS_opnd_reg(&o1, PSR_R0), &o2);
        PS_emit(KXBRAF, 0, PS_opnd_reg(&o1, PSR_R0));
    }
    PS_emit_label(l1);
    PS_emit_label(l2);

    ILNode* list = IL_Op(node, 2);
    if (!IsKind(list, IL_BRANCH_ENTRY_LIST))
        BranchError(__LINE__, "the second child of a branch table is not a BRANCH_ENTRY_LIST");
    const uint32_t fallback = PGLabelOf(IL_Word32(list, IL_WORD_BRANCH_DEFAULT));
    // Writes one table entry as the distance of a label from base, the same label the load above
    // carries; the two must agree or the jump lands elsewhere.
    auto entry = [&](uint32_t label) {
        PsOperand o;
        PS_emit(KXCENT, 0, PS_opnd_label_diff(&o, label, base, 0));
    };
    /* The entries hold the low words of their values, in the selector's
     * order: each is placed by its distance from the first, taken modulo
     * 2^32, which is exact for a table shorter than that and holds where the
     * values run across the sign of their low word (an unsigned switch from
     * H'7FFFFFFE to H'80000001). */
    ILNode* first = IL_ListFirst(list);
    uint32_t origin = 0;
    if (first)
        origin = (uint32_t)(IL_Kind(first) == IL_ENTRY_RANGE ? IL_Word32(first, LIL_WORD_ENTRY_RANGE_LOW)
                                                             : IL_Word32(first, LIL_WORD_BRANCH_ENTRY_VALUE));
    // Position of the next entry to write. It has 64 bits so that the loop up to a distance of
    // H'FFFFFFFF can still end.
    uint64_t running = 0;
    for (ILNode* e = first; e; e = IL_NextElement(e)) {
        uint32_t low = 0, high = 0;
        if (IL_Kind(e) == IL_BRANCH_ENTRY) {
            low = high = (uint32_t)IL_Word32(e, LIL_WORD_BRANCH_ENTRY_VALUE);
        } else if (IL_Kind(e) == IL_ENTRY_RANGE) {
            low = (uint32_t)IL_Word32(e, LIL_WORD_ENTRY_RANGE_LOW);
            high = (uint32_t)IL_Word32(e, LIL_WORD_ENTRY_RANGE_HIGH);
        } else {
            BranchError(__LINE__, "an invalid node appeared in a branch table");
        }
        // For the cases 3 and 5 to 6 the origin is 3 and the distances are 0 and 2 to 3, so the
        // table reads: label of 3, default, label of 5 to 6 twice.
        const uint64_t from = (uint32_t)(low - origin), to = (uint32_t)(high - origin);
        // The entries must ascend without overlap. A repeated value, for instance, gives a
        // distance below running and is refused, as is a range whose end lies before its start.
        if (from < running || to < from)
            BranchError(__LINE__, "the entries of a branch table are out of order");
        // Values between two cases lead to the default label.
        for (; running < from; ++running)
            entry(fallback);
        const uint32_t label = PGLabelOf(IL_Word32(e, IL_WORD_LABEL_NO));
        // A range repeats its label for each value it covers, and a single entry writes it once.
        for (; running <= to; ++running)
            entry(label);
    }
    PS_emit_brtab_end();
    return 0;
}
