/*
 * The LIL attribute fields that the machine description reads, and where they
 * sit in a node.
 *
 * A LIL node keeps its small attribute fields packed: fields of untyped kinds
 * (REG, IMMEDIATE, CONDITIONAL) in the free header bits above the kind, fields
 * of typed kinds in the payload word after the Attribute word.  An optimizer
 * leaf (OPT_REG, LIL_OPT_ID, LIL_OPT_TEMP) reaches its register and its
 * data-flow Object through its RefPoint: the register word is the RefPoint's
 * SymbolWord, the variable its Object.  The accessors are the single place that
 * knows these positions; the LIL generator and the register allocator write the
 * same fields through the setters.
 */
#ifndef BORVELKX_MD_MD_LIL_FIELDS_H
#define BORVELKX_MD_MD_LIL_FIELDS_H

#include <cstdint>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"

/* A packed field: word (1 = header), first bit, width, signedness. */
struct LilField {
    int8_t word;
    int8_t shift;
    int8_t width;
    int8_t is_signed;
};

inline int32_t Lil_GetField(const ILNode* n, LilField f)
{
    const uint32_t w = f.word == 1 ? IL_Header(n) : (uint32_t)IL_Word(n, f.word);
    const uint32_t mask = f.width >= 32 ? 0xFFFFFFFFu : ((1u << f.width) - 1u);
    uint32_t v = (w >> f.shift) & mask;
    if (f.is_signed && f.width < 32 && (v & (1u << (f.width - 1))))
        v |= ~mask;
    return (int32_t)v;
}
inline void Lil_SetField(ILNode* n, LilField f, int32_t value)
{
    const uint32_t mask = f.width >= 32 ? 0xFFFFFFFFu : ((1u << f.width) - 1u);
    if (f.word == 1) {
        IL_SetHeader(n, (IL_Header(n) & ~(mask << f.shift)) | (((uint32_t)value & mask) << f.shift));
    } else {
        const uint32_t w = (uint32_t)IL_Word(n, f.word);
        IL_SetWord(n, f.word, (w & ~(mask << f.shift)) | (((uint32_t)value & mask) << f.shift));
    }
}

/* REG: register number and part in the header. */
constexpr LilField LF_RegNo{1, 10, 10, 1};
constexpr LilField LF_RegPart{1, 20, 4, 1};
/* IMMEDIATE: the 64-bit value is payload word 2; the header holds the rest. */
constexpr LilField LF_KindOfImmediate{1, 10, 6, 1};
constexpr LilField LF_FieldSelector{1, 16, 5, 1};
constexpr LilField LF_NeedRevise{1, 21, 3, 1};
enum { LIL_WORD_IMMEDIATE_VALUE = 2, LIL_WORD_IMMEDIATE_FLAGS = 3 };
constexpr LilField LF_ImmediateIsOffsetFromSP{3, 1, 1, 0};
/* LIL_CONST (its Csym in word 3), LIL_ID (its symbol in word 3), LIL_TEMP. */
constexpr LilField LF_LilConstRequiredRegNo{4, 0, 10, 1};
constexpr LilField LF_LilConstRequiredRegPart{4, 10, 4, 1};
/* LIL_CONST marks, word 5: bit 0 an offset from SP, bit 1 an offset from GBR, bit 2
 * a GBR symbol without a name, bits 4-6 the part of an address it loads. */
