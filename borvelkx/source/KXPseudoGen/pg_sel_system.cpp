/*
 * System builtins, the GBR-relative byte operations and the bit operations:
 * single instructions with effects on the processor state or on one byte of
 * memory.  While a selector here runs, its records carry the access mark of
 * the memory object they touch.
 */
#include <cstring>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "cmn/cominf.h"

// Emits the instructions for system builtins, for byte operations on memory and for single-bit
// operations. PGSysCodeNode chooses by the builtin's name: with a destination it is a move to or
// from a control register, without one a cache, synchronisation or empty operation.
// PGMemDirectNode and PGBitOpNode choose by a small code number held in the node. Those that touch
// memory set the access mark through AccessOf before emitting and reset it to 0 before they
// return, so the mark does not leak into the next selector's records.
#define PG_INT_SOURCE "KXPseudoGen/int_node"

[[noreturn]] static void SystemError(int line, const char* text)
{
    LogicalError(PG_INT_SOURCE, line, 1, text, nullptr);
}

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

// The length is compared first, so a name that merely begins with the wanted text does not match,
// and memcmp stays inside both strings. A symbol without an Ident matches nothing.
static bool NameIs(const DictSymbol* s, const char* name)
{
    const size_t n = std::strlen(name);
    return s->Ident && (size_t)s->Ident->length == n && std::memcmp(s->Ident->text, name, n) == 0;
}

/* The cache instructions: the operand cache from KXE on, the instruction cache
 * and the synchronisation from KXGL on. */
static bool HasOperandCache(void)
{
    // Kind 4 qualifies on its own, kind 2 only with the KXG line, and kind 3 not at all.
    const int32_t k = PG_ProcessorKind();
    return k == 4 || (k == 2 && MD_CpuRecordIsKxgLine());
}
static bool HasInstructionCache(void)
{
    // Stricter than the operand cache test: kind 4 needs the KXG line here too. A model that
    // passes this test therefore also passes the other.
    const int32_t k = PG_ProcessorKind();
    return (k == 2 || k == 4) && MD_CpuRecordIsKxgLine();
}

// Has to run before PS_emit, since the mark applies to records emitted after it. The comment flag
// additionally asks for an access comment, which is skipped when there is no memory object.
static void AccessOf(ILNode* memory, bool comment)
{
    PS_Emitter.mem_access_mark = PGAccessMarkOf(memory);
    if (comment && memory)
        PGMakeAccessComment(memory);
}

