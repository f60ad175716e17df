/*
 * The pseudo-code record and its numbering.
 *
 * One PseudoCode stands for one target instruction or one pseudo-operation
 * (label, function start and end, statement mark, ...).  All functions of a
 * unit append their records to one doubly linked stream (ps_mgr.h), which the
 * refiner edits in place and the final output walks once.  Registers are held
 * as register codes: the index of the register's name in the pseudo-code name
 * table, 0xffff for none.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PSEUDO_CODE_H
#define BORVELKX_KXPSEUDOGEN_PSEUDO_CODE_H

#include <cstdint>

#include "MD/md_insn.h"

enum : uint16_t {
    PS_PSEUDO_OP = 30000, /* a pseudo-operation; its kind is PsKind */
    PS_DELETED = 32765,   /* marked deleted by the refiner; readers skip it */
    PS_NO_REG = 0xffff
};

/* Pseudo-operation kinds (PsKind of a record whose Code is PS_PSEUDO_OP). */
enum PsKindCode {
    PS_NULL = 0, PS_PREFIX, PS_PROC, PS_ALT_ENTRY, PS_EXIT, PS_PROC_END, PS_COMMENT, PS_LABEL,
    PS_TOP_OF_BRTAB, PS_END_OF_BRTAB, PS_TOP_OF_LOOP, PS_END_OF_LOOP, PS_STATEMENT, PS_DEFINE_STORAGE,
    PS_COVERAGE, PS_ALLOC_STACK, PS_FREE_STACK, PS_SAVE_REG, PS_RESTORE_REG, PS_ENDS, PS_ALT_END,
    PS_ALIGN, PS_ORG, PS_SPACE, PS_BASIC_BLOCK_END, PS_BEGIN_NO_OPT, PS_END_NO_OPT, PS_DIVIDE_POINT,
    PS_TOP_OF_BB, PS_LITDATA, PS_START_OF_PARA, PS_END_OF_PARA, PS_START_OF_EPILOG_LINE_NO,
    PS_END_OF_EPILOG_LINE_NO,
    PS_KIND_COUNT
};

/* Register codes. */
enum PsRegisterCode {
    PSR_R0 = 0, PSR_R1, PSR_R2, PSR_R3, PSR_R4, PSR_R5, PSR_R6, PSR_R7, PSR_R8, PSR_R9, PSR_R10,
    PSR_R11, PSR_R12, PSR_R13, PSR_R14, PSR_R15,
    PSR_SR_T = 16, PSR_SR, PSR_MACH, PSR_MACL, PSR_PR, PSR_FPSCR, PSR_FPUL,
    PSR_PC = 23, PSR_SSR, PSR_SPC, PSR_GBR, PSR_VBR, PSR_SGR, PSR_DBR,
    PSR_FV0 = 30, PSR_FV12 = 33,
    PSR_XF0 = 34, PSR_XD0 = 50, PSR_XMTRX = 58,
    PSR_DR0 = 59, PSR_DR2, PSR_DR4, PSR_DR6, PSR_DR8, PSR_DR10, PSR_DR12, PSR_DR14,
    PSR_FR0 = 67, PSR_FR4 = 71, PSR_FR5, PSR_FR6, PSR_FR7, PSR_FR8, PSR_FR9, PSR_FR10, PSR_FR11,
    PSR_FR12, PSR_FR13, PSR_FR14, PSR_FR15,
    PSR_X0 = 83, PSR_X1, PSR_Y0, PSR_Y1, PSR_A0, PSR_A1, PSR_M0, PSR_M1,
    PSR_DSR = 91, PSR_MOD, PSR_RS, PSR_RE, PSR_A0G, PSR_A1G, PSR_KXSR_S, PSR_KXSR_RC, PSR_KXSR_CS,
    PSR_TBR = 100,
    PSR_COUNT = 101
};

/* Indices of the pseudo-code name table (585 names). */
enum {
    PS_NAME_NULL_PSCODE = 101,
    PS_NAME_FIRST_INSTRUCTION = 102,
    PS_NAME_FIRST_PSEUDO_OP = 551,
    PS_NAME_COUNT = 585
};
extern const char* const PS_NameTable[PS_NAME_COUNT];

/* The printable name of a register code ("?" outside the table). */
const char* PS_RegisterName(uint32_t reg);
/* The printable name of a record's code (instruction, pseudo-operation kind). */
const char* PS_CodeName(uint32_t code, uint32_t kind);

/* The memory or label operand of an instruction. */
struct AddressOperand {
    uint8_t AddrTag;
    uint8_t AddrForm;
    uint8_t AddrKind;  /* 0 register based, 1 label, 2 symbol, 5 and 6 the two symbol kinds */
    uint8_t pad;
    uintptr_t AddrLabel;  /* label number, or a dictionary symbol */
    uint32_t AddrLabel2;
    uint32_t Reserved[2];
    int32_t AddrDisp;
    uint16_t AddrTemp;
    uint16_t AddrBase;
    uint16_t AddrIndex;
    int16_t AddrMode;
};

enum { ADDR_REGISTER = 0, ADDR_LABEL = 1, ADDR_SYMBOL = 2, ADDR_SYMBOL_KIND5 = 5, ADDR_SYMBOL_KIND6 = 6 };

struct AddInfoRecord;

/* A pseudo-operation reads its operand area as eight argument words; the
 * record keeps them beside the instruction fields (a host pointer does not fit
 * the 32-bit words of the original layout).  Arg1..Arg8 are Args[0..7]. */
struct PseudoCode {
    uint16_t Code;
    uint8_t Revise;
    uint8_t PsKind;
    uint8_t FrameMark;
    uint16_t Reg1, Reg2, Reg3, Reg4, Reg5;
    int32_t Imm;
    AddressOperand Addr;
    AddInfoRecord* AddInfo;
    uint8_t RefineFlags[4];
    uint8_t GenFlags;
    uint8_t GenFlags2;
    uint8_t GenFlags3;
    uint32_t LineNo;
    int32_t StackOffset;
    uintptr_t Args[8];
    PseudoCode* Prev;
    PseudoCode* Next;
};

enum {
    GENFLAG_PROLOG_EPILOG = 0x02,
    GENFLAG_SAVE_RESTORE = 0x10,
    GENFLAG2_MEM_ACCESS = 0x10,
    GENFLAG2_LEAVES_FUNCTION = 0x20,
    GENFLAG3_BLOCK_LABEL_MARK = 0x02,
    GENFLAG3_MOVGBR1 = 0x04
};

/* PS_LABEL flag word (Arg5). */
enum { PSLABEL_HAS_VALUE = 0x80, PSLABEL_SECONDARY = 0x100, PSLABEL_BLOCK_MARK = 0x200, PSLABEL_FETCH_LINE = 0x1000 };

inline bool PS_IsPseudoOp(const PseudoCode* p, int kind) { return p->Code == PS_PSEUDO_OP && p->PsKind == kind; }

#endif
