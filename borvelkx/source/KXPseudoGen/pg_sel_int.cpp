/*
 * The integer selectors of the logic operations, copies, adds and subtracts,
 * and the operand set-up that every integer selector shares.
 *
 * The registers arrive allocated: a selector reads them, checks that they fit
 * the instruction and emits.  The target's arithmetic and logic instructions
 * overwrite their last operand, so where that two-address rule applies the
 * allocator must have put the result in the first operand's register; a
 * selector never copies the operand over to make it so.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "KXPseudoGen/pg_operand.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Turns one integer LIL node at a time into pseudo instructions, and ends in LogicalError when an
// operand does not fit. A selector has its operand registers checked and released, defines the
// destination, emits through PS_emit and frees the destination again, so a result can take the
// register that its own operand has just given up. pgTwoRegister does the set-up for the logic
// operations and the add, pgOneRegister for the NOT; copy and subtract run the steps themselves
// because they release their sources at other moments. The stack fields of the emitter are shared
// state and must be set before the instruction they belong to.
#define PG_INT_SOURCE "KXPseudoGen/int_node"

// Does not return, so code after a failed check may rely on the condition that was tested.
[[noreturn]] static void IntError(int line, const char* text) { LogicalError(PG_INT_SOURCE, line, 1, text, nullptr); }

/* --- The processor ------------------------------------------------------------- */

int32_t PG_ProcessorKind(void) { return KX_Cominf ? MD_CpuLineOfRecord() : 0; }
int32_t PG_IsKxmModel(void) { return MD_CpuRecordIsKxm() ? 1 : 0; }
// Gives 0 when there is no common information block, and the cast keeps the result within 0 to 255
// whatever the sign of the field's type.
int32_t PG_FpuType(void) { return KX_Cominf ? (uint8_t)KX_Cominf->fpu_type : 0; }

/* --- Operand set-up ---------------------------------------------------------------- */

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

// The code of the T bit in the numbering that PGSearchRegister returns, so that selectors can
// compare an operand's register with it directly.
int32_t PG_TRegister(void) { return PG_LilToCode[17]; }

// Checks that the operand stands in its required register, looks the register up and releases it
// at once. The early release is what lets PGDefineRegister give the same register to the result:
// for R3 = R3 + R5, R3 is first freed as an operand and then defined as the destination. A
// selector that must hold an operand while it defines the destination makes the three calls
// itself.
int32_t pgOperandRegister(ILNode* operand, int32_t type, int32_t reg_type)
{
    PGRequireRegister(operand, PGRequiredRegNo(operand), type);
    const int32_t r = PGSearchRegister(operand, reg_type);
    PGFreeRegister(r);
    return r;
}

/* The LIL names the T bit as part 0 of SR and the status register itself as
 * the whole of SR: only the whole register is SR, or every copy of T would
 * come out as STC SR. */
int32_t pgIsStatusRegisterLeaf(const ILNode* n)
{
    // Each leaf kind keeps its register number in a field of its own, hence the three tests. A
    // null leaf or a node of another kind gives 0.
    if (IsKind(n, IL_REG))
        return Lil_GetField(n, LF_RegNo) == KXREG_SR;
    if (IsKind(n, IL_OPT_REG))
        return Lil_OptRegNo(n) == KXREG_SR;
    if (IsKind(n, IL_LIL_TEMP))
        return Lil_GetField(n, LF_LilTempRequiredRegNo) == KXREG_SR;
    return 0;
}

// Translates the revise state into the attribute of the instruction: 0 stays 0, 1 becomes 3, and
// anything else becomes 2.
int32_t pgReviseOf(const PGImmediate& v) { return v.revise == 0 ? 0 : v.revise == 1 ? 3 : 2; }

