/*
 * The pseudo-code name table: one table of 585 printable names shared by the
 * pseudo-code dumps, the refiner and the final output.  Registers come first
 * (the index is the register code), then NULL_PSCODE, the 449 target
 * instructions and the 34 pseudo-operation kinds.
 */
#include "KXPseudoGen/pseudo_code.h"

// Maps register and instruction codes to printable names through one shared array. PS_RegisterName
// uses the register code as the index, while PS_CodeName adds the base of the instruction or
// pseudo-operation section. Order is therefore part of the data: a name inserted or dropped shifts
// all names after it. Both lookups return "?" for values out of range.
const char* const PS_NameTable[PS_NAME_COUNT] = {
    /* 0-100: registers */
    "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15",
    "SR_T", "SR", "MACH", "MACL", "PR", "FPSCR", "FPUL",
    "PC", "SSR", "SPC", "GBR", "VBR", "SGR", "DBR",
    "FV0", "FV4", "FV8", "FV12",
    "XF0", "XF1", "XF2", "XF3", "XF4", "XF5", "XF6", "XF7", "XF8", "XF9", "XF10", "XF11", "XF12", "XF13",
    "XF14", "XF15",
    "XD0", "XD2", "XD4", "XD6", "XD8", "XD10", "XD12", "XD14",
    "XMTRX",
    "DR0", "DR2", "DR4", "DR6", "DR8", "DR10", "DR12", "DR14",
    "FR0", "FR1", "FR2", "FR3", "FR4", "FR5", "FR6", "FR7", "FR8", "FR9", "FR10", "FR11", "FR12", "FR13",
    "FR14", "FR15",
    "X0", "X1", "Y0", "Y1", "A0", "A1", "M0", "M1",
    "DSR", "MOD", "RS", "RE",
    "A0G", "A1G", "KXSR_S", "KXSR_RC", "KXSR_CS", "TBR",
    /* 101 */
    "NULL_PSCODE",
    /* 102-550: target instructions 1-449 */
#define MD_INSN(code, name, ...) #name,
#include "MD/md_insn.def"
#undef MD_INSN
    /* 551-584: pseudo-operations */
    "PS_NULL", "PS_PREFIX", "PS_PROC", "PS_ALT_ENTRY", "PS_EXIT", "PS_PROC_END", "PS_COMMENT", "PS_LABEL",
    "PS_TOP_OF_BRTAB", "PS_END_OF_BRTAB", "PS_TOP_OF_LOOP", "PS_END_OF_LOOP", "PS_STATEMENT",
    "PS_DEFINE_STORAGE", "PS_COVERAGE", "PS_ALLOC_STACK", "PS_FREE_STACK", "PS_SAVE_REG", "PS_RESTORE_REG",
    "PS_ENDS", "PS_ALT_END", "PS_ALIGN", "PS_ORG", "PS_SPACE", "PS_BASIC_BLOCK_END", "PS_BEGIN_NO_OPT",
    "PS_END_NO_OPT", "PS_DIVIDE_POINT", "PS_TOP_OF_BB", "PS_LITDATA", "PS_START_OF_PARA", "PS_END_OF_PARA",
    "PS_START_OF_EPILOG_LINE_NO", "PS_END_OF_EPILOG_LINE_NO",
};

const char* PS_RegisterName(uint32_t reg)
{
    return reg < PSR_COUNT ? PS_NameTable[reg] : "?";
}

const char* PS_CodeName(uint32_t code, uint32_t kind)
{
    // Tested first because the pseudo-operation code is a marker and the name depends on kind:
    // kind 2 gives entry 553, PS_PROC. For real instructions kind is ignored.
    if (code == PS_PSEUDO_OP)
        return kind < PS_KIND_COUNT ? PS_NameTable[PS_NAME_FIRST_PSEUDO_OP + kind] : "?";
    // Code 0 gives NULL_PSCODE at 101, and code 1 the first instruction at 102.
    if (code <= PS_INSTRUCTION_LAST)
        return PS_NameTable[PS_NAME_NULL_PSCODE + code];
    return "?";
}

// With 449 instructions this reads 102 + 449 == 551. Adding an instruction means moving the
// pseudo-operation base along with PS_INSTRUCTION_LAST.
static_assert((int)PS_NAME_FIRST_INSTRUCTION + (int)PS_INSTRUCTION_LAST == (int)PS_NAME_FIRST_PSEUDO_OP,
              "the name table holds one name per instruction code");