int32_t PGSysCodeNode(ILNode* node, ILNode* destination)
{
    if (!IsKind(node, IL_SYS_CODE))
        SystemError(__LINE__, "a node of the wrong kind");
    const DictSymbol* entry = IL_WordPtr<DictSymbol>(node, LIL_WORD_SYS_CODE_SYMBOL);
    if (!entry)
        SystemError(__LINE__, "a system code without its dictionary entry");
    if (!entry->Ident)
        SystemError(__LINE__, "an invalid system-code type");
    ILNode* operand = IL_Op(node, 1);
    // -1 stands for no register. s stays -1 when the builtin has a destination but no operand.
    int32_t d = -1, s = -1;
    if (destination) {
        d = PGDefineRegister(destination, PGGetAttrCode(destination));
        PGFreeRegister(d);
        if (operand)
            s = pgOperandRegister(operand, PGGetAttrCode(operand), PGGetRegisterType(operand));
    }
    AccessOf(IL_Op(node, 3), false);
    PsOperand o1, o2;
    if (destination) {
        // The reads flag tells which side the special register is on: the source when set, the
        // target otherwise. The fit test below relies on it to choose between s and d.
        struct Row {
            const char* name;
            uint32_t code;
            bool reads; /* the special register is the source */
            int32_t special;
        };
        static const Row rows[] = {
            {"_builtin_set_imask", KXLDCSR, false, PSR_SR}, {"_builtin_set_vbr", KXLDCVBR, false, PSR_VBR},
            {"_builtin_get_vbr", KXSTCVBR, true, PSR_VBR},  {"_builtin_set_gbr", KXLDCGBR, false, PSR_GBR},
            {"_builtin_sr_jsr", KXLDCSR, false, PSR_SR},
        };
        const Row* row = nullptr;
        for (const Row& r : rows)
            if (NameIs(entry, r.name))
                row = &r;
        if (!row)
            SystemError(__LINE__, "an invalid system-code type");
        // SR is recognised by its leaf, because its register code does not tell it from T; the
        // other registers are compared by number. For _builtin_get_vbr the source s must be VBR,
        // while for _builtin_set_vbr it is the destination d.
        const bool fits = row->special == PSR_SR ? pgIsStatusRegisterLeaf(destination) != 0
                                                 : (row->reads ? s : d) == row->special;
        if (!fits)
            SystemError(__LINE__, "the target or base of a system builtin is not its special register");
        // The number obtained for the leaf may be that of T, so the operand is forced to the whole
        // of SR.
        if (row->special == PSR_SR)
            d = PSR_SR;
        PS_emit(row->code, 0, PS_opnd_reg(&o1, (uint32_t)s), PS_opnd_reg(&o2, (uint32_t)d));
    } else if (NameIs(entry, "_builtin_dummy_inst")) {
        /* nothing */
    } else if (NameIs(entry, "_builtin_synco")) {
        if (!HasInstructionCache())
            SystemError(__LINE__, "a synchronisation on a model without the instruction");
        PS_emit(KXSYNCO, 0, &PS_EmptyOperand, &PS_EmptyOperand, &PS_EmptyOperand, &PS_EmptyOperand);
    } else {
        static const struct {
            const char* name;
            uint32_t code;
        } cache[] = {{"_builtin_icbi", KXICBI}, {"_builtin_ocbi", KXOCBI}, {"_builtin_ocbp", KXOCBP},
                     {"_builtin_ocbwb", KXOCBWB}};
        // NULL_PSCODE doubles as the mark for a name not found in the table, which is why the
        // checks below test for it before judging the operand or the model.
        uint32_t code = NULL_PSCODE;
        for (const auto& c : cache)
            if (NameIs(entry, c.name))
                code = c.code;
        if (code != NULL_PSCODE && !operand)
            SystemError(__LINE__, "an invalid child of the system code");
        // KXICBI depends on the instruction cache, the other three on the operand cache. On kind 4
        // outside the KXG line, _builtin_ocbi is accepted and _builtin_icbi is an error.
        if ((code == KXICBI && !HasInstructionCache()) || (code != KXICBI && code != NULL_PSCODE && !HasOperandCache()))
            SystemError(__LINE__, "a cache operation on a model without the instruction");
        const int32_t r = operand ? pgOperandRegister(operand, PGGetAttrCode(operand), PGGetRegisterType(operand)) : -1;
        PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)r), &PS_EmptyOperand, &PS_EmptyOperand, &PS_EmptyOperand);
    }
    PS_Emitter.mem_access_mark = 0;
    return 0;
}

int32_t PGMemDirectNode(ILNode* node)
{
    if (!IsKind(node, IL_MEM_DIRECT))
        SystemError(__LINE__, "a node of the wrong kind");
    AccessOf(IL_Op(node, 3), true);
    const int32_t type = PGGetAttrCode(node);
    const int32_t reg_type = PGGetRegisterType(node);
    const int32_t code = Lil_GetField(node, LF_MemDirectCode);
    ILNode* base = IL_Op(node, 1);
    PGRequireRegister(base, PGRequiredRegNo(base), type);
    const int32_t b = PGSearchRegister(base, reg_type);
    int32_t x = -1;
    // Code 4, the KXTASB form, addresses its byte through the base alone. Codes 0 to 3 add an
    // index register, and x stays -1 when there is none.
    if (code != 4) {
        ILNode* index = IL_Op(node, 2);
        if (IsKind(index, IL_LIL_CONST))
            SystemError(__LINE__, "a GBR-based variable must arrive as an index in R0");
        PGRequireRegister(index, PGRequiredRegNo(index), type);
        x = PGSearchRegister(index, reg_type);
        PGFreeRegister(x);
    }
    // The base is released only after the index has been found, so both are held together during
    // the search.
    PGFreeRegister(b);
    static const uint32_t codes[5] = {KXANDIB, KXORIB, KXXORIB, KXTSTIB, KXTASB};
    // Must come before codes is indexed; any number outside 0 to 4 has been treated as an indexed
    // form up to this point.
    if (code < 0 || code > 4)
        SystemError(__LINE__, "an invalid code kind");
    PsOperand o1, o2;
    if (code == 4) {
        PS_emit(KXTASB, 0, PS_opnd_reg(&o1, (uint32_t)b));
    } else {
        // The instruction has no field for the index and implies R0, so any other register would
        // address a different byte than the node means.
        if (x != PSR_R0)
            SystemError(__LINE__, "an instruction fixed to R0 without R0");
        // The immediate field holds one byte, so higher bits and the sign extension are dropped:
        // -2 becomes 0xFE.
        const int32_t value = Lil_GetField(node, LF_MemDirectValue) & 0xFF;
        PS_emit(codes[code], 0, PS_opnd_imm(&o1, value),
                PS_opnd_mem(&o2, 0, (uint32_t)b, (uint32_t)x, 0, 0, nullptr));
    }
    PS_Emitter.mem_access_mark = 0;
    return 0;
}