/* The immediate flag of a second child that is an IMMEDIATE, by the node kind. */
static int32_t ImmediateFlag(int32_t kind, const ILNode* immediate, const PGImmediate& v, ILNode* destination)
{
    // A value that is still to be corrected cannot be judged by its present size, so it counts as
    // an immediate without a range test, as does one whose node carries the flag.
    if ((IL_Word(immediate, LIL_WORD_IMMEDIATE_FLAGS) & 1u) || v.revise != 0)
        return 1;
    // For the logic, add and shift kinds a value out of range returns 0, and the caller hands it
    // to the register request; a displacement or bit number out of range is fatal here. The ranges
    // differ by kind: 200 fits the unsigned eight bits of an AND but not the signed eight bits of
    // an add.
    switch (kind) {
    case IL_AND:
    case IL_OR:
    case IL_EXCLUSIVE_OR:
        return PGIsImmU8(v);
    case IL_INT_ADD:
        // An add into R15 takes its immediate whatever its size: R15 + 400 passes here and
        // PGIntAddNode emits it as a single KXADDI.
        if (destination && PGRequiredRegNo(destination) == PSR_R15)
            return 1;
        return PGIsImmS8(v);
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
        return PGIsImmS8(v);
    case IL_LIL_MEM:
        if (!PGIsImmU12(v))
            IntError(__LINE__, "a displacement out of the 12-bit range");
        return 1;
    case IL_BIT_OP:
        if (!PGIsBitNo3(v))
            IntError(__LINE__, "a bit number out of range");
        return 1;
    case IL_INT_MPY:
    case IL_INT_DIV:
    case IL_XTRCT:
        IntError(__LINE__, "an immediate operand of a kind that takes none");
    default:
        IntError(__LINE__, "a node kind that does not use the two-register set-up");
    }
}

// Operands are released before the destination is defined, so both may share a register. Entries
// that do not apply keep -1: the second register beside an immediate, and the destination for
// IL_LIL_MEM, which has none to define.
void pgTwoRegister(int32_t kind, ILNode* node, ILNode* destination, PGTwoRegisters* out)
{
    if (!IsKind(node, kind))
        IntError(__LINE__, "a node of the wrong kind");
    *out = PGTwoRegisters{-1, -1, -1, {}, 0};
    const int32_t type = PGGetAttrCode(node);
    const int32_t reg_type = PGGetRegisterType(node);
    ILNode* a = IL_Op(node, 1);
    ILNode* b = IL_Op(node, 2);
    if (IsKind(b, IL_IMMEDIATE)) {
        out->immediate = PGImmediateValue(b);
        out->is_immediate = ImmediateFlag(kind, b, out->immediate, destination);
        if (out->is_immediate) {
            out->first = pgOperandRegister(a, type, reg_type);
        } else {
            /* an immediate out of range goes to the register request, which refuses it */
            PGRequireRegister(a, PGRequiredRegNo(a), type);
            PGRequireRegister(b, PGRequiredRegNo(b), type);
        }
    } else {
        out->first = pgOperandRegister(a, type, reg_type);
        // Only the add can form a symbol's address by itself. It recognises the case by the second
        // register being -1, so a constant without a base symbol, or one under another kind, must
        // go through the register request like an ordinary operand.
        const Csym* c = IsKind(b, IL_LIL_CONST) ? IL_WordPtr<Csym>(b, IL_WORD_SYMBOL) : nullptr;
        if (kind == IL_INT_ADD && c && c->BaseSymbol)
            out->second = -1; /* a GBR-relative address constant */
        else
            out->second = pgOperandRegister(b, type, reg_type);
    }
    if (kind != IL_LIL_MEM)
        out->destination = PGDefineRegister(destination, type);
}

void pgOneRegister(int32_t kind, ILNode* node, ILNode* destination, int32_t* operand, int32_t* target)
{
    if (!IsKind(node, kind))
        IntError(__LINE__, "a node of the wrong kind");
    const int32_t type = PGGetAttrCode(node);
    *operand = pgOperandRegister(IL_Op(node, 1), type, PGGetRegisterType(node));
    *target = PGDefineRegister(destination, type);
}

static void TwoAddressRule(const PGTwoRegisters& r)
{
    if (r.destination != r.first)
        IntError(__LINE__, "the target register differs from the register of the node's first child");
}

/* --- Logic operations ------------------------------------------------------------ */

