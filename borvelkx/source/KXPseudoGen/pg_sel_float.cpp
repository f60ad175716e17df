/*
 * The floating-point selectors: arithmetic, the vector products, the
 * multiply-add, conversions through FPUL and register copies.
 *
 * The unit computes in single or double precision by a mode; the code follows
 * from the node's type, or is always the double one when every value lives in
 * a double register (pseudo,no_single_precision_arithmetic).  The instructions
 * that only some units have (the square root of a single value, the vector
 * products, the reciprocal square root, sine and cosine) are refused on the
 * models without them.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Selects floating-point instructions for arithmetic, conversions and copies. The arithmetic
// selectors share FloatOperands, which places the children in registers, frees them and then
// defines the destination, so that the result can land on its first source as the two-address
// forms require. ByPrecision then maps the node's type and the single-precision option to an
// opcode, and model checks guard the instructions that not every unit has. Conversions and copies
// handle registers themselves, because their rules on FPUL and on overlapping source and
// destination differ. FloatError never returns, so a failed check emits nothing further.
#define PG_FLOAT_SOURCE "KXPseudoGen/float_node"

[[noreturn]] static void FloatError(int line, const char* text) { LogicalError(PG_FLOAT_SOURCE, line, 1, text, nullptr); }

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

/* The unit of the models with double precision (and so the single square root). */
static bool HasDoubleUnit(void) { return PG_ProcessorKind() == 4 || (PG_IsKxmModel() && MD_CpuRecordHasFpu()); }
/* The vector unit, and its newest instructions. */
static bool HasVectorUnit(void) { return PG_ProcessorKind() == 4; }
// Builds on HasVectorUnit, so the newest instructions need both processor kind 4 and the matching
// CPU record.
static bool HasNewestUnit(void) { return HasVectorUnit() && MD_CpuRecordIsKxgLine(); }

// Entries beyond the requested operand count stay -1, so a caller may read only as many sources as
// it asked for.
struct FloatRegisters {
    int32_t s[3] = {-1, -1, -1};
    int32_t d = -1;
};

// The caller must pass a count from 1 to 3. Children are required in registers with the type of
// the node, not their own. The destination is returned still held, and the caller frees it after
// emitting.
static FloatRegisters FloatOperands(int32_t kind, ILNode* node, ILNode* destination, int32_t count)
{
    if (!IsKind(node, kind))
        FloatError(__LINE__, "a node of the wrong kind");
    const int32_t type = PGGetAttrCode(node);
    const int32_t reg_type = PGGetRegisterType(node);
    FloatRegisters r;
    ILNode* child[3] = {IL_Op(node, 1), count > 1 ? IL_Op(node, 2) : nullptr, count > 2 ? IL_Op(node, 3) : nullptr};
    for (int32_t i = 0; i < count; ++i)
        PGRequireRegister(child[i], PGRequiredRegNo(child[i]), type);
    // Lookup waits until all children have been placed, so the numbers reflect the final
    // arrangement even if placing a later child affected an earlier one.
    for (int32_t i = 0; i < count; ++i)
        r.s[i] = PGSearchRegister(child[i], reg_type);
    // Freeing before the destination is defined is essential: most callers insist that the
    // destination equal the first source, which could not be granted while that source was still
    // held.
    for (int32_t i = 0; i < count; ++i)
        PGFreeRegister(r.s[i]);
    r.d = PGDefineRegister(destination, type);
    return r;
}

/* The single or double code by the node's type. */
static uint32_t ByPrecision(const ILNode* node, uint32_t single, uint32_t dbl)
{
    const uint32_t header = IL_Header(node);
    // Either of these two header bits disqualifies the node, whatever its attribute code says;
    // IsPlainSingle applies the same mask.
    if (header & ((1u << 19) | (1u << 21)))
        FloatError(__LINE__, "an invalid attribute for the node");
    switch (PGGetAttrCode(node)) {
    // With the option on, a 4-byte type still takes the double opcode, because every value then
    // lives in a double register. For an addition this means FADD instead of FADDS.
    case ATTR_FLOAT_4: return opt_pseudo_no_single_precision_arithmetic ? dbl : single;
    case ATTR_FLOAT_8: return dbl;
    default: FloatError(__LINE__, "an invalid attribute for the node");
    }
}

