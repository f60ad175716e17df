/*
 * Register numbering.  The attribute table is per register code; its
 * allocatable flags are cleared by the unit set-up for global and reserved
 * registers and never set again in the run.  The LIL order of the control
 * registers PC .. DBR differs from the code order, hence the explicit map.
 */
#include "KXPseudoGen/pg_regs.h"

#include <cstdlib>

#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "Dict/attr_mgr.h"
#include "MD/md_lil_fields.h"

#define PG_REG_SOURCE "KXPseudoGen/pseudo_reg"

PGRegisterAttribute PG_RegisterAttributes[101];

static PGRegisterAttribute InitialAttribute(int32_t code)
{
    if (code <= 7) return {RCLASS_GENERAL, 0, 1};
    if (code <= 14) return {RCLASS_GENERAL, 1, 1};
    if (code == 15) return {RCLASS_GENERAL, 0, 0};
    if (code <= 29) return {RCLASS_CONTROL, 0, 0};
    if (code <= 33) return {RCLASS_VECTOR, 0, 0};
    if (code <= 49) return {RCLASS_XSINGLE, 0, 0};
    if (code <= 57) return {RCLASS_XDOUBLE, 0, 0};
    if (code == 58) return {RCLASS_MATRIX, 0, 0};
    if (code <= 64) return {RCLASS_DOUBLE, 0, 1};
    if (code <= 66) return {RCLASS_DOUBLE, 1, 1};
    if (code <= 78) return {RCLASS_SINGLE, 0, 1};
    if (code <= 82) return {RCLASS_SINGLE, 1, 1};
    if (code <= 90) return {RCLASS_DSP, 0, 0};
    if (code <= 94) return {RCLASS_CONTROL, 0, 0};
    if (code <= 98) return {RCLASS_DSP, 0, 0};
    return {RCLASS_CONTROL, 0, 0};
}

/* LIL register number -> register code. */
const int16_t PG_LilToCode[102] = {
    -1,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,     /* 1-16 R0-R15 */
    16, 17, 18, 19, 20, 21, 22,                               /* 17-23 SR_T-FPUL */
    30, 31, 32, 33,                                           /* 24-27 FV */
    34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, /* 28-43 XF */
    50, 51, 52, 53, 54, 55, 56, 57,                           /* 44-51 XD */
    58,                                                       /* 52 XMTRX */
    23, 24, 25, 26, 27, 28, 29,                               /* 53-59 PC-DBR */
    59, 60, 61, 62, 63, 64, 65, 66,                           /* 60-67 DR */
    67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, /* 68-83 FR */
    83, 84, 85, 86, 87, 88, 89, 90,                           /* 84-91 X0-M1 */
    91, 92, 93, 94,                                           /* 92-95 DSR-RE */
    95, 96, 97, 98,                                           /* 96-99 A0G-KXSR_RC */
    99, 100                                                   /* 100-101 KXSR_CS, TBR */
};

[[noreturn]] static void RegError(const char* text)
{
    LogicalError(PG_REG_SOURCE, __LINE__, 1, text, nullptr);
}

void PGInitRegisterTables(void)
{
    static bool installed = false;
    if (installed)
        return; /* reservations stay in force for the rest of the run */
    for (int32_t i = 0; i < 101; ++i)
        PG_RegisterAttributes[i] = InitialAttribute(i);
    installed = true;
}

int32_t PG_RegisterClass(int32_t reg)
{
    return reg >= 0 && reg < 101 ? PG_RegisterAttributes[reg].reg_class : -1;
}

int32_t PG_IsAllocatable(int32_t reg)
{
    return reg >= 0 && reg < 101 ? PG_RegisterAttributes[reg].allocatable : 0;
}