constexpr LilField LF_LilConstIsOffsetFromSP{5, 0, 1, 0};
constexpr LilField LF_LilConstIsOffsetFromGBR{5, 1, 1, 0};
constexpr LilField LF_LilConstIsGBRNoNameSymbol{5, 2, 1, 0};
constexpr LilField LF_LilConstAddressPart{5, 4, 3, 0};
/* PREFETCH: the prefetch is for an instruction, word 3. */
constexpr LilField LF_PrefetchIsForInstruction{3, 10, 1, 0};
constexpr LilField LF_LilIdRequiredRegNo{4, 0, 10, 1};
constexpr LilField LF_LilIdRequiredRegPart{4, 10, 4, 1};
/* the identifier is a predicate (it guards execution) */
constexpr LilField LF_LilIdIsPredicate{4, 14, 1, 0};
constexpr LilField LF_LilTempRequiredRegNo{5, 0, 10, 1};
constexpr LilField LF_LilTempRequiredRegPart{5, 10, 4, 1};
/* LOAD and STORE: word 3. */
constexpr LilField LF_LoadByteSize{3, 0, 4, 0};
constexpr LilField LF_IsSignExtended{3, 4, 1, 0};
constexpr LilField LF_LoadIsDisp12{3, 5, 1, 0};
constexpr LilField LF_LoadIsRegSaveRestoreCode{3, 6, 1, 0};
constexpr LilField LF_LoadType{3, 7, 4, 1};
constexpr LilField LF_LoadIsBankReg{3, 11, 1, 0};
constexpr LilField LF_LoadIsUnaligned{3, 12, 1, 0}; /* UA: the unaligned 4-byte load */
constexpr LilField LF_LoadIsNoException{3, 13, 1, 0}; /* a load that may not fault */
constexpr LilField LF_LoadIsPreload{3, 14, 1, 0};     /* a load ahead of its use */
constexpr LilField LF_StoreByteSize{3, 0, 4, 0};
constexpr LilField LF_StoreIsDisp12{3, 5, 1, 0};
constexpr LilField LF_StoreIsRegSaveRestoreCode{3, 6, 1, 0};
constexpr LilField LF_IsPoststore{3, 7, 1, 0};
constexpr LilField LF_StoreCompleter{3, 12, 4, 0}; /* 0 to 3 */
constexpr LilField LF_CacheHint{3, 16, 3, 0};
/* Codes of the operation kinds, word 3. */
constexpr LilField LF_IntCompIsLogical{3, 0, 1, 0};
constexpr LilField LF_IntCompType{3, 1, 7, 1};
constexpr LilField LF_IntDivIsLogical{3, 0, 1, 0};
constexpr LilField LF_LeftShiftIsLogical{3, 0, 1, 0};
constexpr LilField LF_RightShiftIsLogical{3, 0, 1, 0};
constexpr LilField LF_BitfieldGetLeftAligned{3, 0, 1, 0};  /* the low bit of its bit-position field */
constexpr LilField LF_ClipByteSize{3, 0, 4, 0};
constexpr LilField LF_ClipIsLogical{3, 4, 1, 0};
constexpr LilField LF_IntMpyTargetIsReg{3, 0, 1, 0};
constexpr LilField LF_ConvertFormat{3, 0, 4, 1};
constexpr LilField LF_MachineCodeOpCode{3, 0, 16, 0};
constexpr LilField LF_MemDirectCode{4, 0, 4, 1};
constexpr LilField LF_MemDirectValue{3, 0, 8, 1};
constexpr LilField LF_LilMemByteSize{3, 0, 4, 0};
/* SYS_CODE: its dictionary entry, word 3. */
enum { LIL_WORD_SYS_CODE_SYMBOL = 3 };
constexpr LilField LF_LilDspCode{3, 0, 32, 0};
constexpr LilField LF_DspRepeatStartLabelNo{4, 0, 32, 0};
constexpr LilField LF_DspRepeatEndLabelNo{5, 0, 32, 0};
constexpr LilField LF_BitOpCode{3, 0, 5, 1};
/* CONDITIONAL: the header above the kind. */
constexpr LilField LF_CompCondition{1, 10, 6, 0};
constexpr LilField LF_CountCondition{1, 16, 2, 0};
constexpr LilField LF_Prediction{1, 18, 3, 1}; /* signed */
constexpr LilField LF_IsBranchFalse{1, 21, 1, 0};
/* BITFIELD_GET position (from the most significant bit) and length, SIGN_EXTEND
 * source size, LEFT_SHIFT/RIGHT_SHIFT logical flag, SPECIAL_COPY inverted form:
 * word 3.  BRANCH_ENTRY label and value: words 2 and 3. */
constexpr LilField LF_BitfieldGetBitPosition{3, 0, 8, 0};
constexpr LilField LF_BitfieldGetBitLength{3, 8, 8, 0};
constexpr LilField LF_SourceByteSize{3, 0, 4, 0};
/* DEPOSIT and EXTRACT: the field width in bits; an EXTRACT that sign-extends
 * its field. */
constexpr LilField LF_FieldWidth{3, 6, 8, 0};
constexpr LilField LF_ExtractIsSignExtended{3, 14, 1, 0};
constexpr LilField LF_SpecialCopyInvertsResult{3, 4, 1, 0};
/* the SPECIAL_COPY's form, from the status bits of its two registers: 1 when
 * both are status registers */
