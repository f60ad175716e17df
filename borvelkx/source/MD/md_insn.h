/*
 * The target instruction codes, 1 to 449, in the order of the instruction
 * table (md_insn.def).  The name of code c is entry c + 101 of the
 * pseudo-code name table.
 */
#ifndef BORVELKX_MD_MD_INSN_H
#define BORVELKX_MD_MD_INSN_H

enum PsInstructionCode {
    NULL_PSCODE = 0,
#define MD_INSN(code, name, ...) name = code,
#include "MD/md_insn.def"
#undef MD_INSN
    PS_INSTRUCTION_LAST = 0
#define MD_INSN(...) +1
#include "MD/md_insn.def"
#undef MD_INSN
};

#endif