static bool IsGeneral(int32_t n) { return n >= 1 && n <= 16; }
static bool IsSingle(int32_t n) { return n >= 68 && n <= 83; }
static bool IsDouble(int32_t n) { return n >= 60 && n <= 67; }
static bool IsControl(int32_t n)
{
    /* 99, the repeat counter of the DSP models, is written by SETRC and LDRC */
    return (n >= 17 && n <= 23) || (n >= 53 && n <= 59) || (n >= 93 && n <= 95) || (n >= 98 && n <= 101);
}
static bool IsDsp(int32_t n) { return (n >= 84 && n <= 92) || n == 96 || n == 97; }

static int32_t Map(int32_t n) { return PG_LilToCode[n]; }

static int32_t SinglePart(int32_t n, int32_t part, const char* text)
{
    if (part == 0 || part == 1 || part == 4)
        return Map(n);
    RegError(text);
}

static int32_t PairRule(int32_t n, int32_t part, const char* text)
{
    switch (part) {
    case 0: return Map(2 * n - 52);
    case 1: return Map(2 * n - 51);
    case 4: return Map(n);
    default: RegError(text);
    }
}

static int32_t StatusRule(int32_t n, int32_t selector, bool opt_reg)
{
    if (n == 18) {
        if (opt_reg) {
            static const int32_t fields[4] = {PSR_SR_T, PSR_KXSR_S, PSR_KXSR_RC, PSR_KXSR_CS};
            return fields[selector & 3];
        }
        if (selector == 0)
            return PSR_SR_T;
    }
    return Map(n);
}

static int32_t GuardRule(int32_t n, int32_t part, const char* text)
{
    if (n == 88 || n == 89) {
        if (part == 0) return Map(n + 8);
        if (part == 1 || part == 4) return Map(n);
        RegError(text);
    }
    return Map(n);
}

/* The register of the OPT_REG's allocation record: number, part, SR field. */
static void OptRegister(const ILNode* node, int32_t* n, int32_t* part, int32_t* selector)
{
    const RefPoint* r = RP(node);
    const uint32_t w = r ? (uint32_t)r->SymbolWord : 0;
    *n = (int32_t)(w & 0x3FF);
    *part = (int32_t)((w >> 10) & 0xF);
    *selector = (int32_t)((w >> 14) & 3);
}

static int32_t PairRegister(const ILNode* node);

int32_t PGRequiredRegNo(const ILNode* node)
{
    if (!node)
        RegError("no node to take the register of");
    const int32_t kind = IL_Kind(node);
    int32_t n = 0, part = 0, selector = 0;
    switch (kind) {
    case IL_PAIR:
        return PairRegister(node);
    case IL_IMMEDIATE:
        return Map(0);
    case IL_BASE_ADDRESS:
        n = Lil_GetField(node, LF_LilConstRequiredRegNo);
        if (n == 0) return Map(0);
        if (IsGeneral(n)) return Map(n);
        RegError("invalid register of a BASE_ADDRESS node");
    case IL_LIL_CONST:
        n = Lil_GetField(node, LF_LilConstRequiredRegNo);
        if (n == 0) return Map(0);
        if (IsGeneral(n) || IsSingle(n) || IsDouble(n) || IsDsp(n)) return Map(n);
        RegError("invalid register of a LIL_CONST node");
    case IL_LIL_ID:
        n = Lil_GetField(node, LF_LilIdRequiredRegNo);
        part = Lil_GetField(node, LF_LilIdRequiredRegPart);
        if (n == 0) return Map(0);
        if (IsGeneral(n) || IsDsp(n)) return Map(n);
        if (IsSingle(n)) return SinglePart(n, part, "invalid register of a LIL_ID node");
        if (IsDouble(n)) return PairRule(n, part, "invalid register of a LIL_ID node");
        RegError("invalid register of a LIL_ID node");
    case IL_LIL_TEMP:
        n = Lil_GetField(node, LF_LilTempRequiredRegNo);
        part = Lil_GetField(node, LF_LilTempRequiredRegPart);
        if (n == 0) return Map(0);
        if (IsGeneral(n) || IsDsp(n)) return Map(n);
        if (IsSingle(n)) return SinglePart(n, part, "invalid register of a LIL_TEMP node");
        if (IsDouble(n)) return PairRule(n, part, "invalid register of a LIL_TEMP node");
        if (IsControl(n) || n == 52) return StatusRule(n, 0, false);
        RegError("invalid register of a LIL_TEMP node");
    case IL_REG:
    case IL_OPT_REG: {
        const bool opt = kind == IL_OPT_REG;
        if (opt) {
            OptRegister(node, &n, &part, &selector);
        } else {
            n = Lil_GetField(node, LF_RegNo);
            part = Lil_GetField(node, LF_RegPart);
        }
        const char* text = opt ? "invalid register of an OPT_REG node" : "invalid register of a REG node";
        if (n == 0) {
            if (opt) RegError("an OPT_REG node without a register");
            return Map(0);
        }
        if (IsGeneral(n)) return Map(n);
        if (IsSingle(n)) return SinglePart(n, part, text);
        if (IsDouble(n)) return PairRule(n, part, text);
        if (IsControl(n) || n == 52) return StatusRule(n, selector, opt);
        if (IsDsp(n)) return GuardRule(n, part, text);
        RegError(text);
    }
    default:
        LogicalErrorf(PG_REG_SOURCE, __LINE__, 1, "invalid node %s for a register", IL_KindName(kind));
    }
}