static void LogicNode(int32_t kind, ILNode* node, ILNode* destination, uint32_t reg_code, uint32_t imm_code)
{
    PGTwoRegisters r;
    pgTwoRegister(kind, node, destination, &r);
    TwoAddressRule(r);
    PsOperand o1, o2;
    if (r.is_immediate) {
        // The immediate forms work on R0 alone. TwoAddressRule has already shown that the
        // destination equals the first operand, so this one test covers both.
        if (r.destination != PSR_R0)
            IntError(__LINE__, "an instruction fixed to R0 without R0");
        PS_emit(imm_code, 0, PS_opnd_imm(&o1, r.immediate.value), PS_opnd_reg(&o2, (uint32_t)r.destination));
    } else {
        PS_emit(reg_code, 0, PS_opnd_reg(&o1, (uint32_t)r.second), PS_opnd_reg(&o2, (uint32_t)r.destination));
    }
    PGFreeRegister(r.destination);
}

int32_t PGAndNode(ILNode* expression, ILNode* destination)
{
    LogicNode(IL_AND, expression, destination, KXAND, KXANDI);
    return 0;
}

int32_t PGOrNode(ILNode* expression, ILNode* destination)
{
    LogicNode(IL_OR, expression, destination, KXOR, KXORI);
    return 0;
}

int32_t PGExclusiveOrNode(ILNode* expression, ILNode* destination)
{
    LogicNode(IL_EXCLUSIVE_OR, expression, destination, KXXOR, KXXORI);
    return 0;
}

int32_t PGNotNode(ILNode* expression, ILNode* destination)
{
    PsOperand o1, o2;
    if (IsKind(expression, IL_NOT) && PG_IsKxmModel()) {
        ILNode* a = IL_Op(expression, 1);
        // The register is looked up first without releasing it, because the choice of instruction
        // depends on where the operand stands. Only when it is T does this path take over; the
        // destination is then not defined at all. Otherwise nothing has changed and the ordinary
        // NOT below starts afresh.
        if (a && PGSearchRegister(a, PGGetRegisterType(expression)) == PG_TRegister()) {
            /* the result stays in T */
            pgOperandRegister(a, PGGetAttrCode(expression), PGGetRegisterType(expression));
            PGFreeRegister(PG_TRegister());
            PS_emit(KXNOTT, 0, nullptr);
            return 0;
        }
    }
    int32_t s, d;
    pgOneRegister(IL_NOT, expression, destination, &s, &d);
    PS_emit(KXNOT, 0, PS_opnd_reg(&o1, (uint32_t)s), PS_opnd_reg(&o2, (uint32_t)d));
    PGFreeRegister(d);
    return 0;
}

int32_t PGIntCopyNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_INT_COPY))
        IntError(__LINE__, "a node of the wrong kind");
    ILNode* a = IL_Op(expression, 1);
    if (!a)
        IntError(__LINE__, "a copy without a source");
    if (IsKind(a, IL_IMMEDIATE))
        IntError(__LINE__, "an immediate reached the copy");
    const int32_t type = PGGetAttrCode(a);
    const int32_t reg_type = PGGetRegisterType(expression);
    int32_t s, d;
    // When source and destination are the same leaf, the source must be released before its
    // register can be defined again. In the other case the source stays held until the destination
    // is defined and is freed only afterwards.
    if (destination && PGIsSameLeaf(a, destination)) {
        s = pgOperandRegister(a, type, reg_type);
        d = PGDefineRegister(destination, type);
    } else {
        PGRequireRegister(a, PGRequiredRegNo(a), type);
        s = PGSearchRegister(a, reg_type);
        d = PGDefineRegister(destination, type);
        PGFreeRegister(s);
    }
    const ILNode* head = IL_GetStmtHead(expression);
    const bool in_combine = head && IL_Op(head, 1) && IL_Kind(IL_Op(head, 1)) == IL_COMBINE;
    // A copy of a register to itself, such as R4 to R4, needs no instruction and is dropped.
    // Inside a COMBINE statement, or with the nop option on, it is emitted all the same.
    if (s != d || in_combine || opt_pseudo_support_nop) {
        // Some register pairs need a move of their own; NULL_PSCODE says that the plain KXMOV will
        // do.
        const uint32_t special = PGSpecialMoveCode(s, d);
        PsOperand o1, o2;
        PS_emit(special != NULL_PSCODE ? special : (uint32_t)KXMOV, 0, PS_opnd_reg(&o1, (uint32_t)s), PS_opnd_reg(&o2, (uint32_t)d));
    }
    PGFreeRegister(d);
    return 0;
}

