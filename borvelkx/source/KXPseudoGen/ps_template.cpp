/*
 * The operand templates of the emission primitive: per instruction code, which
 * part of which operand fills each of the eight record fields Revise, Reg1 ..
 * Reg5, Imm and Addr (selectors of ps_emit.h), from the instruction table.
 * Row 0, NULL_PSCODE, fills nothing.
 */
#include "KXPseudoGen/ps_emit.h"

const PsTemplateRow PS_TemplateTable[PS_INSTRUCTION_LAST + 1] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
#define MD_INSN(code, name, mn, fmt, k1, k2, k3, op, size, f0, f1, f2, f3, ofmt, extra, revise, reg1, reg2, \
                reg3, reg4, reg5, imm, addr, rclass)                                                         \
    {revise, reg1, reg2, reg3, reg4, reg5, imm, addr},
#include "MD/md_insn.def"
#undef MD_INSN
};