static bool IsRegLeaf(const ILNode* n) { return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG); }

/* Four consecutive singles starting at a multiple of four make a vector register. */
static int32_t VectorOf(const int32_t regs[4])
{
    const int32_t f = regs[0];
    if (f < PSR_FR0 || f > PSR_FR15 || (f - PSR_FR0) % 4 != 0)
        return -1;
    for (int i = 1; i < 4; ++i)
        if (regs[i] != f + i)
            return -1;
    return PSR_FV0 + (f - PSR_FR0) / 4;
}

static int32_t PairRegister(const ILNode* node)
{
    const ILNode* elements[4] = {};
    int32_t count = 0;
    for (ILNode* e = IL_ListFirst(node); e && count < 4;
         e = IL_NextElement(e))
        elements[count++] = e;
    if (count < 2)
        RegError("a PAIR node with fewer than two registers");
    if (IsRegLeaf(elements[0]) && IsRegLeaf(elements[1])) {
        const int32_t t0 = PGGetRegisterType(elements[0]);
        const int32_t t1 = PGGetRegisterType(elements[1]);
        const int32_t r0 = PGRequiredRegNo(elements[0]);
        if (t0 == t1) {
            if (t0 == RTYPE_GENERAL || t0 == RTYPE_DOUBLE)
                return r0;
            if (t0 != RTYPE_SINGLE)
                RegError("invalid register type in a PAIR node");
            if (count == 4 && IsRegLeaf(elements[2]) && IsRegLeaf(elements[3])) {
                int32_t regs[4];
                for (int i = 0; i < 4; ++i)
                    regs[i] = PGRequiredRegNo(elements[i]);
                const int32_t v = VectorOf(regs);
                if (v >= 0)
                    return v;
            }
            return PSR_DR0 + (r0 - PSR_FR0) / 2;
        }
        const int32_t r1 = PGRequiredRegNo(elements[1]);
        if ((t0 == RTYPE_GENERAL && r1 == PSR_SR_T) || (t0 == RTYPE_DSP && r1 == PSR_DSR))
            return r0;
        RegError("invalid register pair");
    }
    int32_t regs[4] = {-1, -1, -1, -1};
    for (int i = 0; i < count; ++i)
        regs[i] = PGRequiredRegNo(elements[i]);
    if (count == 4) {
        const int32_t v = VectorOf(regs);
        if (v >= 0)
            return v;
    }
    return regs[0];
}