// For instructions that exist in single precision only. It does not consult the option, so callers
// test that separately.
static bool IsPlainSingle(const ILNode* node)
{
    return !(IL_Header(node) & ((1u << 19) | (1u << 21))) && PGGetAttrCode(node) == ATTR_FLOAT_4;
}

// The second child is the source operand and the first is both input and result. For a subtraction
// a - b, a sits in the destination register and b is emitted first.
static void TwoOperands(int32_t kind, ILNode* node, ILNode* destination, uint32_t single, uint32_t dbl)
{
    const FloatRegisters r = FloatOperands(kind, node, destination, 2);
    if (r.d != r.s[0])
        FloatError(__LINE__, "the target register differs from the register of the node's first child");
    PsOperand o1, o2;
    PS_emit(ByPrecision(node, single, dbl), 0, PS_opnd_reg(&o1, (uint32_t)r.s[1]), PS_opnd_reg(&o2, (uint32_t)r.d));
    PGNoteFloatUse();
    PGFreeRegister(r.d);
}

int32_t PGFloatAddNode(ILNode* expression, ILNode* destination)
{
    TwoOperands(IL_FLOAT_ADD, expression, destination, KXFADDS, KXFADD);
    return 0;
}

int32_t PGFloatSubNode(ILNode* expression, ILNode* destination)
{
    TwoOperands(IL_FLOAT_SUB, expression, destination, KXFSUBS, KXFSUB);
    return 0;
}

int32_t PGFloatDivNode(ILNode* expression, ILNode* destination)
{
    TwoOperands(IL_FLOAT_DIV, expression, destination, KXFDIVS, KXFDIV);
    return 0;
}

// Covers three instructions, told apart by register classes after allocation: an inner product, a
// vector by matrix transform, and the ordinary multiplication for any other combination.
int32_t PGFloatMpyNode(ILNode* expression, ILNode* destination)
{
    const FloatRegisters r = FloatOperands(IL_FLOAT_MPY, expression, destination, 2);
    ILNode* first = IL_Op(expression, 1);
    const bool register_destination = IsKind(destination, IL_REG) || IsKind(destination, IL_OPT_REG);
    // An inner product of vectors delivers a single value into the last element of the first
    // vector, so the usual rule of destination equal to first source is replaced by a comparison
    // with the pair's last register.
    if (register_destination && IsKind(first, IL_PAIR)) {
        if (!IL_ListLast(first) || PGRequiredRegNo(IL_ListLast(first)) != r.d)
            FloatError(__LINE__, "the inner product does not go to the last register of the vector");
    } else if (r.d != r.s[0]) {
        FloatError(__LINE__, "the target register differs from the register of the node's first child");
    }
    const int32_t cd = PG_RegisterClass(r.d), c1 = PG_RegisterClass(r.s[0]), c2 = PG_RegisterClass(r.s[1]);
    PsOperand o1, o2;
    if (cd == RCLASS_SINGLE && c1 == RCLASS_VECTOR && c2 == RCLASS_VECTOR) {
        if (!HasVectorUnit())
            FloatError(__LINE__, "an inner product on a model without the vector instructions");
        // The second operand is the first vector itself, not r.d, since r.d names just the one
        // element that receives the result.
        PS_emit(KXFIPR, 0, PS_opnd_reg(&o1, (uint32_t)r.s[1]), PS_opnd_reg(&o2, (uint32_t)r.s[0]));
    } else if (cd == RCLASS_VECTOR && c1 == RCLASS_VECTOR && c2 == RCLASS_MATRIX) {
        if (!HasVectorUnit())
            FloatError(__LINE__, "a vector transform on a model without the vector instructions");
        // Here r.d can stand for the first vector, as the check above has already made the two
        // equal.
        PS_emit(KXFTRV, 0, PS_opnd_reg(&o1, (uint32_t)r.s[1]), PS_opnd_reg(&o2, (uint32_t)r.d));
    } else {
        PS_emit(ByPrecision(expression, KXFMULS, KXFMUL), 0, PS_opnd_reg(&o1, (uint32_t)r.s[1]),
                PS_opnd_reg(&o2, (uint32_t)r.d));
    }
    PGFreeRegister(r.d);
    return 0;
}