/* --- Add and subtract ---------------------------------------------------------------- */

static bool ExtendsAfterAdd(int32_t type, const PGImmediate& v)
{
    // The final value is unknown while a correction is pending, so a result of one or two bytes is
    // extended in any case. The test relies on the attribute codes of these narrow types being
    // consecutive.
    if (v.revise != 0)
        return type >= ATTR_SIGNED_INT_1 && type <= ATTR_UNSIGNED_INT_2;
    switch (type) {
    case ATTR_SIGNED_INT_1: return v.value < -128 || v.value > 127;
    case ATTR_UNSIGNED_INT_1: return v.value < 0 || v.value > 255;
    case ATTR_SIGNED_INT_2: return v.value < -16384 || v.value > 16383;
    case ATTR_UNSIGNED_INT_2: return v.value < 0 || v.value > 32767;
    default: return false;
    }
}

static bool IsPair(const ILNode* n) { return IsKind(n, IL_PAIR); }

// The forms are tried in a fixed order: immediate, carry in T, PAIR destination, GBR constant,
// plain KXADD. A carry in T therefore wins over a PAIR destination, and a PAIR is refused when its
// carry stands in some other register.
int32_t PGIntAddNode(ILNode* expression, ILNode* destination)
{
    PGTwoRegisters r;
    pgTwoRegister(IL_INT_ADD, expression, destination, &r);
    TwoAddressRule(r);
    const int32_t stack_size = IL_Word32(expression, LIL_WORD_INT_ADD_STACK_SIZE);
    PsOperand o1, o2;
    if (r.is_immediate) {
        if (r.immediate.revise != 0) {
            /* a frame offset that may still outgrow eight bits goes through R0 */
            PS_Emitter.stack_adjust_pair = 1;
            PS_emit(KXMOVI, (uint32_t)pgReviseOf(r.immediate), PS_opnd_imm(&o1, r.immediate.value),
                    PS_opnd_reg(&o2, PSR_R0));
            // Set between the two instructions so that the stack offset goes with the KXADD, which
            // changes the destination, and not with the load of R0 before it.
            PS_set_stack_offset(stack_size);
            PS_emit(KXADD, 0, PS_opnd_reg(&o1, PSR_R0), PS_opnd_reg(&o2, (uint32_t)r.destination));
            PS_Emitter.stack_adjust_pair = 0;
        } else {
            PS_set_stack_offset(stack_size);
            PS_emit(KXADDI, 0, PS_opnd_imm(&o1, r.immediate.value), PS_opnd_reg(&o2, (uint32_t)r.destination));
        }
        const int32_t type = PGGetAttrCode(expression);
        if (opt_pseudo_pseudo_extend && ExtendsAfterAdd(type, r.immediate))
            PGExtendSign(r.destination, type);
        PGFreeRegister(r.destination);
        return 0;
    }
    ILNode* carry = IL_Op(expression, 3);
    uint32_t code = 0;
    // Besides giving the register to compare with T, this call checks and releases the carry
    // operand, so it must run once for a carry that is present.
    if (carry && pgOperandRegister(carry, PGGetAttrCode(expression), PGGetRegisterType(expression)) == PG_TRegister()) {
        code = KXADDC;
    } else if (IsPair(destination)) {
        if (carry)
            IntError(__LINE__, "illegal register for KXADDC");
        code = KXADDV;
    } else if (r.second == -1) {
        ILNode* b = IL_Op(expression, 2);
        const Csym* c = IL_WordPtr<Csym>(b, IL_WORD_SYMBOL);
        if (opt_pseudo_pseudo_adjust_stack && (IL_Word(b, LIL_WORD_CONST_MARKS) & CONST_SP_OFFSET))
            IntError(__LINE__, "a frame-relative GBR constant while the emitter keeps stack offsets");
        /* the offset is the constant's; a member is reached as its outermost
         * aggregate, which carries the GBR marks, plus its own offset */
        const DictSymbol* s = c->BaseSymbol;
        // A constant of 4 on a member at location 12 gives offset 16 from the outermost aggregate.
        int32_t offset = (int32_t)Csym_Low(c);
        if (s && PGIsMemberSymbol(s)) {
            offset += s->Location;
            if (const DictSymbol* outer = PGOuterAggregateOf(s))
                s = outer;
        }
        PS_set_stack_offset(stack_size);
        if (s) {
            /* the address is loaded whole: ADD #imm sign-extends, and the
             * variable's place in $G0 is settled only at link time */
            PsOperand o3;
            PS_emit(KXLOADPC, 0, PS_opnd_reg(&o1, (uint32_t)r.destination), PS_opnd_symbol_mem(&o2, 0, s, offset),
                    PS_opnd_reg(&o3, PS_NO_REG));
        } else {
            PS_emit(KXADDGBR, 0, PS_opnd_symbol_mem(&o1, 0, s, offset), PS_opnd_reg(&o2, (uint32_t)r.destination));
        }
        PGFreeRegister(r.destination);
        return 0;
    } else {
        code = KXADD;
    }
    PS_set_stack_offset(stack_size);
    PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)r.second), PS_opnd_reg(&o2, (uint32_t)r.destination));
    PGFreeRegister(r.destination);
    return 0;
}

