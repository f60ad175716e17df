/*
 * Machine-code nodes: one target instruction that the source asked for by
 * name (sleep, nop, trap, the cache lines, the division steps, movt, the
 * bank restore, the FPU mode changes, ldtlb, trace).  A descriptor per code
 * says how many operands the instruction takes, which of them the
 * assignment's destination fills, and into which field of the record each
 * operand leaf goes; the leaves already name their registers.
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_lil_fields.h"

#define PG_MACHINE_SOURCE "KXPseudoGen/machine_code"

[[noreturn]] static void MachineCodeError(int line, const char* text)
{
    LogicalError(PG_MACHINE_SOURCE, line, 1, text, nullptr);
}

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

namespace {

/* Where an operand goes: the Revise byte, the register of record operand 1 to
 * 4, or the immediate of record operand 1 to 3.  The memory parts of the
 * first two operands have numbers of their own (6 to 11) that no instruction
 * here takes. */
enum Field : uint8_t {
    F_NONE = 0,
    F_REVISE = 1,
    F_REG1 = 2, F_REG2 = 3, F_REG3 = 4, F_REG4 = 5,
    F_IMM1 = 12, F_IMM2 = 13, F_IMM3 = 14,
};

struct Descriptor {
    uint32_t code;   /* NULL_PSCODE: a reserved number */
    uint8_t count;   /* operands the instruction needs */
    uint8_t target;  /* 1-based position the destination fills, 0 none */
    uint8_t field[5];
};

/* Indexed by the machine-code number of the LIL. */
const Descriptor kDescriptors[] = {
    /*  0 */ {KXSLEEP, 0, 0, {}},
    /*  1 */ {KXTRAP, 1, 0, {F_IMM1}},
    /*  2 */ {KXNOP, 0, 0, {}},
    /*  3 */ {KXOCBI, 1, 0, {F_REG1}},
    /*  4 */ {KXOCBP, 1, 0, {F_REG1}},
    /*  5 */ {KXOCBWB, 1, 0, {F_REG1}},
    /* div1 and div0s name the dividend first, the instruction takes it second */
    /*  6 */ {KXDIV1, 2, 0, {F_REG2, F_REG1}},
    /*  7 */ {KXDIV0S, 2, 0, {F_REG2, F_REG1}},
    /*  8 */ {KXDIV0U, 0, 0, {}},
    /*  9 */ {KXMOVT, 1, 1, {F_REG1}},
    /* 10 */ {KXRESBANK, 0, 0, {}},
    /* 11 */ {KXFPCHG, 0, 0, {}},
    /* 12 */ {KXFPCHG, 0, 0, {}},
    /* 13 */ {KXFRCHG, 0, 0, {}},
    /* 14 */ {KXFSCHG, 0, 0, {}},
    /* 15 */ {KXLDTLB, 0, 0, {}},
    /* 16 */ {KXTRACE, 1, 0, {F_REG1}},
    /* 17 */ {NULL_PSCODE, 0, 0, {}},
    /* 18 */ {NULL_PSCODE, 0, 0, {}},
    /* 19 */ {NULL_PSCODE, 0, 0, {}},
    /* 20 */ {NULL_PSCODE, 2, 0, {F_REG1, F_IMM2}},
    /* 21 */ {NULL_PSCODE, 2, 0, {F_REG1, F_IMM2}},
    /* 22 */ {NULL_PSCODE, 0, 0, {}},
    /* 23 */ {NULL_PSCODE, 0, 0, {}},
    /* 24 */ {NULL_PSCODE, 0, 0, {}},
};
constexpr int32_t kDescriptorCount = (int32_t)(sizeof kDescriptors / sizeof kDescriptors[0]);

/* The fields of the record being built. */
struct Fields {
    int32_t revise = 0;
    int32_t reg[4] = {-1, -1, -1, -1};
    bool has_imm[3] = {};
    int32_t imm[3] = {};

    void store(uint8_t field, int32_t value)
    {
        if (field == F_REVISE)
            revise = value;
        else if (field >= F_REG1 && field <= F_REG4)
            reg[field - F_REG1] = value;
        else if (field >= F_IMM1 && field <= F_IMM3) {
            has_imm[field - F_IMM1] = true;
            imm[field - F_IMM1] = value;
        } else
            MachineCodeError(__LINE__, "a machine-code operand field outside the instruction's fields");
    }
    const PsOperand* operand(int i, PsOperand* o) const
    {
        const bool has_reg = reg[i] != -1;
        const bool has_value = i < 3 && has_imm[i];
        if (has_reg && has_value)
            MachineCodeError(__LINE__, "a machine-code operand that is both a register and an immediate");
        if (has_reg)
            return PS_opnd_reg(o, (uint32_t)reg[i]);
        if (has_value)
            return PS_opnd_imm(o, imm[i]);
        return nullptr;
    }
};

