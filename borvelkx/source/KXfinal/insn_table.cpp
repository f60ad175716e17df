/*
 * The constant instruction table and its lookup.  The rows come from the
 * machine description's instruction table (MD/md_insn.def); the lookup halves
 * the sorted rows, so the table must stay in code order with the terminator
 * last.
 */
#include "KXfinal/insn_table.h"

#define N INSN_NO_FIELD
#define MD_INSN(code, name, mn, fmt, k1, k2, k3, op, size, f0, f1, f2, f3, ...) \
    {code, mn, fmt, {k1, k2, k3}, op, size, {f0, f1, f2, f3}},

const InsnTableEntry orv_insn_table[INSN_ROW_COUNT + 1] = {
#include "MD/md_insn.def"
    {INSN_TERMINATOR_CODE, "", INSN_FORMAT_PSEUDO, {0, 0, 0}, 0, -1, {0, 0, 0, 0}},
};

#undef MD_INSN
#undef N

int32_t orv_find_instruction(uint16_t code)
{
    int32_t low = 0;
    int32_t high = INSN_ROW_COUNT;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const uint16_t at = orv_insn_table[mid].code;
        if (at == code)
            return mid;
        if (at < code)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

bool Insn_IsPseudo(const InsnTableEntry& row) { return row.format == INSN_FORMAT_PSEUDO; }

bool Insn_Is32Bit(const InsnTableEntry& row) { return (row.opcode >> 16) != 0 || row.code == 434; }

bool Insn_IsDelayedBranch(const InsnTableEntry& row) { return row.kinds[1] == INSN_KIND_DELAYED; }

bool Insn_IsKxmOnly(uint32_t code)
{
    if (code < 384 || code > 448)
        return false;
    switch (code) {
    case 384: case 385: case 386: case 405: case 406: case 407: case 444: return false;
    default: return true;
    }
}

bool Insn_IsDsp(uint32_t code) { return code >= 228 && code <= 375; }