// The first child is the value subtracted from. As an immediate it can only be 0, which turns the
// subtraction into a negation: 0 - R5 becomes KXNEG of R5. The emitted operands run the other way
// round from the children, with the subtracted register first and the result second.
int32_t PGIntSubNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_INT_SUB))
        IntError(__LINE__, "a node of the wrong kind");
    const int32_t type = PGGetAttrCode(expression);
    const int32_t reg_type = PGGetRegisterType(expression);
    ILNode* a = IL_Op(expression, 1);
    ILNode* b = IL_Op(expression, 2);
    ILNode* borrow = IL_Op(expression, 3);
    PGImmediate v = {};
    int32_t is_immediate = 0;
    if (IsKind(a, IL_IMMEDIATE)) {
        v = PGImmediateValue(a);
        // An immediate that does not fit eight signed bits is left to the register request below,
        // which refuses it; a small one other than 0 gets as far as the explicit test.
        is_immediate = v.revise != 0 || PGIsImmS8(v);
    }
    int32_t s1 = -1, s2 = -1;
    if (is_immediate) {
        s2 = pgOperandRegister(b, type, reg_type);
    } else {
        PGRequireRegister(a, PGRequiredRegNo(a), type);
        PGRequireRegister(b, PGRequiredRegNo(b), type);
        // Both sources are looked up before either is released, and both are free by the time the
        // destination is defined, so that the result can take the first one's register.
        s1 = PGSearchRegister(a, reg_type);
        s2 = PGSearchRegister(b, reg_type);
        PGFreeRegister(s1);
        PGFreeRegister(s2);
    }
    const int32_t d = PGDefineRegister(destination, type);
    PsOperand o1, o2;
    uint32_t code = 0;
    if (is_immediate) {
        if (v.value != 0)
            IntError(__LINE__, "a subtraction from an immediate other than 0");
        code = KXNEG;
        if (borrow) {
            if (pgOperandRegister(borrow, type, reg_type) != PG_TRegister())
                IntError(__LINE__, "illegal register for KXNEGC");
            code = KXNEGC;
        }
        if (PG_RegisterClass(s2) != RCLASS_GENERAL || PG_RegisterClass(d) != RCLASS_GENERAL) {
            PGFreeRegister(d);
            return 0;
        }
    } else {
        if (d != s1)
            IntError(__LINE__, "the target register differs from the register of the node's first child");
        if (borrow && pgOperandRegister(borrow, type, reg_type) == PG_TRegister()) {
            code = KXSUBC;
        } else if (IsPair(destination)) {
            if (borrow)
                IntError(__LINE__, "illegal register for KXSUBC");
            code = KXSUBV;
        } else {
            code = KXSUB;
        }
    }
    PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)s2), PS_opnd_reg(&o2, (uint32_t)d));
    PGFreeRegister(d);
    return 0;
}