int32_t PGGetRegisterType(const ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    if (kind == IL_REG || kind == IL_OPT_REG) {
        int32_t n, part, selector = 0;
        if (kind == IL_OPT_REG) {
            OptRegister(node, &n, &part, &selector);
        } else {
            n = Lil_GetField(node, LF_RegNo);
            part = Lil_GetField(node, LF_RegPart);
        }
        if (IsGeneral(n)) return RTYPE_GENERAL;
        if (IsSingle(n)) return RTYPE_SINGLE;
        if (IsDouble(n)) {
            if (part == 0 || part == 1) return RTYPE_SINGLE;
            if (part == 4) return RTYPE_DOUBLE;
            RegError("wrong RegPart!");
        }
        if (IsControl(n)) return RTYPE_CONTROL;
        if (IsDsp(n)) return RTYPE_DSP;
        RegError("wrong RegisterType!");
    }
    switch (Lil_TypeKind(node)) {
    case ATTR_KIND_INTEGER: return RTYPE_GENERAL;
    case ATTR_KIND_FLOAT:
        switch ((int32_t)(IL_Word(node, IL_WORD_ATTRIBUTE) << 29) >> 29) {
        case 0: return RTYPE_SINGLE;
        case 1: return RTYPE_DOUBLE;
        case 2: return RTYPE_EXTENDED;
        default: RegError("wrong FloatByteSize!");
        }
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM: return RTYPE_DSP;
    default: RegError("wrong Register Type!");
    }
}

int32_t PGGetAttrCode(const ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    if (kind == IL_REG || kind == IL_OPT_REG) {
        switch (PGGetRegisterType(node)) {
        case RTYPE_GENERAL:
        case RTYPE_CONTROL: return ATTR_UNSIGNED_INT_4;
        case RTYPE_SINGLE: return ATTR_FLOAT_4;
        case RTYPE_DOUBLE: return ATTR_FLOAT_8;
        case RTYPE_DSP: break;
        default: RegError("invalid register type for an attribute code");
        }
    }
    const uint32_t header = IL_Header(node);
    if (header & (1u << 19)) return ATTR_POINTER;
    if (header & (1u << 21)) return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Lil_TypeKind(node), (uint32_t)IL_Word(node, IL_WORD_ATTRIBUTE));
}

int32_t PGAttrRegisterType(int32_t attr)
{
    if ((attr >= 1 && attr <= 7) || attr == 16) return RTYPE_GENERAL;
    if (attr == 9) return RTYPE_SINGLE;
    if (attr == 10) return RTYPE_DOUBLE;
    if (attr >= 19 && attr <= 22) return RTYPE_DSP;
    RegError("an attribute code without a register type");
}

int32_t PGStoreCompleterCode(int32_t completer)
{
    static const int32_t codes[4] = {0, 2, 6, 8};
    if (completer < 0 || completer > 3)
        RegError("invalid store completer");
    return codes[completer];
}

void PGReserveRegisters(const char* const* names, int32_t n_general, int32_t n_float)
{
    PGInitRegisterTables();
    for (; names && *names; ++names) {
        const char* name = *names;
        int32_t lil;
        if (name[0] == 'G' || name[0] == 'g')
            lil = std::atoi(name + 2) + 1;
        else if (name[0] == 'F' || name[0] == 'f')
            lil = 68 + std::atoi(name + 2);
        else
            RegError("invalid register name to reserve");
        if (lil >= 1 && lil <= 101)
            PG_RegisterAttributes[PG_LilToCode[lil]].allocatable = 0;
    }
    for (int32_t r = PSR_R0; r <= PSR_R14 && n_general > 0; ++r) {
        if (!PG_RegisterAttributes[r].allocatable || r == PSR_R0 || (r >= PSR_R4 && r <= PSR_R7))
            continue;
        PG_RegisterAttributes[r].allocatable = 0;
        --n_general;
    }
    for (int32_t r = PSR_FR0; r <= PSR_FR15 && n_float > 0; ++r) {
        if (!PG_RegisterAttributes[r].allocatable || (r >= PSR_FR4 && r <= PSR_FR7))
            continue;
        PG_RegisterAttributes[r].allocatable = 0;
        --n_float;
    }
}