constexpr LilField LF_SpecialCopyForm{3, 0, 4, 0};
enum { LIL_WORD_BRANCH_ENTRY_LABEL = 2, LIL_WORD_BRANCH_ENTRY_VALUE = 3, LIL_WORD_BREAK_LABEL = 2 };
/* MACHINE_CALL flags, word 3. */
/* the call of the function that _builtin_sr_jsr runs with a new status (a
 * register-bank call: its target must lie outside the banked registers) */
constexpr LilField LF_IsSrJsr{3, 18, 1, 0};
constexpr LilField LF_IsBuiltinAsm{3, 1, 1, 0};
constexpr LilField LF_IsInline{3, 2, 1, 0};   /* a system builtin */
constexpr LilField LF_IsTailCall{3, 3, 1, 0};
/* the callee changes no variable of the caller (the runtime routines): the
 * data flow and the allocator's call records read it */
constexpr LilField LF_IsNoSideEffect{3, 11, 1, 0};
/* MACHINE_CALL words beside the flags: the inline-assembler text's position
 * and length, the callee symbol (word 6), the trap number of a system builtin
 * and the two live-register words of the call. */
enum {
    LIL_WORD_CALL_ASM_SEEK_OFFSET = 4, LIL_WORD_CALL_ASM_SIZE = 5, LIL_WORD_CALL_TRAP_NUMBER = 7,
    LIL_WORD_CALL_LIVE_REGISTERS = 8, LIL_WORD_CALL_LIVE_INFO = 9
};
/* The call debug number of a call is its second live-information word; a
 * LOAD_CONSTANT of a function's address keeps the number of the calls that
 * go through the register it loads (0 until one is numbered). */
enum { LIL_WORD_CALL_DEBUG_NUMBER = LIL_WORD_CALL_LIVE_INFO, LIL_WORD_LOAD_CONSTANT_CALL_GROUP = 3 };
/* FLOAT_COMP keeps its condition where INT_COMP does. */
constexpr LilField LF_FloatCompType{3, 1, 7, 1};
/* COMBINE, header: its type and the mark of register save and restore code. */
constexpr LilField LF_CombineType{1, 10, 8, 0};
constexpr LilField LF_IsRegSaveRestoreCode{1, 18, 1, 0};
/* INT_ADD: the stack offset that applies to the add, word 4. */
enum { LIL_WORD_INT_ADD_STACK_SIZE = 4 };
/* BRANCH_ENTRY: label (word 2), value (word 3); ENTRY_RANGE: label, high value,
 * low value (words 2-4); BRANCH_ENTRY_LIST: the default label (word 2). */
enum { LIL_WORD_ENTRY_RANGE_HIGH = 3, LIL_WORD_ENTRY_RANGE_LOW = 4 };

/* Header bits 23 and 24 of a fixed-point or accumulator LOAD or STORE: the X- and
 * Y-memory bus marks. */
inline bool Lil_HasFlag23(const ILNode* n) { return (IL_Header(n) >> 23) & 1u; }
inline bool Lil_HasFlag24(const ILNode* n) { return (IL_Header(n) >> 24) & 1u; }
/* The 5-bit type kind of a node's header (0 for untyped kinds). */
inline int32_t Lil_TypeKind(const ILNode* n)
{
    return IL_KindTable[IL_Kind(n)].typed ? (int32_t)((IL_Header(n) >> 10) & 0x1F) : 0;
}

// The LIL operations whose payload marks them as using or setting the carry
// (T) bit: adds and subtracts with carry, the division step, the shift-add,
// the unit add and exclusive-or, the decimal adjust.
inline bool Lil_IsCarryKind(int32_t kind)
{
    switch (kind) {
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_DIV_STEP:
    case IL_SHIFT_ADD:
    case IL_UNIT_ADD_CM:
    case IL_DECIMAL:
    case IL_UNIT_XOR: return true;
    default: return false;
    }
}

inline int64_t Lil_ImmediateValue(const ILNode* n) { return (int64_t)IL_Word(n, LIL_WORD_IMMEDIATE_VALUE); }
inline void Lil_SetImmediateValue(ILNode* n, int64_t v) { IL_SetWord(n, LIL_WORD_IMMEDIATE_VALUE, (uintptr_t)v); }
/* The 64-bit value of an IMMEDIATE; any other node is an internal error. */
int64_t getImmediateValue(const ILNode* node);
/* When two LIL leaves hold the same value (wide values that differ only in
 * what the low part of a split constant absorbs count as equal), and a
 * hashing key of an IMMEDIATE. */
