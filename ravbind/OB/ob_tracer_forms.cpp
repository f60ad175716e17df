// The instruction forms of the 16-bit KX set as the tracer's listing names them:
// one row per form, searched in order, the first row whose mask and pattern fit
// gives the mnemonic and the two operand formats (the format numbers of the
// listing's operand-format table; 0 none).  A halfword the tracer decodes as an
// instruction but no row names is listed as the data it holds.
#include "OB/ob_tracer_forms.h"

namespace {

// Rows of a 2-byte form, and of a 4-byte one with the second halfword's bits 12-15.
constexpr OBForm16 F(uint16_t mask, uint16_t match, const char* name, uint8_t f1 = 0, uint8_t f2 = 0) {
    // The second mask and pattern stay 0, so these rows place no demand on a second halfword. The
    // formats default to 0, which is how nop and rts list without operands.
    return OBForm16{mask, match, 0, 0, name, f1, f2, false};
}
// Both formats must be given here, because ob_findForm16 recognises a 4-byte row by its formats
// alone: one of them has to come from the group that reads the second halfword. A row without such
// a format would be tried on 2-byte items, and its second pattern would not be looked at.
constexpr OBForm16 W(uint16_t mask, uint16_t match, uint16_t op, const char* name, uint8_t f1, uint8_t f2) {
    // The first halfword gives only the family and bits 12-15 of the second choose the operation:
    // op 11 becomes the pattern 0xB000, which is bldnot.b in the 0x3009 family. The cast is needed
    // because the shift yields an int, and braces do not allow narrowing that to uint16_t.
    return OBForm16{mask, match, 0xF000, static_cast<uint16_t>(op << 12), name, f1, f2, false};
}

// A pattern may hold only bits that its mask covers, since the search compares the masked halfword
// with it; a stray bit would make the row match nothing. The bits a mask leaves out are the
// operand fields the formats read: 0xF00F leaves bits 4-7 and 8-11, so 0x312C fits the add row and
// formats 3 and 4 print r2,r1. The formats also tell ob_traceImmediate16 where an immediate lies,
// so a change to one reaches beyond the text. The movi20 rows have a second mask of 0 because
// their second halfword is all immediate.
const OBForm16 kForms[] = {
    // 0000
    F(0xFFFF, 0x0009, "nop"), F(0xFFFF, 0x000B, "rts"), F(0xFFFF, 0x0008, "clrt"), F(0xFFFF, 0x0018, "sett"),
    F(0xFFFF, 0x0028, "clrmac"), F(0xFFFF, 0x0048, "clrs"), F(0xFFFF, 0x0058, "sets"), F(0xFFFF, 0x0019, "div0u"),
    F(0xFFFF, 0x002B, "rte"), F(0xFFFF, 0x001B, "sleep"), F(0xFFFF, 0x0038, "ldtlb"), F(0xFFFF, 0x003B, "brk"),
    F(0xFFFF, 0x006B, "rts/n"), F(0xFFFF, 0x005B, "resbank"),
    F(0xF0FF, 0x0029, "movt", 4), F(0xF0FF, 0x0039, "movrt", 4), F(0xF0FF, 0x0023, "braf", 4),
    F(0xF0FF, 0x0003, "bsrf", 4), F(0xF0FF, 0x0083, "pref", 6), F(0xF0FF, 0x0093, "ocbi", 6),
    F(0xF0FF, 0x00A3, "ocbp", 6), F(0xF0FF, 0x00B3, "ocbwb", 6), F(0xF0FF, 0x00C3, "movca.l", 2, 6),
    F(0xF00F, 0x0002, "stc", 32, 4), F(0xF00F, 0x000A, "sts", 33, 4), F(0xF00F, 0x0004, "mov.b", 3, 17),
    F(0xF00F, 0x0005, "mov.w", 3, 17), F(0xF00F, 0x0006, "mov.l", 3, 17), F(0xF00F, 0x0007, "mul.l", 3, 4),
    F(0xF00F, 0x000C, "mov.b", 16, 4), F(0xF00F, 0x000D, "mov.w", 16, 4), F(0xF00F, 0x000E, "mov.l", 16, 4),
    F(0xF00F, 0x000F, "mac.l", 7, 8),
    OBForm16{0xF00F, 0x0000, 0, 0, "movi20", 41, 4, false}, OBForm16{0xF00F, 0x0001, 0, 0, "movi20s", 42, 4, false},
    // 0001
    F(0xF000, 0x1000, "mov.l", 3, 15),
    // 0010
    F(0xF00F, 0x2000, "mov.b", 3, 6), F(0xF00F, 0x2001, "mov.w", 3, 6), F(0xF00F, 0x2002, "mov.l", 3, 6),
    F(0xF00F, 0x2004, "mov.b", 3, 10), F(0xF00F, 0x2005, "mov.w", 3, 10), F(0xF00F, 0x2006, "mov.l", 3, 10),
    F(0xF00F, 0x2007, "div0s", 3, 4), F(0xF00F, 0x2008, "tst", 3, 4), F(0xF00F, 0x2009, "and", 3, 4),
    F(0xF00F, 0x200A, "xor", 3, 4), F(0xF00F, 0x200B, "or", 3, 4), F(0xF00F, 0x200C, "cmp/str", 3, 4),
    F(0xF00F, 0x200D, "xtrct", 3, 4), F(0xF00F, 0x200E, "mulu.w", 3, 4), F(0xF00F, 0x200F, "muls.w", 3, 4),
    // 0011
    F(0xF00F, 0x3000, "cmp/eq", 3, 4), F(0xF00F, 0x3002, "cmp/hs", 3, 4), F(0xF00F, 0x3003, "cmp/ge", 3, 4),
    F(0xF00F, 0x3004, "div1", 3, 4), F(0xF00F, 0x3005, "dmulu.l", 3, 4), F(0xF00F, 0x3006, "cmp/hi", 3, 4),
    F(0xF00F, 0x3007, "cmp/gt", 3, 4), F(0xF00F, 0x3008, "sub", 3, 4), F(0xF00F, 0x300A, "subc", 3, 4),
    F(0xF00F, 0x300B, "subv", 3, 4), F(0xF00F, 0x300C, "add", 3, 4), F(0xF00F, 0x300D, "dmuls.l", 3, 4),
    F(0xF00F, 0x300E, "addc", 3, 4), F(0xF00F, 0x300F, "addv", 3, 4),
    W(0xF00F, 0x3001, 0, "mov.b", 3, 47), W(0xF00F, 0x3001, 1, "mov.w", 3, 48), W(0xF00F, 0x3001, 2, "mov.l", 3, 49),
    W(0xF00F, 0x3001, 3, "fmov.s", 34, 49), W(0xF00F, 0x3001, 4, "mov.b", 43, 4), W(0xF00F, 0x3001, 5, "mov.w", 44, 4),
    W(0xF00F, 0x3001, 6, "mov.l", 45, 4), W(0xF00F, 0x3001, 7, "fmov.s", 45, 35), W(0xF00F, 0x3001, 8, "movu.b", 43, 4),
    W(0xF00F, 0x3001, 9, "movu.w", 44, 4),
    W(0xF00F, 0x3009, 0, "bclr.b", 28, 47), W(0xF00F, 0x3009, 1, "bset.b", 28, 47), W(0xF00F, 0x3009, 2, "bst.b", 28, 47),
    W(0xF00F, 0x3009, 3, "bld.b", 28, 47), W(0xF00F, 0x3009, 4, "band.b", 28, 47), W(0xF00F, 0x3009, 5, "bor.b", 28, 47),
    W(0xF00F, 0x3009, 6, "bxor.b", 28, 47), W(0xF00F, 0x3009, 11, "bldnot.b", 28, 47),
    W(0xF00F, 0x3009, 12, "bandnot.b", 28, 47), W(0xF00F, 0x3009, 13, "bornot.b", 28, 47),
    // 0100
    F(0xF0FF, 0x4000, "shll", 4), F(0xF0FF, 0x4001, "shlr", 4), F(0xF0FF, 0x4004, "rotl", 4), F(0xF0FF, 0x4005, "rotr", 4),
    F(0xF0FF, 0x4008, "shll2", 4), F(0xF0FF, 0x4009, "shlr2", 4), F(0xF0FF, 0x4018, "shll8", 4),
    F(0xF0FF, 0x4019, "shlr8", 4), F(0xF0FF, 0x4028, "shll16", 4), F(0xF0FF, 0x4029, "shlr16", 4),
    F(0xF0FF, 0x4010, "dt", 4), F(0xF0FF, 0x4011, "cmp/pz", 4), F(0xF0FF, 0x4015, "cmp/pl", 4),
    F(0xF0FF, 0x4020, "shal", 4), F(0xF0FF, 0x4021, "shar", 4), F(0xF0FF, 0x4024, "rotcl", 4),
    F(0xF0FF, 0x4025, "rotcr", 4), F(0xF0FF, 0x400B, "jsr", 6), F(0xF0FF, 0x402B, "jmp", 6),
    F(0xF0FF, 0x401B, "tas.b", 6), F(0xF0FF, 0x404B, "jsr/n", 6), F(0xF0FF, 0x4094, "divs", 2, 4),
    F(0xF0FF, 0x4084, "divu", 2, 4), F(0xF0FF, 0x4080, "mulr", 2, 4),
    F(0xF00F, 0x400E, "ldc", 4, 32), F(0xF00F, 0x4007, "ldc.l", 8, 32), F(0xF00F, 0x4003, "stc.l", 32, 10),
    F(0xF00F, 0x400A, "lds", 4, 33), F(0xF00F, 0x4006, "lds.l", 8, 33), F(0xF00F, 0x4002, "sts.l", 33, 10),
    F(0xF00F, 0x400C, "shad", 3, 4), F(0xF00F, 0x400D, "shld", 3, 4), F(0xF00F, 0x400F, "mac.w", 7, 8),
    // 0101
    F(0xF000, 0x5000, "mov.l", 14, 4),
    // 0110
    F(0xF00F, 0x6000, "mov.b", 5, 4), F(0xF00F, 0x6001, "mov.w", 5, 4), F(0xF00F, 0x6002, "mov.l", 5, 4),
    F(0xF00F, 0x6003, "mov", 3, 4), F(0xF00F, 0x6004, "mov.b", 7, 4), F(0xF00F, 0x6005, "mov.w", 7, 4),
    F(0xF00F, 0x6006, "mov.l", 7, 4), F(0xF00F, 0x6007, "not", 3, 4), F(0xF00F, 0x6008, "swap.b", 3, 4),
    F(0xF00F, 0x6009, "swap.w", 3, 4), F(0xF00F, 0x600A, "negc", 3, 4), F(0xF00F, 0x600B, "neg", 3, 4),
    F(0xF00F, 0x600C, "extu.b", 3, 4), F(0xF00F, 0x600D, "extu.w", 3, 4), F(0xF00F, 0x600E, "exts.b", 3, 4),
    F(0xF00F, 0x600F, "exts.w", 3, 4),
    // 0111
    F(0xF000, 0x7000, "add", 31, 4),
    // 1000
    F(0xFF00, 0x8000, "mov.b", 2, 12), F(0xFF00, 0x8100, "mov.w", 2, 13), F(0xFF00, 0x8400, "mov.b", 12, 2),
    F(0xFF00, 0x8500, "mov.w", 13, 2), F(0xFF00, 0x8800, "cmp/eq", 31, 2), F(0xFF00, 0x8900, "bt", 25),
    F(0xFF00, 0x8B00, "bf", 25), F(0xFF00, 0x8D00, "bt/s", 25), F(0xFF00, 0x8F00, "bf/s", 25),
    F(0xFF00, 0x8C00, "ldrs", 25), F(0xFF00, 0x8E00, "ldre", 25), F(0xFF08, 0x8600, "bclr", 27, 3),
    F(0xFF08, 0x8608, "bset", 27, 3), F(0xFF08, 0x8700, "bst", 27, 3), F(0xFF08, 0x8708, "bld", 27, 3),
    // 1001 to 1110
    F(0xF000, 0x9000, "mov.w", 23, 4), F(0xF000, 0xA000, "bra", 26), F(0xF000, 0xB000, "bsr", 26),
    F(0xFF00, 0xC000, "mov.b", 2, 18), F(0xFF00, 0xC100, "mov.w", 2, 19), F(0xFF00, 0xC200, "mov.l", 2, 20),
    F(0xFF00, 0xC300, "trapa", 29), F(0xFF00, 0xC400, "mov.b", 18, 2), F(0xFF00, 0xC500, "mov.w", 19, 2),
    F(0xFF00, 0xC600, "mov.l", 20, 2), F(0xFF00, 0xC700, "mova", 24, 2), F(0xFF00, 0xC800, "tst", 29, 2),
    F(0xFF00, 0xC900, "and", 29, 2), F(0xFF00, 0xCA00, "xor", 29, 2), F(0xFF00, 0xCB00, "or", 29, 2),
    F(0xFF00, 0xCC00, "tst.b", 29, 22), F(0xFF00, 0xCD00, "and.b", 29, 22), F(0xFF00, 0xCE00, "xor.b", 29, 22),
    F(0xFF00, 0xCF00, "or.b", 29, 22), F(0xF000, 0xD000, "mov.l", 24, 4), F(0xF000, 0xE000, "mov", 31, 4),
    // 1111: the floating-point unit
    F(0xFFFF, 0xFBFD, "frchg"), F(0xFFFF, 0xF3FD, "fschg"), F(0xF3FF, 0xF1FD, "ftrv", 39, 38),
    F(0xF1FF, 0xF0FD, "fsca", 40, 36), F(0xF0FF, 0xF00D, "fsts", 40, 35), F(0xF0FF, 0xF01D, "flds", 35, 40),
    F(0xF0FF, 0xF02D, "float", 40, 35), F(0xF0FF, 0xF03D, "ftrc", 35, 40), F(0xF0FF, 0xF04D, "fneg", 35),
    F(0xF0FF, 0xF05D, "fabs", 35), F(0xF0FF, 0xF06D, "fsqrt", 35), F(0xF0FF, 0xF07D, "fsrra", 35),
    F(0xF0FF, 0xF08D, "fldi0", 35), F(0xF0FF, 0xF09D, "fldi1", 35), F(0xF0FF, 0xF0AD, "fcnvsd", 40, 36),
    F(0xF0FF, 0xF0BD, "fcnvds", 36, 40), F(0xF0FF, 0xF0ED, "fipr", 37, 38),
    F(0xF00F, 0xF000, "fadd", 34, 35), F(0xF00F, 0xF001, "fsub", 34, 35), F(0xF00F, 0xF002, "fmul", 34, 35),
    F(0xF00F, 0xF003, "fdiv", 34, 35), F(0xF00F, 0xF004, "fcmp/eq", 34, 35), F(0xF00F, 0xF005, "fcmp/gt", 34, 35),
    F(0xF00F, 0xF006, "fmov.s", 16, 35), F(0xF00F, 0xF007, "fmov.s", 34, 17), F(0xF00F, 0xF008, "fmov.s", 5, 35),
    F(0xF00F, 0xF009, "fmov.s", 7, 35), F(0xF00F, 0xF00A, "fmov.s", 34, 6), F(0xF00F, 0xF00B, "fmov.s", 34, 10),
    F(0xF00F, 0xF00C, "fmov", 34, 35), OBForm16{0xF00F, 0xF00E, 0, 0, "fmac", 34, 35, true},
};

}  // namespace

// A linear search whose result points into the static table, so the caller neither owns nor frees
// it. Null is an ordinary answer: Line16::text then lists the item as data, and
// ob_traceImmediate16 reports no field. For example 0x3121 with 0x2004 at size 4 passes over the
// rows of op 0 and 1 and stops at op 2, which lists as mov.l r2,@(h'10:12,r1).
const OBForm16* ob_findForm16(uint32_t h1, uint32_t h2, uint32_t size) {
    for (const OBForm16& row : kForms) {
        if ((h1 & row.m_mask) != row.m_match) continue;
        // The row stores no size; it follows from the formats. Those from 41 up take bits of the
        // second halfword, and 41 counts only in the first place, where movi20 has it. Renumbering
        // kFormats or adding a format has to keep this split.
        bool wide = row.m_format1 > 40 || row.m_format2 > 41;
        // A row of the other size is passed over even when its first halfword fits. A 2-byte item
        // holding 0x3121 therefore finds nothing, rather than a 4-byte form whose displacement it
        // does not contain.
        if (wide != (size == 4)) continue;
        // Only the wide rows look at h2; for a 2-byte item the callers pass 0 there.
        if (wide && (h2 & row.m_mask2) != row.m_match2) continue;
        return &row;
    }
    return nullptr;
}
