/*
 * Instruction classes of LIL statements.  A statement is sorted by the shape of
 * its assignment (what is stored, what is loaded, which operation computes the
 * source) into one of the classes whose rows the model tables hold.  The simple
 * correspondences (source kind, code or special register to class) are tables;
 * the code below handles only the forms whose class depends on more than one
 * field.  A form that no rule covers is an invalid node.
 */
#include <cstring>

#include "BackMain/checked_arith.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "MD/md_lil_fields.h"
#include "MD/md_regs.h"
#include "MD/md_tables.h"
#include "Option/kx_option.h"

// A macro rather than a function, so that __LINE__ names the place that rejected the node. Each
// use stands where no class can be given and control must not go on: several cases and functions
// below end with it and have no return after it.
#define InvalidNode() LogicalError(MD_LOCALFUNC_SOURCE, __LINE__, 1, "不正なノードです", nullptr)

namespace {

// One row of a lookup table. The key may be 0, as for convert format 0, but instr_class must not
// be: Lookup answers 0 for a key that has no row.
struct KindClass {
    int32_t key;
    int32_t instr_class;
};

/* Source kinds of an assignment whose class depends on nothing else. */
const KindClass kSourceKindClasses[] = {
    {IL_LOAD_ADDRESS, 50}, {IL_INT_COPY, 47}, {IL_INT_ADD, 38}, {IL_INT_SUB, 38}, {IL_DSP_REPEAT, 38},
    {IL_INT_COMP, 44}, {IL_AND, 45}, {IL_OR, 45}, {IL_EXCLUSIVE_OR, 45}, {IL_SIGN_EXTEND, 48},
    {IL_BITFIELD_GET, 48}, {IL_BITFIELD_PUT, 48}, {IL_LEFT_SHIFT, 49}, {IL_RIGHT_SHIFT, 49},
    {IL_LEFT_ROTATE, 49}, {IL_RIGHT_ROTATE, 49}, {IL_MACHINE_CALL, 99}, {IL_SYS_CODE, 70},
    {IL_FLOAT_ABS, 83}, {IL_FLOAT_NEG, 83}, {IL_FLOAT_COPY, 94}, {IL_FLOAT_COMP, 92},
    {IL_FLOAT_RECIPROCAL, 117}, {IL_SWAP, 121}, {IL_XTRCT, 122}, {IL_CLIP, 126},
};

/* Statement kinds that are not assignments. */
const KindClass kStatementKindClasses[] = {
    {IL_ENTRY_INFO, 100}, {IL_LIL_ASSIGNED_GOTO, 95}, {IL_BRANCH_TABLE, 95}, {IL_LIL_RETURN, 97},
    {IL_MACHINE_CALL, 99}, {IL_PREFETCH, 101}, {IL_SYS_CODE, 38},
};

/* Float arithmetic: class for single, class for double precision. */
struct FloatKindClass {
    int32_t kind;
    // Picked by FloatPrecisionClass from the attribute of the operation: 4-byte float takes the
    // first, 8-byte float the second. The rows must keep this order, in which the single class is
    // the higher number, as in 77 and 76 for FLOAT_ADD.
    int32_t single_class, double_class;
};
// AssignClass searches this table last, so FLOAT_MPY gets here only when neither its destination
// nor its first operand is a PAIR.
const FloatKindClass kFloatKindClasses[] = {
    {IL_FLOAT_ADD, 77, 76}, {IL_FLOAT_SUB, 77, 76}, {IL_FLOAT_MPY_ADDSUB, 77, 76},
    {IL_FLOAT_MPY, 79, 78}, {IL_FLOAT_DIV, 81, 80}, {IL_FLOAT_SQRT, 91, 90},
};

// Keyed by LF_ConvertFormat. Formats 0 and 5 share class 84; each other format has a class of its
// own.
const KindClass kConvertFormatClasses[] = {{0, 84}, {5, 84}, {1, 88}, {2, 86}, {3, 89}, {4, 87}, {6, 85}};

/* MACHINE_CODE opcodes as the source of an assignment, and as a statement. */
const KindClass kMachineCodeSourceClasses[] = {
    {0, 103}, {1, 104}, {2, 47}, {16, 47}, {3, 105}, {4, 106}, {6, 38}, {7, 38}, {8, 38},
    {9, 58}, {11, 107}, {12, 107}, {13, 107}, {14, 108}, {15, 21},
};
// Opcodes 6, 7, 8, 9, 11 and 12 are accepted only as the source of an assignment and have no row
// here. An opcode found in both tables has the same class in both, so a change to one row belongs
// in the other too.
const KindClass kMachineCodeStatementClasses[] = {
    {0, 103}, {1, 104}, {2, 47}, {16, 47}, {3, 105}, {4, 106}, {13, 107}, {14, 108}, {15, 21},
};

// The codes of this table and the next do not overlap: 3 and 4 are valid only as a source, 0 to 2
// only as a statement. A code in the wrong position finds no row and is rejected.
const KindClass kMemDirectSourceClasses[] = {{3, 112}, {4, 113}};
const KindClass kMemDirectStatementClasses[] = {{0, 109}, {1, 110}, {2, 111}};

/* SPECIAL_COPY into a special register (FPUL and SR are decided in the code). */
const KindClass kSpecialCopyToClasses[] = {
    {LILREG_FPSCR, 66}, {LILREG_MACH, 68}, {LILREG_MACL, 68}, {LILREG_SR_S, 71},
    {LILREG_GBR, 72},   {LILREG_VBR, 73},  {LILREG_TBR, 75},
};
/* SPECIAL_COPY out of a special register (SR is decided in the code). */
const KindClass kSpecialCopyFromClasses[] = {
    {LILREG_FPSCR, 54}, {LILREG_FPUL, 52}, {LILREG_MACH, 56}, {LILREG_MACL, 56},
    {LILREG_PR, 57},    {LILREG_GBR, 60},  {LILREG_VBR, 61},  {LILREG_TBR, 63},
};
/* A load into a special register inside a COMBINE, and a store of one. */
const KindClass kCombineLoadSpecialClasses[] = {
    {LILREG_FPSCR, 14}, {LILREG_FPUL, 15}, {LILREG_MACH, 16}, {LILREG_MACL, 16},
    {LILREG_PR, 17},    {LILREG_SR, 18},   {LILREG_GBR, 19},  {LILREG_VBR, 20},
};
// Each class is 17 above the one for loading the same register: FPSCR is 14 when loaded and 31
// when stored.
const KindClass kCombineStoreSpecialClasses[] = {
    {LILREG_FPSCR, 31}, {LILREG_FPUL, 32}, {LILREG_MACH, 33}, {LILREG_MACL, 33},
    {LILREG_PR, 34},    {LILREG_SR, 35},   {LILREG_GBR, 36},  {LILREG_VBR, 37},
};

// Linear search in which the first matching row wins. The result 0 means no row, which lets
// callers test and return in one if and go on to their next rule on a miss.
template <size_t N> int32_t Lookup(const KindClass (&table)[N], int32_t key)
{
    for (const KindClass& e : table)
        if (e.key == key)
            return e.instr_class;
    return 0;
}

bool IsDspRegister(int32_t reg) { return reg >= LILREG_DSP_FIRST && reg <= LILREG_DSP_LAST; }
int32_t Reg(const ILNode* n) { return n ? MD_GetRegisterNumberOfLeaf(n) : 0; }
// A missing leaf answers 4 because callers only compare the part with 0: absence must not look
// like part 0.
int32_t Part(const ILNode* n) { return n ? MD_GetRegisterPartOfLeaf(n) : 4; }
bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
// OPT_REG is deliberately outside this test, so a float access through an OPT_REG is not split by
// its displacement in LoadClass and StoreClass.
bool IsOptLeaf(const ILNode* n) { return IsKind(n, IL_LIL_OPT_TEMP) || IsKind(n, IL_LIL_OPT_ID); }
bool IsImmediate(const ILNode* n, int64_t value) { return IsKind(n, IL_IMMEDIATE) && Lil_ImmediateValue(n) == value; }
ILNode* Dest(ILNode* assign) { return IL_Op(assign, 1); }
ILNode* Src(ILNode* assign) { return IL_Op(assign, 2); }

/* DSP memory access by the X and Y bus marks: X, Y, other. */
int32_t DspAccessClass(const ILNode* access, int32_t x_class)
{
    // The X mark is tested first and wins if both are set. The three classes must be consecutive:
    // loads pass 4 and get 4, 5 or 6, stores pass 23 and get 23, 24 or 25.
    if (Lil_HasFlag23(access))
        return x_class;
    if (Lil_HasFlag24(access))
        return x_class + 1;
    return x_class + 2;
}

// Both ranges include their ends: 127 gives 50, 128 gives 51, 52487 gives 51 and 52488 gives 1.
// Class 1 is also what LoadClass gives an integer load without the 12-bit displacement form.
int32_t SmallConstantClass(int64_t value)
{
    if (value >= -128 && value <= 127)
        return 50;
    if (value >= -52488 && value <= 52487)
        return 51;
    return 1;
}

/* The integer value of a dictionary constant, when it is an integer that fits. */
bool IntegerConstant(const Csym* c, int64_t* value)
{
    // On every false return the output is left unwritten, so the caller may read it only after
    // true.
    if (!c || Csym_Type(c) != ATTR_KIND_INTEGER)
        return false;
    const int32_t size = c->ByteSize;
    const bool is_signed = (c->Attribute & ATTRIB_IS_SIGNED) != 0;
    const uint32_t low = Csym_Low(c);
    switch (size) {
    // The low word is cut to the constant's size and then extended by its signedness, because the
    // class depends on the signed value. A 1-byte 0xFF is -1 when signed, giving class 50, but 255
    // when unsigned, giving class 51.
    case 1: *value = is_signed ? (int64_t)(int8_t)low : (int64_t)(uint8_t)low; return true;
    case 2: *value = is_signed ? (int64_t)(int16_t)low : (int64_t)(uint16_t)low; return true;
    case 4: *value = is_signed ? (int64_t)(int32_t)low : (int64_t)low; return true;
    case 8: {
        const uint64_t v = ((uint64_t)Csym_High(c) << 32) | low;
        // An unsigned value above INT64_MAX would turn negative in the cast. All bits set would
        // become -1 and pass for a small constant; refusing it makes the caller answer class 1.
        if (!is_signed && v > (uint64_t)INT64_MAX)
            return false;
        *value = (int64_t)v;
        return true;
    }
    default: return false;
    }
}

int32_t LoadConstantClass(ILNode* dest, ILNode* src)
{
    // Tested before the type and the value, so a constant going into SR is class 46 whatever it
    // is.
    if (Reg(dest) == LILREG_SR)
        return 46;
    ILNode* value = IL_Op(src, 1);
    switch (Lil_TypeKind(src)) {
    case ATTR_KIND_INTEGER:
        if (IsKind(value, IL_IMMEDIATE))
            return SmallConstantClass(Lil_ImmediateValue(value));
        if (IsKind(value, IL_LIL_CONST)) {
            // The type of the load decides here, not the symbol's value. A pointer constant gets
            // 51 on the two KXM models and 1 on the others.
            if (MD_GetValueAttrCode(src) == ATTR_POINTER) {
                const int32_t model = MD_GetMachineModel();
                return model == MD_MODEL_KXM || model == MD_MODEL_KXMFPU ? 51 : 1;
            }
            int64_t v = 0;
            if (IntegerConstant(IL_WordPtr<Csym>(value, IL_WORD_SYMBOL), &v))
                return SmallConstantClass(v);
            return 1;
        }
        InvalidNode();
    case ATTR_KIND_FLOAT: {
        if (IsKind(value, IL_IMMEDIATE))
            return 94;
        if (IsKind(value, IL_LIL_CONST)) {
            const Csym* c = IL_WordPtr<Csym>(value, IL_WORD_SYMBOL);
            // Only a 4-byte float without a base symbol can be judged by its bits. Anything else,
            // 8-byte constants included, falls to class 11.
            if (c && Csym_AttrCode(c) == ATTR_FLOAT_4 && c->BaseSymbol == nullptr) {
                const uint32_t bits = Csym_Low(c);
                if (!IsNaNFloat(bits) && !IsInfFloat(bits)) {
                    float f;
                    // Copying the bytes reads the bit pattern as a float without breaking the
                    // aliasing rules. For instance 0x3F800000 is 1.0 and gives 94, while
                    // 0x40000000 is 2.0 and gives 11.
                    std::memcpy(&f, &bits, sizeof f);
                    if (f == 0.0f || f == 1.0f)
                        return 94;
                }
            }
            return 11;
        }
        InvalidNode();
    }
    default:
        InvalidNode();
    }
}

int32_t LoadClass(ILNode* dest, ILNode* load)
{
    switch (Lil_TypeKind(load)) {
    case ATTR_KIND_INTEGER:
        return Lil_GetField(load, LF_LoadIsDisp12) ? 2 : 1;
    case ATTR_KIND_FLOAT: {
        if (Lil_GetField(load, LF_LoadIsDisp12))
            return 12;
        // The order of the float tests matters: the 12-bit form has already left with 12, and the
        // displacement counts only for an optimizer temporary or identifier.
        if (!IsOptLeaf(dest))
            return 8;
        ILNode* disp = IL_Op(load, 2);
        if (IsImmediate(disp, 0))
            return 8;
        // A LIL_CONST displacement is not evaluated, so it is class 9 whatever its value; only an
        // IMMEDIATE 0 takes class 8 above. Any other kind of displacement gives 10.
        if (IsKind(disp, IL_IMMEDIATE) || IsKind(disp, IL_LIL_CONST))
            return 9;
        return 10;
    }
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM:
        return DspAccessClass(load, 4);
    default:
        InvalidNode();
    }
}

int32_t StoreClass(ILNode* store, ILNode* src)
{
    switch (Lil_TypeKind(store)) {
    case ATTR_KIND_INTEGER:
        return Lil_GetField(store, LF_StoreIsDisp12) ? 22 : 21;
    case ATTR_KIND_FLOAT: {
        if (Lil_GetField(store, LF_StoreIsDisp12))
            return 30;
        // Mirrors LoadClass with the stored value in the role of the destination, except that a
        // LIL_CONST value also goes on to the displacement tests. Classes 27, 28 and 29 answer to
        // 8, 9 and 10 there.
        if (!IsOptLeaf(src) && !IsKind(src, IL_LIL_CONST))
            return 27;
        ILNode* disp = IL_Op(store, 2);
        if (IsImmediate(disp, 0))
            return 27;
        if (IsKind(disp, IL_IMMEDIATE) || IsKind(disp, IL_LIL_CONST))
            return 28;
        return 29;
    }
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM:
        return DspAccessClass(store, 23);
    default:
        InvalidNode();
    }
}

/* The register whose kind decides a DSP code 2 or 16: that of the given node, or of
 * its second element when it is a PAIR. */
int32_t DspTargetRegister(ILNode* n)
{
    if (IsKind(n, IL_PAIR))
        n = MD_GetNthOperand(n, 2);
    return Reg(n);
}

int32_t DspClass(ILNode* dsp, ILNode* target)
{
    const int32_t code = Lil_GetField(dsp, LF_LilDspCode);
    switch (code) {
    case 10: return 125;
    case 18:
    case 19: return 70;
    case 2:
    case 16: {
        const int32_t r = DspTargetRegister(target);
        return r == LILREG_A0 || r == LILREG_A1 || r == LILREG_X0 || r == LILREG_Y0 ? 124 : 123;
    }
    default:
        // Codes 2, 10 and 16 were settled above, so this range stands for the remaining codes from
        // 1 to 17. Code 0 and codes above 19 are invalid.
        if (code >= 1 && code <= 17)
            return 123;
        InvalidNode();
    }
}

int32_t SpecialCopyClass(ILNode* dest, ILNode* src)
{
    // The destination is judged before the source: a copy between two special registers takes the
    // class of the one written.
    const int32_t to = Reg(dest);
    const bool single = MD_GetValueAttrCode(src) == ATTR_FLOAT_4;
    if (to == LILREG_FPUL)
        return single ? 94 : 64;
    // Part 0 of SR shares class 70 with the DSP registers; any other part gets 71. The read side
    // below splits the same way into 58 and 59.
    if (to == LILREG_SR)
        return Part(dest) != 0 ? 71 : 70;
    if (IsDspRegister(to))
        return 70;
    if (int32_t c = Lookup(kSpecialCopyToClasses, to))
        return c;
    // Must stay between the two table lookups. A single float copied into FPSCR is still 66, while
    // one copied out of FPUL is 94 and does not reach the 52 of the source table.
    if (single)
        return 94;
    ILNode* from_leaf = IL_Op(src, 1);
    const int32_t from = Reg(from_leaf);
    if (from == LILREG_SR)
        return Part(from_leaf) != 0 ? 59 : 58;
    if (IsDspRegister(from))
        return 58;
    if (int32_t c = Lookup(kSpecialCopyFromClasses, from))
        return c;
    InvalidNode();
}

int32_t IntMpyClass(ILNode* dest, ILNode* src)
{
    if (IsKind(dest, IL_PAIR))
        return 40;
    const bool to_opt_reg = IsKind(dest, IL_OPT_REG);
    // With this option a 4-byte product left in MACL is put in class 40, the class of a product
    // with a PAIR destination. Without it the same product ends in 39.
    if (opt_md_32bit_int_mpy_latency_is_same_with_64bit && to_opt_reg && Reg(dest) == LILREG_MACL) {
        const TypePair t = IL_GetNodeType(src);
        const int32_t attr = MD_GetValueAttrCode(src);
        // Pointers and structures are excluded by type code and keep class 39 even under the
        // option.
        if (!(t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) &&
            (attr == ATTR_SIGNED_INT_4 || attr == ATTR_UNSIGNED_INT_4))
            return 40;
    }
    if (to_opt_reg && Reg(dest) >= LILREG_R0 && Reg(dest) <= LILREG_R15)
        return 41;
    return 39;
}

int32_t BitOpClass(ILNode* dest, ILNode* src)
{
    // The destination matters only for codes 4 to 7. For example code 5 is 129 into a LIL_MEM and
    // 128 otherwise, while code 2 is 127 either way.
    const int32_t code = Lil_GetField(src, LF_BitOpCode);
    const bool to_memory = IsKind(dest, IL_LIL_MEM);
    if (code >= 4 && code <= 6)
        return to_memory ? 129 : 128;
    if (code == 7)
        return to_memory ? 127 : 128;
    if ((code >= 1 && code <= 3) || (code >= 8 && code <= 10))
        return 127;
    InvalidNode();
}

int32_t FloatPrecisionClass(const FloatKindClass& row, ILNode* src)
{
    const int32_t attr = MD_GetValueAttrCode(src);
    if (attr == ATTR_FLOAT_4)
        return row.single_class;
    if (attr == ATTR_FLOAT_8)
        return row.double_class;
    InvalidNode();
}

int32_t AssignClass(ILNode* assign)
{
    ILNode* dest = Dest(assign);
    ILNode* src = Src(assign);
    if (!dest || !src)
        InvalidNode();
    // A store is classed before the source kind is looked up. Otherwise an INT_COPY written to
    // memory would be taken for a register copy, class 47.
    if (IsKind(dest, IL_STORE))
        return StoreClass(dest, src);
    const int32_t kind = IL_Kind(src);
    if (int32_t c = Lookup(kSourceKindClasses, kind))
        return c;
    switch (kind) {
    case IL_LOAD_CONSTANT: return LoadConstantClass(dest, src);
    case IL_LOAD: return LoadClass(dest, src);
    case IL_NOT: {
        ILNode* operand = IL_Op(src, 1);
        // Inverting part 0 of SR gets 58, the class SpecialCopyClass gives to reading it; other
        // operands share 45 with AND and OR.
        return Reg(operand) == LILREG_SR && Part(operand) == 0 ? 58 : 45;
    }
    case IL_INT_MPY: return IntMpyClass(dest, src);
    case IL_INT_DIV: return Lil_GetField(src, LF_IntDivIsLogical) ? 43 : 42;
    case IL_FLOAT_MPY:
        // The destination is tested first, so a product with PAIRs on both sides is 116, not 115.
        // With neither, the break leads to the precision table after the switch.
        if (IsKind(dest, IL_PAIR))
            return 116;
        if (IsKind(IL_Op(src, 1), IL_PAIR))
            return 115;
        break;
    case IL_FLOAT_CONVERT:
        if (int32_t c = Lookup(kConvertFormatClasses, Lil_GetField(src, LF_ConvertFormat)))
            return c;
        InvalidNode();
    case IL_SPECIAL_COPY: return SpecialCopyClass(dest, src);
    case IL_MACHINE_CODE:
        if (int32_t c = Lookup(kMachineCodeSourceClasses, Lil_GetField(src, LF_MachineCodeOpCode)))
            return c;
        InvalidNode();
    case IL_MEM_DIRECT:
        if (int32_t c = Lookup(kMemDirectSourceClasses, Lil_GetField(src, LF_MemDirectCode)))
            return c;
        InvalidNode();
    case IL_LIL_MAC: {
        const int32_t attr = MD_GetValueAttrCode(src);
        // Only the signed 2-byte and 4-byte types are accepted; an unsigned MAC is an invalid
        // node.
        if (attr == ATTR_SIGNED_INT_2)
            return 119;
        if (attr == ATTR_SIGNED_INT_4)
            return 120;
        InvalidNode();
    }
    case IL_LIL_DSP: return DspClass(src, dest);
    case IL_BIT_OP: return BitOpClass(dest, src);
    default: break;
    }
    for (const FloatKindClass& row : kFloatKindClasses)
        if (row.kind == kind)
            return FloatPrecisionClass(row, src);
    InvalidNode();
}

int32_t ConditionalClass(ILNode* conditional)
{
    ILNode* action = IL_Op(conditional, 3);
    // An action that is not an assignment, or no action at all, gets the class of the assigned
    // goto and the branch table.
    if (!IsKind(action, IL_LIL_ASSIGN))
        return 95;
    ILNode* src = Src(action);
    if (IsKind(src, IL_SPECIAL_COPY))
        return 58;
    if (IsKind(src, IL_LIL_DSP))
        return DspClass(src, IL_Op(conditional, 1));
    InvalidNode();
}

int32_t CombineClass(ILNode* combine)
{
    if (IL_Shape(combine) != IL_SHAPE_LIST)
        InvalidNode();
    ILNode* a = MD_GetNthOperand(combine, 1);
    ILNode* b = MD_GetNthOperand(combine, 2);
    // Tested before both elements are required to be assignments, so the first element may be of
    // any kind when the second is a CONDITIONAL.
    if (IsKind(b, IL_CONDITIONAL))
        return 102;
    if (!IsKind(a, IL_LIL_ASSIGN) || !IsKind(b, IL_LIL_ASSIGN))
        InvalidNode();
    ILNode* a_dest = Dest(a);
    ILNode* a_src = Src(a);
    // A store in first place decides the class alone, and the second assignment is not examined. A
    // float store is accepted only in the other order, after an INT_ADD.
    if (IsKind(a_dest, IL_STORE)) {
        switch (Lil_TypeKind(a_dest)) {
        case ATTR_KIND_INTEGER: return 21;
        case ATTR_KIND_FIXED:
        case ATTR_KIND_ACCUM: return DspAccessClass(a_dest, 23);
        default: InvalidNode();
        }
    }
    switch (a_src ? IL_Kind(a_src) : 0) {
    case IL_LOAD_CONSTANT: return 114;
    case IL_MULTIPLE: return 7;
    case IL_LIL_DSP: {
        const int32_t code = Lil_GetField(a_src, LF_LilDspCode);
        if (code == 2 || code == 16)
            return 123;
        InvalidNode();
    }
    case IL_LOAD: {
        // The special register is looked up before the type: loading MACL is 16, where the integer
        // type alone would give 3.
        if (int32_t c = Lookup(kCombineLoadSpecialClasses, Reg(a_dest)))
            return c;
        switch (Lil_TypeKind(a_src)) {
        case ATTR_KIND_INTEGER: return 3;
        case ATTR_KIND_FLOAT: return 13;
        case ATTR_KIND_FIXED:
        case ATTR_KIND_ACCUM: return DspAccessClass(a_src, 4);
        default: InvalidNode();
        }
    }
    // When the first assignment is an addition, the class comes from the second: a compare, a
    // store, a load or a MULTIPLE.
    case IL_INT_ADD: {
        ILNode* b_dest = Dest(b);
        ILNode* b_src = Src(b);
        if (IsKind(b_src, IL_INT_COMP))
            return 102;
        if (IsKind(b_dest, IL_STORE)) {
            // As with loads, a special register as the stored value goes before the type: PR gives
            // 34 instead of the 21 of an integer store.
            if (int32_t c = Lookup(kCombineStoreSpecialClasses, Reg(b_src)))
                return c;
            switch (Lil_TypeKind(b_dest)) {
            case ATTR_KIND_INTEGER: return 21;
            case ATTR_KIND_FLOAT: return 27;
            case ATTR_KIND_FIXED:
            case ATTR_KIND_ACCUM: return DspAccessClass(b_dest, 23);
            default: InvalidNode();
            }
        }
        // After an addition only integer and DSP loads are valid; class 13 for a float load needs
        // the load in first place.
        if (IsKind(b_src, IL_LOAD)) {
            switch (Lil_TypeKind(b_src)) {
            case ATTR_KIND_INTEGER: return 3;
            case ATTR_KIND_FIXED:
            case ATTR_KIND_ACCUM: return DspAccessClass(b_src, 4);
            default: InvalidNode();
            }
        }
        if (IsKind(b_src, IL_MULTIPLE))
            return 26;
        InvalidNode();
    }
    default: InvalidNode();
    }
}

} // namespace

// The entry point of the classification. The position of a node matters as well as its kind:
// SYS_CODE is 38 as a statement but 70 as the source of an assignment. A null statement or a form
// without a rule is reported as an invalid node, not answered with a default class.
int32_t MD_ClassOfLilStatement(ILNode* statement)
{
    if (!statement)
        InvalidNode();
    const int32_t kind = IL_Kind(statement);
    switch (kind) {
    case IL_LIL_ASSIGN: return AssignClass(statement);
    case IL_CONDITIONAL: return ConditionalClass(statement);
    case IL_COMBINE: return CombineClass(statement);
    case IL_MEM_DIRECT:
        if (int32_t c = Lookup(kMemDirectStatementClasses, Lil_GetField(statement, LF_MemDirectCode)))
            return c;
        InvalidNode();
    case IL_MACHINE_CODE:
        if (int32_t c = Lookup(kMachineCodeStatementClasses, Lil_GetField(statement, LF_MachineCodeOpCode)))
            return c;
        InvalidNode();
    default:
        if (int32_t c = Lookup(kStatementKindClasses, kind))
            return c;
        InvalidNode();
    }
}