bool isSameLilNode(const ILNode* a, const ILNode* b);
uint32_t ImmediateKey(const ILNode* n);

/* The register word of an optimizer leaf: the LIL register number in bits 0-9;
 * the register part in bits 10-13, except for LIL_OPT_TEMP, whose bits 10-12 are
 * its temporary marks and whose part sits in bits 13-16.  A leaf without a
 * RefPoint is bound to no register (number 0, the whole register). */
inline int32_t Lil_OptRegNo(const ILNode* n) { return RP(n) ? (int32_t)(RP(n)->SymbolWord & 0x3FF) : 0; }
inline int32_t Lil_OptRegPart(const ILNode* n)
{
    const RefPoint* r = RP(n);
    if (!r)
        return DFLOW_WHOLE_REGISTER;
    const uint32_t w = (uint32_t)r->SymbolWord;
    return (int32_t)(IL_Kind(n) == IL_LIL_OPT_TEMP ? (w >> 13) & 0xF : (w >> 10) & 0xF);
}
/* The data-flow Object of the leaf's variable and the kind of its reference
 * (1 DEFINE, 2 USE, 3 DEFINE_AND_USE); null and 0 without a RefPoint. */
inline Object* Lil_OptObject(const ILNode* n) { return RP(n) ? RP(n)->Object : nullptr; }
inline int32_t Lil_OptRefKind(const ILNode* n) { return RP(n) ? RP_Kind(RP(n)) : REF_UNKNOWN; }

/* --- The payload words and marks of the LIL generator's leaves ------------- */
enum {
    LIL_WORD_TEMP_MARKS = 3,
    LIL_WORD_TEMP_REG = 5,
    LIL_WORD_ID_SYMBOL = 3,
    LIL_WORD_ID_REG = 4,
    LIL_WORD_CONST_CSYM = 3,
    LIL_WORD_CONST_REG = 4,
    LIL_WORD_CONST_MARKS = 5,
    LIL_WORD_IMM_MARKS = 3,
    LIL_WORD_STMT_NO = 2,
    LIL_WORD_STMT_FLAGS = 4,
    LIL_WORD_CALL_FLAGS = 3,
    LIL_WORD_CALL_SYMBOL = 6,
    LIL_WORD_ARG_REG_ATTR = 2,
    LIL_WORD_ARG_LIST_PUSHED = 2     /* ARG_REG_LIST: bytes pushed for the call */
};
enum : uint32_t { TEMP_GLOBAL = 1u << 0, TEMP_LAST_USE = 1u << 1, TEMP_PREDICATE = 1u << 6 };
enum : uint32_t { CONST_SP_OFFSET = 1u << 0, CONST_FROM_GBR = 1u << 1, CONST_GBR_NONAME = 1u << 2 };
enum : uint32_t { IMM_SP_OFFSET = 1u << 1, IMM_STACK_ADJUST_SHIFT = 4 };
enum : uint32_t { STMT_EPILOG_START = 1u << 2 };

/* Register codes of the shared numbering that the generator names. */
enum {
    KXREG_R0 = 1, KXREG_R1 = 2, KXREG_R2 = 3, KXREG_R4 = 5, KXREG_R15 = 16, KXREG_SR_T = 17, KXREG_SR = 18, KXREG_MACH = 19,
    KXREG_MACL = 20, KXREG_PR = 21, KXREG_FPSCR = 22, KXREG_FPUL = 23, KXREG_XD10 = 56, KXREG_XD12 = 57, KXREG_DR0 = 60,
    KXREG_FR0 = 68, KXREG_DSR = 92, KXREG_MOD = 93, KXREG_KXSR_S = 98, KXREG_KXSR_CS = 100, KXREG_TBR = 101
};
enum { KXREG_PART_WHOLE = 4 };

/* --- Leaf accessors: the type of a typed node as an ATTR code, the last-use
 * mark of a temporary, the register a leaf is bound to ------------------- */
void lilSetNodeAttr(ILNode* node, int32_t attr);
int32_t lilGetNodeAttr(const ILNode* node);
void lilSetLastUse(ILNode* node);
void lilClearLastUse(ILNode* node);
bool lilIsLastUse(const ILNode* node);
void lilSetNodeRegister(ILNode* node, int32_t reg);
int32_t lilGetNodeRegister(const ILNode* node);
int32_t lilGetNodeRegisterPart(const ILNode* node);
void lilCopyNodeRegister(ILNode* to, const ILNode* from);

#endif
