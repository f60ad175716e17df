/*
 * The allocator's physical register table: one row per physical register or
 * register part of the KX family, with its register file, how the allocator may
 * use it, whether the function uses it after allocation, and the 32-bit
 * register unit it occupies.  Three numberings meet here: the register code of
 * a LIL REG leaf (1-101), the allocator's register number (0-84, a double
 * register sharing its number with its two single halves) and the part
 * identifier that picks one row of a number.
 */
#ifndef BORVELKX_MD_REGISTER_TABLE_H
#define BORVELKX_MD_REGISTER_TABLE_H

#include <cstdint>

#include "MEM/mem_mgr.h"

struct ILNode;

/* Part identifiers of a register number. */
enum : int32_t {
    RA_ID_WHOLE = 0x2, RA_ID_EVEN = 0x4, RA_ID_ODD = 0x8, RA_ID_DOUBLE = 0x10, RA_ID_CLASS4_A = 0x20,
    RA_ID_CLASS4_B = 0x40, RA_ID_DSP_CLASS0 = 0x44, RA_ID_DSP32 = 0x48, RA_ID_DSP_ACCUM = 0x50,
    RA_ID_CLASS2 = 0x80, RA_ID_CLASS3 = 0x100
};

/* Register codes the allocator names. */
enum : int32_t {
    RA_CODE_R0 = 1, RA_CODE_R1 = 2, RA_CODE_R3 = 4, RA_CODE_R7 = 8, RA_CODE_R8 = 9, RA_CODE_R14 = 15, RA_CODE_R15 = 16,
    RA_CODE_SR_T = 17, RA_CODE_SR = 18, RA_CODE_MACH = 19, RA_CODE_MACL = 20, RA_CODE_PR = 21, RA_CODE_FPSCR = 22,
    RA_CODE_FPUL = 23, RA_CODE_GBR = 56, RA_CODE_DR0 = 60, RA_CODE_DR10 = 65, RA_CODE_DR12 = 66, RA_CODE_DR14 = 67,
    RA_CODE_FR0 = 68, RA_CODE_FR1 = 69, RA_CODE_FR11 = 79, RA_CODE_FR12 = 80, RA_CODE_FR15 = 83, RA_CODE_X0 = 84,
    RA_CODE_A1G = 97, RA_CODE_TBR = 101
};

struct RegTableEntry {
    int32_t code;
    uint16_t attribute;
    uint8_t usage;
    uint8_t used; /* one bit */
    int32_t unit;
};

struct RegNoEntry {
    int32_t reg_no;
    int32_t identifier;
};

/* An entry of a reserved-register list: the register and the local value
 * that holds it (-1 none). */
struct ReservedReg {
    int32_t reg_no;
    int32_t occupant;
};

enum { RA_REG_TABLE_ROWS = 101 };

extern RegTableEntry* RegTable;
extern RegNoEntry* RegNoTable;
extern int32_t RegTableBuilt;
extern int32_t NumGR, NumFRPair, NumDSPReg, MaxRegCode, StackPointerRegNo;
extern MemSection* RA_MemFunction;
/* The reserved lists as the build chose them; ReservedDSPList points at its
 * first reserved entry. */
extern ReservedReg* ReservedGRList;
extern ReservedReg* ReservedFRList;
extern ReservedReg* ReservedDSPList;

void regTableBuild(void);
int32_t regTableIndex(int32_t reg_no, int32_t identifier);
int32_t regTableRegNoOfCode(int32_t code, int32_t* identifier);
int32_t regTableCodeOfIndex(int32_t row);
int32_t regTableValueOf(int32_t reg_no, int32_t identifier);
int32_t regTableIdOfNode(int32_t register_class, const ILNode* node);
int32_t regTableCheckId(int32_t identifier);
/* The assembler name of a register code ("R0", "FR15", "KXSR_CS"); "" for 0. */
const char* regTableNameOfCode(int32_t code);
bool isStackPointerReg(int32_t code);
bool isCalleeSavedRegClaimed(int32_t code);
int32_t regTableAttributeAfterAlloc(int32_t attribute);
void regTableIsUsableAfterAlloc(int32_t code);
/* Forgets the table when its section goes (the function-level work). */
void regTableForget(void);

/* The function record's attribute that makes every call clobber all
 * registers; the record carries no attribute word yet, so no function has it. */
bool raFunctionClobbersAll(void);

#endif