bool IsRegisterLeaf(const ILNode* n) { return IsKind(n, IL_REG) || IsKind(n, IL_OPT_REG) || IsKind(n, IL_PAIR); }

} // namespace

int32_t PGMachineCodeNode(ILNode* node, ILNode* destination)
{
    if (!IsKind(node, IL_MACHINE_CODE))
        MachineCodeError(__LINE__, "a node of the wrong kind");
    const int32_t number = Lil_GetField(node, LF_MachineCodeOpCode);
    if (number < 0 || number >= kDescriptorCount || kDescriptors[number].code == NULL_PSCODE)
        MachineCodeError(__LINE__, "a machine-code number without instruction");
    const Descriptor& d = kDescriptors[number];
    /* an instruction that only writes its destination (movt) has nothing to
     * do without one; its operand leaf is the source it reads (the T bit),
     * which must not land in the destination's field */
    if (d.target && !destination)
        return 0;
    const int32_t target = d.target;

    /* every register operand must be where the allocator put it */
    int32_t count = target ? 1 : 0;
    for (ILNode* e = IL_ListFirst(node); e; e = IL_NextElement(e)) {
        if (!IsKind(e, IL_IMMEDIATE))
            PGRequireRegister(e, PGRequiredRegNo(e), PGGetAttrCode(e));
        ++count;
    }
    if (count < d.count)
        return 0;

    Fields f;
    int32_t held[35];
    int32_t held_count = 0;
    int32_t position = 1;
    for (ILNode* e = IL_ListFirst(node); e; e = IL_NextElement(e), ++position) {
        if (position == target)
            ++position;
        int32_t value = 0;
        bool stored = true;
        if (IsRegisterLeaf(e)) {
            if (held_count == 35)
                MachineCodeError(__LINE__, "a machine code with more than 35 registers");
            value = PGSearchRegister(e, PGGetRegisterType(e));
            held[held_count++] = value;
            /* a register pair has no field of an instruction here */
            stored = !IsKind(e, IL_PAIR);
        } else if (IsKind(e, IL_IMMEDIATE)) {
            value = PGImmediateValue(e).value;
        } else {
            MachineCodeError(__LINE__, "a machine-code operand of another kind");
        }
        if (stored && position <= d.count)
            f.store(d.field[position - 1], value);
    }
    for (int32_t i = 0; i < held_count; ++i)
        PGFreeRegister(held[i]);

    int32_t defined = -1;
    if (destination) {
        if (IsKind(destination, IL_REG) || IsKind(destination, IL_OPT_REG)) {
            defined = PGDefineRegister(destination, PGGetAttrCode(destination));
            if (target) {
                const uint8_t field = d.field[target - 1];
                if (field != F_REG1 && field != F_REG2 && field != F_IMM1)
                    MachineCodeError(__LINE__, "a machine-code destination in a field of another kind");
                f.store(field, defined);
            }
        } else if (!IsKind(destination, IL_PAIR)) {
            MachineCodeError(__LINE__, "a machine-code destination of another kind");
        }
    }

    PsOperand o[4];
    const PsOperand* op[4];
    for (int i = 0; i < 4; ++i)
        op[i] = f.operand(i, &o[i]);

    const int32_t processor = PG_ProcessorKind();
    if (d.code == KXLDTLB && (processor == 0 || processor == 1))
        MachineCodeError(__LINE__, "LDTLB is not available on the KXA, KXB and KXM models");
    if (d.code == KXTRACE && processor == 0)
        MachineCodeError(__LINE__, "TRACE is not available on the KXA model");

    PseudoCode* p = PS_emit(d.code, (uint32_t)f.revise, op[0], op[1], op[2], op[3]);
    if (d.code == KXRESBANK)
        p->GenFlags |= GENFLAG_SAVE_RESTORE;

    if (IsKind(destination, IL_PAIR))
        PGFreeMultipleRegisters(destination);
    else if (defined != -1)
        PGFreeRegister(defined);
    return 0;
}