// The operand is both read and rewritten, so one register is emitted. The notes flag decides
// whether PGNoteFloatUse is called; the square root passes false, the absolute value and negation
// true.
static void OneOperand(int32_t kind, ILNode* node, ILNode* destination, uint32_t single, uint32_t dbl, bool notes)
{
    const FloatRegisters r = FloatOperands(kind, node, destination, 1);
    if (r.d != r.s[0])
        FloatError(__LINE__, "the target register differs from the register of the node's first child");
    const uint32_t code = ByPrecision(node, single, dbl);
    // The test is on the chosen opcode rather than the node's type, because ByPrecision may
    // already have replaced the single form by the double one.
    if (code == KXFSQRTS && !HasDoubleUnit())
        FloatError(__LINE__, "a square root on a unit without one");
    PsOperand o;
    PS_emit(code, 0, PS_opnd_reg(&o, (uint32_t)r.d));
    if (notes)
        PGNoteFloatUse();
    PGFreeRegister(r.d);
}

int32_t PGFloatSqrtNode(ILNode* expression, ILNode* destination)
{
    OneOperand(IL_FLOAT_SQRT, expression, destination, KXFSQRTS, KXFSQRT, false);
    return 0;
}

int32_t PGFloatAbsNode(ILNode* expression, ILNode* destination)
{
    OneOperand(IL_FLOAT_ABS, expression, destination, KXFABSS, KXFABS, true);
    return 0;
}

int32_t PGFloatNegNode(ILNode* expression, ILNode* destination)
{
    OneOperand(IL_FLOAT_NEG, expression, destination, KXFNEGS, KXFNEG, true);
    return 0;
}

int32_t PGFloatReciprocalNode(ILNode* expression, ILNode* destination)
{
    const FloatRegisters r = FloatOperands(IL_FLOAT_RECIPROCAL, expression, destination, 1);
    if (r.d != r.s[0])
        FloatError(__LINE__, "an invalid register");
    // Type, option and model are checked one after the other so that each refusal has its own
    // message; all must pass before the in-place instruction is emitted.
    if (!IsPlainSingle(expression))
        FloatError(__LINE__, "an invalid attribute");
    if (opt_pseudo_no_single_precision_arithmetic)
        FloatError(__LINE__, "the reciprocal square root exists only in single precision");
    if (!HasNewestUnit())
        FloatError(__LINE__, "a reciprocal square root on a model without one");
    PsOperand o;
    PS_emit(KXFSRRA, 0, PS_opnd_reg(&o, (uint32_t)r.d));
    PGFreeRegister(r.d);
    return 0;
}

int32_t PGFloatMpyAddSubNode(ILNode* expression, ILNode* destination)
{
    const FloatRegisters r = FloatOperands(IL_FLOAT_MPY_ADDSUB, expression, destination, 3);
    // The instruction accepts its first factor in FR0 alone, so the allocator must have placed it
    // there already; nothing is moved at this point.
    if (r.s[0] != PSR_FR0)
        FloatError(__LINE__, "a multiply-add whose first factor is not in FR0");
    if (!IsPlainSingle(expression))
        FloatError(__LINE__, "an invalid attribute");
    if (opt_pseudo_no_single_precision_arithmetic)
        FloatError(__LINE__, "the multiply-add exists only in single precision");
    PsOperand o1, o2, o3;
    PS_emit(KXFMAC, 0, PS_opnd_reg(&o1, (uint32_t)r.s[0]), PS_opnd_reg(&o2, (uint32_t)r.s[1]),
            PS_opnd_reg(&o3, (uint32_t)r.s[2]));
    PGNoteFloatUse();
    PGFreeRegister(r.d);
    return 0;
}

/* --- Conversions and copies ---------------------------------------------------------- */