/* The base register and displacement of a memory bit operation. */
static void LilMemOperand(ILNode* mem, ILNode* bit_op, PGTwoRegisters* r)
{
    // Sets the access mark but leaves it set on return; PGBitOpNode clears it after its emit. The
    // displacement has to be an immediate, because the caller places it directly in the memory
    // operand.
    if (!IsKind(mem, IL_LIL_MEM))
        SystemError(__LINE__, "a node of the wrong kind");
    AccessOf(IL_Op(mem, 3), true);
    if (!IsKind(IL_Op(mem, 2), IL_IMMEDIATE))
        SystemError(__LINE__, "a bit operation whose displacement is not an immediate");
    pgTwoRegister(IL_LIL_MEM, mem, bit_op, r);
}

int32_t PGBitOpNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_BIT_OP))
        SystemError(__LINE__, "a node of the wrong kind");
    ILNode* target = IL_Op(expression, 1);
    const int32_t code = Lil_GetField(expression, LF_BitOpCode);
    if (!PG_IsKxmModel())
        SystemError(__LINE__, "a bit operation on a model without the bit instructions");
    PsOperand o1, o2, o3;
    // The register form knows just four operations, codes 4 to 7, with the same numbers as in the
    // memory table: code 5 is KXBSET here and KXBSETB there. It returns without clearing the mark,
    // since only LilMemOperand sets it.
    if (IsKind(target, IL_REG) || IsKind(target, IL_OPT_REG)) {
        uint32_t c = NULL_PSCODE;
        switch (code) {
        case 4: c = KXBCLR; break;
        case 5: c = KXBSET; break;
        case 6: c = KXBST; break;
        case 7: c = KXBLD; break;
        default: SystemError(__LINE__, "an invalid bit operation");
        }
        PGTwoRegisters r;
        pgTwoRegister(IL_BIT_OP, expression, destination, &r);
        PS_emit(c, 0, PS_opnd_imm(&o1, r.immediate.value), PS_opnd_reg(&o2, (uint32_t)r.first));
        return 0;
    }
    if (!IsKind(target, IL_LIL_MEM))
        SystemError(__LINE__, "an invalid bit position operand");
    // Indexed directly by the operation code. Codes start at 1, so entry 0 is a filler that the
    // range check keeps from being used.
    static const uint32_t codes[11] = {NULL_PSCODE, KXBANDB, KXBORB,   KXBXORB,    KXBCLRB,  KXBSETB,
                                       KXBSTB,      KXBLDB,  KXBANDNOTB, KXBORNOTB, KXBLDNOTB};
    if (code < 1 || code > 10)
        SystemError(__LINE__, "an invalid bit operation");
    PGTwoRegisters r;
    LilMemOperand(target, expression, &r);
    if (r.is_immediate) {
        // Two immediates are in play: r.immediate is the displacement of the byte, while this
        // child is the number of the bit inside that byte.
        ILNode* bit = IL_Op(expression, 2);
        if (!IsKind(bit, IL_IMMEDIATE) || !PGIsBitNo3(PGImmediateValue(bit)))
            SystemError(__LINE__, "a bit number outside 0 to 7");
        // A displacement with its Revise byte set changes the record in two places: the second
        // argument becomes 2 instead of 0, and R0 is named as a third operand. Without it that
        // operand is PS_NO_REG. The two must change together.
        const bool revise = r.immediate.revise != 0;
        PS_emit(codes[code], revise ? 2 : 0, PS_opnd_mem(&o1, 0, (uint32_t)r.first, PS_NO_REG, 1, r.immediate.value, nullptr),
                PS_opnd_imm(&o2, PGImmediateValue(bit).value), PS_opnd_reg(&o3, revise ? (uint32_t)PSR_R0 : (uint32_t)PS_NO_REG));
    }
    PS_Emitter.mem_access_mark = 0;
    return 0;
}