int32_t PGFloatConvertNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_FLOAT_CONVERT))
        FloatError(__LINE__, "a node of the wrong kind");
    ILNode* source = IL_Op(expression, 1);
    PGRequireRegister(source, PGRequiredRegNo(destination), PGGetAttrCode(source));
    const int32_t s = PGSearchRegister(source, PGGetRegisterType(source));
    PGFreeRegister(s);
    const int32_t d = PGDefineRegister(destination, PGGetAttrCode(expression));
    // Each form pairs an opcode with the side on which FPUL must stand: true for the source, false
    // for the destination.
    struct Form {
        uint32_t code;
        bool source_is_fpul;
    };
    // Indexed directly by the node's conversion format, so the order of the rows is significant.
    // Format 1 gives FLOAT and reads FPUL, format 0 gives FCNVDS and writes it, and formats 2 and
    // 7 share FTRC.
    static const Form forms[8] = {
        {KXFCNVDS, false}, {KXFLOAT, true}, {KXFTRC, false}, {KXFLOATS, true},
        {KXFTRCS, false},  {KXFCNVSD, true}, {KXFSCA, true},  {KXFTRC, false},
    };
    const int32_t format = Lil_GetField(expression, LF_ConvertFormat);
    // Guards the table index; eight rows allow 0 to 7.
    if (format < 0 || format > 7)
        FloatError(__LINE__, "an invalid conversion format");
    const Form& f = forms[format];
    // One side of a conversion has to be FPUL. For format 3 that is s, for format 4 it is d; the
    // other side is not restricted here.
    if ((f.source_is_fpul ? s : d) != PSR_FPUL)
        FloatError(__LINE__, "a register other than FPUL allocated to the instruction");
    if (f.code == KXFSCA && !HasNewestUnit())
        FloatError(__LINE__, "sine and cosine on a model without the instruction");
    PsOperand o1, o2;
    PS_emit(f.code, 0, PS_opnd_reg(&o1, (uint32_t)s), PS_opnd_reg(&o2, (uint32_t)d));
    PGNoteFloatUse();
    PGFreeRegister(d);
    return 0;
}

int32_t PGFloatCopyNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_FLOAT_COPY))
        FloatError(__LINE__, "a node of the wrong kind");
    const int32_t type = PGGetAttrCode(expression);
    const int32_t reg_type = PGGetRegisterType(expression);
    ILNode* source = IL_Op(expression, 1);
    PGRequireRegister(source, PGRequiredRegNo(source), type);
    const int32_t s = PGSearchRegister(source, reg_type);
    int32_t d;
    // When both sides are the same leaf, the source is released first so that the definition can
    // receive the same register. Otherwise the source stays held while the destination is defined,
    // which keeps its value from being given away before the move reads it.
    if (destination && PGIsSameLeaf(source, destination)) {
        PGFreeRegister(s);
        d = PGDefineRegister(destination, type);
    } else {
        d = PGDefineRegister(destination, type);
        PGFreeRegister(s);
    }
    // A copy onto itself needs no instruction, unless the nop option asks for it to be emitted
    // anyway.
    if (s != d || opt_pseudo_support_nop) {
        PsOperand o1, o2;
        if (type == ATTR_FLOAT_4 && !opt_pseudo_no_single_precision_arithmetic) {
            PS_emit(KXFMOVS, 0, PS_opnd_reg(&o1, (uint32_t)s), PS_opnd_reg(&o2, (uint32_t)d));
        } else if (type == ATTR_FLOAT_4 || type == ATTR_FLOAT_8) {
            // A double is copied as two single moves, its number n mapping to singles 2n-51 and
            // 2n-50. Copying 30 to 32 moves 9 to 13 and then 10 to 14. Different doubles map to
            // disjoint pairs, so the first move cannot overwrite what the second reads.
            PS_emit(KXFMOVS, 0, PS_opnd_reg(&o1, (uint32_t)(2 * s - 51)), PS_opnd_reg(&o2, (uint32_t)(2 * d - 51)));
            PS_emit(KXFMOVS, 0, PS_opnd_reg(&o1, (uint32_t)(2 * s - 50)), PS_opnd_reg(&o2, (uint32_t)(2 * d - 50)));
        } else {
            FloatError(__LINE__, "an invalid data type");
        }
        PGNoteFloatUse();
    }
    PGFreeRegister(d);
    return 0;
}
