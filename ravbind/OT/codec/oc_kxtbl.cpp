// The KX instruction-information records, as data: one row per encoding with
// its operation code, operand size, base word, and for each operand its type,
// register class, field and fixed register.  The analysis matches a word
// against the rows' fixed bits; the encoder picks the row whose operand
// shapes match a table.  The operation codes are the optimizer's own (the
// passes test them), so the rows name them explicitly; the words agree with
// the assembler's form table, which the codec's unit test checks row by row.
#include <initializer_list>

#include "OT/codec/oc_psdtbl.h"

namespace {

// Describes one operand of an encoding: how it is addressed, its register class, where its field
// sits in the instruction bytes, and the register number when the encoding fixes it. K unpacks a
// pair of these into the parallel arrays of a row, so a value here has no life of its own after
// the tables are built.
struct Opd {
    // A type of 0 means that there is no operand. K counts operands by this test, so a real
    // operand needs a nonzero type.
    uint8_t type = 0, cls = 0;
    KX_FLD fld{0, 0, 0};
    // The default 0x0F is the same number as register 15. The value alone therefore does not show
    // that a row fixes a register: PRE_R15 sets 15 on purpose, while IMM just keeps the default.
    uint8_t reg = 0x0F;
};

// A field is written as byte, bit offset and width, with bytes counted from 1 and bits counted
// from the top of the byte. Byte 1, offset 4, width 4 is thus the low half of the first byte, bits
// 11-8 of a half-word. oc_dspkindplace_kx counts both the other way, bytes from 0 and bits from
// the bottom, so places cannot be copied between the two.
constexpr KX_FLD FN{1, 4, 4};   // bits 11-8
constexpr KX_FLD FM{2, 0, 4};   // bits 7-4
constexpr KX_FLD FI8{2, 0, 8};  // bits 7-0
// With byte 0, which no real field uses, and width 0, this stands for an operand that has no bits
// in the word, such as the fixed R0 or a system register.
constexpr KX_FLD F0{0, 0, 0};

constexpr Opd RN{KXEA_REG, KXR_RN, FN};
constexpr Opd RM{KXEA_REG, KXR_RN, FM};
// The fixed register 0. It has no field, so the number in the last member is what tells it from
// RN, whose number comes from the word.
constexpr Opd R0{KXEA_REG, KXR_RN, F0, 0};
constexpr Opd IND_N{KXEA_IND, KXR_RN, FN};
constexpr Opd IND_M{KXEA_IND, KXR_RN, FM};
constexpr Opd PRE_N{KXEA_PREDEC, KXR_RN, FN};
constexpr Opd POST_N{KXEA_POSTINC, KXR_RN, FN};
constexpr Opd POST_M{KXEA_POSTINC, KXR_RN, FM};
constexpr Opd IMM{KXEA_IMM, 0, FI8};
// The field locates the base register, not the displacement. A descriptor has room for one field,
// so where the displacement bits lie has to follow from the type.
constexpr Opd D4_N{KXEA_DISP4, KXR_RN, FN};
constexpr Opd D4_M{KXEA_DISP4, KXR_RN, FM};
constexpr Opd X_N{KXEA_R0IDX, KXR_RN, FN};
constexpr Opd X_M{KXEA_R0IDX, KXR_RN, FM};
constexpr Opd DGBR{KXEA_DISPGBR, 0, FI8};
constexpr Opd R0GBR{KXEA_R0GBR, 0, F0};
constexpr Opd DPC{KXEA_DISPPC, 0, FI8};
constexpr Opd PC8{KXEA_PCREL8, 0, FI8};
// A field may run past its first byte: from offset 4 of byte 1, 12 bits reach the end of byte 2,
// which gives bits 11-0 of the half-word.
constexpr Opd PC12{KXEA_PCREL12, 0, {1, 4, 12}};
constexpr Opd PCR_N{KXEA_PCREG, KXR_RN, FN};
// The system register is part of the operation's fixed bits, so its number travels in the register
// member and the field stays empty. LDC to SR, GBR and VBR therefore takes three rows, 0x400E,
// 0x401E and 0x402E, where a general register would take one row with a field.
constexpr Opd SYS(uint8_t n) { return Opd{KXEA_SYSREG, KXR_CTL, F0, n}; }
constexpr Opd FRN{KXEA_REG, KXR_FR, FN};
constexpr Opd FRM{KXEA_REG, KXR_FR, FM};
// A double-precision register is an even-numbered pair, so three bits, 11-9, select it and bit 8
// lies outside the field. A field value of 3 means the pair that starts at single register 6.
constexpr Opd DRN{KXEA_REG, KXR_DR, {1, 4, 3}};
constexpr Opd DRM{KXEA_REG, KXR_DR, {2, 0, 3}};
// A vector is four consecutive single registers, so two bits select it. Both vector fields of FIPR
// fit in the low half of the first byte: bits 11-10 for this one and bits 9-8 for FVM.
constexpr Opd FVN{KXEA_REG, KXR_FV, {1, 4, 2}};
constexpr Opd FVM{KXEA_REG, KXR_FV, {1, 6, 2}};
constexpr Opd FIND_N{KXEA_IND, KXR_RN, FN};
// The field covers just the top four of the twenty bits. The other sixteen fill the second
// half-word and are not recorded in the field, so reading this field alone yields an incomplete
// immediate.
constexpr Opd IMM20{KXEA_IMM20, 0, {2, 0, 4}};  // bits 19-16 in byte 1's high nibble, then bytes 2-3
constexpr Opd IMM3H{KXEA_IMM3, 0, {2, 1, 3}};   // bits 6-4 of byte 1
constexpr Opd IMM3L{KXEA_IMM3, 0, {2, 5, 3}};   // bits 2-0 of byte 1
// As with the four-bit displacement forms, the field gives the base register. The twelve
// displacement bits are the low ones of the second half-word, whose top four bits tell the
// operations apart: 0x30012000 stores a long and 0x30016000 loads one.
constexpr Opd D12_N{KXEA_DISP12, KXR_RN, FN};
constexpr Opd D12_M{KXEA_DISP12, KXR_RN, FM};
// Stack forms with the register fixed at 15. The empty field separates them from PRE_N and POST_N,
// where the word supplies the number.
constexpr Opd PRE_R15{KXEA_PREDEC, KXR_RN, F0, 15};
constexpr Opd POST_R15{KXEA_POSTINC, KXR_RN, F0, 15};
constexpr Opd TBR8{KXEA_TBRIND, 0, FI8};

// Builds one table row at compile time. The operand count comes from the nonzero operand types, so
// a single operand must be passed as the first one. The size is that of the operand in bytes, not
// the length of the instruction: ADD has 4 in a two-byte encoding. The name is kept as a pointer,
// which suits the string literals used here.
constexpr EAPAT_KX K(uint16_t op, uint8_t size, const char* name, uint32_t word, Opd a = {}, Opd b = {},
                     uint8_t group = 0, bool wide = false) {
    // Value-initialising the row clears what is not set below, so a 16-bit row has zero in the
    // last two code bytes.
    EAPAT_KX r{};
    r.kx_op = op;
    r.kx_size = size;
    r.kx_eacnt = uint8_t((a.type ? 1 : 0) + (b.type ? 1 : 0));
    // The base word is stored with its most significant byte first, in the order of the
    // instruction stream. 0x7000 becomes 0x70, 0x00 and the wide 0x30012000 becomes 0x30, 0x01,
    // 0x20, 0x00. A 32-bit word passed without the wide flag would lose its upper half.
    if (wide) {
        r.kx_code[0] = uint8_t(word >> 24);
        r.kx_code[1] = uint8_t(word >> 16);
        r.kx_code[2] = uint8_t(word >> 8);
        r.kx_code[3] = uint8_t(word);
    } else {
        r.kx_code[0] = uint8_t(word >> 8);
        r.kx_code[1] = uint8_t(word);
    }
    r.kx_type[0] = a.type;
    r.kx_type[1] = b.type;
    r.kx_fld[0] = a.fld;
    r.kx_fld[1] = b.fld;
    r.kx_group = group;
    r.kx_reg[0] = a.reg;
    r.kx_reg[1] = b.reg;
    r.kx_cls[0] = a.cls;
    r.kx_cls[1] = b.cls;
    r.kx_name = name;
    return r;
}
// Builds a 32-bit row outside the DSP set. It marks the row with group 0x01 and always stores four
// code bytes, so the caller cannot forget the wide flag.
constexpr EAPAT_KX W(uint16_t op, uint8_t size, const char* name, uint32_t word, Opd a = {}, Opd b = {}) {
    return K(op, size, name, word, a, b, 0x01, true);
}
// DSP operands: the register fields are found by the field kind of the
// operation and operand (oc_dspkind_kx), so the descriptor only says that the
// operand has a field.
constexpr KX_FLD FK{1, 0, 0};
// The field has byte 1 but width 0. The nonzero byte sets it apart from the empty field F0, and
// the zero width means that no register number can be read through it. The real position comes
// from oc_dspkind_kx and then oc_dspkindplace_kx.
constexpr Opd DR{KXEA_DSPREG, KXR_DSP, FK};
constexpr Opd AIND{KXEA_IND, KXR_RN, FK};
constexpr Opd APRE{KXEA_PREDEC, KXR_RN, FK};
constexpr Opd APOST{KXEA_POSTINC, KXR_RN, FK};
constexpr Opd AIDX{KXEA_DSPIND, KXR_RN, FK};
// The seven bits cross a byte boundary: offset 5 of byte 3 gives three bits there, and the other
// four are the top half of byte 4.
constexpr Opd IMM7{KXEA_IMM7, 0, {3, 5, 7}};  // bits 10-4 of the second half-word
// The multiply registers are fixed by the operation word, so they carry a number and no field, and
// oc_dspkind_kx reports no kind for them in PLDS and PSTS.
constexpr Opd DMACH{KXEA_SYSREG, KXR_CTL, F0, KXS_MACH};
constexpr Opd DMACL{KXEA_SYSREG, KXR_CTL, F0, KXS_MACL};
constexpr uint8_t DSPGROUP = 0x80;
// A DSP encoding; more than two operands are all DSP registers, held in
// psd_dspreg rather than in the two operand records.
constexpr EAPAT_KX P(uint16_t op, uint8_t size, const char* name, uint32_t word, bool wide, Opd a = {}, Opd b = {},
                     uint8_t count = 0) {
    // For up to two operands the count is the one K derives from the descriptors, and the count
    // argument has no effect.
    EAPAT_KX r = K(op, size, name, word, a, b, DSPGROUP, wide);
    // With three or more operands the descriptors passed in are replaced by two DSP registers,
    // which is why such rows pass empty ones. The stored count then exceeds the two operand
    // records: the six-operand PADD has a count of 6 but two types, so a loop over the records
    // must stop at two.
    if (count > 2) {
        r = K(op, size, name, word, DR, DR, DSPGROUP, wide);
        r.kx_eacnt = count;
    }
    return r;
}
// Builds a 16-bit DSP row. The operand order gives the direction of the transfer: address then
// register is a load, register then address is a store.
constexpr EAPAT_KX P16(uint16_t op, uint8_t size, const char* name, uint32_t word, Opd a = {}, Opd b = {}) {
    return P(op, size, name, word, false, a, b);
}
// Builds a 32-bit DSP row, with the operand size fixed at 4. The count is needed just for forms
// with more than two operands.
constexpr EAPAT_KX P32(uint16_t op, const char* name, uint32_t word, Opd a = {}, Opd b = {}, uint8_t count = 0) {
    return P(op, 4, name, word, true, a, b, count);
}
// The group bits keep rows apart that share a base word. FADD has 0xF000 both for single and for
// double precision, and the DSP rows NOPX and NOPY use that word as well, so a word alone does not
// identify a row without its group.
constexpr uint8_t S = 0x08;  // single-precision group
constexpr uint8_t D = 0x10;  // double-precision group
// Has the same value as DSPGROUP. This name marks the rows built directly by K, such as SETRC and
// LDRS, whose operands are ordinary ones and need no field kind.
constexpr uint8_t DSPG = 0x80;  // DSP models

}  // namespace

// The position of a row is its instruction code, as oc_kxrecord indexes the table directly, so
// inserting or moving a row renumbers those behind it. The operation number is separate: both ADD
// rows have operation 1 but codes 1 and 2, and DT, operation 87, stands after 98. Integer and
// control operations are numbered below 16384, floating-point ones from 16384 and DSP ones from
// 32768.
const EAPAT_KX oc_kx16tbl[] = {
    {},  // code 0 names no instruction
    K(1, 4, "ADD", 0x300C, RM, RN), K(1, 4, "ADD", 0x7000, IMM, RN),
    K(2, 4, "ADDC", 0x300E, RM, RN), K(3, 4, "ADDV", 0x300F, RM, RN),
    K(4, 4, "AND", 0x2009, RM, RN), K(4, 4, "AND", 0xC900, IMM, R0),
    K(5, 1, "AND.B", 0xCD00, IMM, R0GBR),
    K(6, 4, "BF", 0x8B00, PC8), K(7, 4, "BRA", 0xA000, PC12), K(8, 4, "BSR", 0xB000, PC12),
    K(9, 4, "BT", 0x8900, PC8),
    K(10, 4, "CLRMAC", 0x0028), K(11, 4, "CLRT", 0x0008),
    K(12, 4, "CMP/EQ", 0x3000, RM, RN), K(12, 4, "CMP/EQ", 0x8800, IMM, R0),
    K(13, 4, "CMP/GE", 0x3003, RM, RN), K(14, 4, "CMP/GT", 0x3007, RM, RN),
    K(15, 4, "CMP/HI", 0x3006, RM, RN), K(16, 4, "CMP/HS", 0x3002, RM, RN),
    K(17, 4, "CMP/PL", 0x4015, RN), K(18, 4, "CMP/PZ", 0x4011, RN),
    K(19, 4, "CMP/STR", 0x200C, RM, RN),
    K(20, 4, "DIV0S", 0x2007, RM, RN), K(21, 4, "DIV0U", 0x0019), K(22, 4, "DIV1", 0x3004, RM, RN),
    K(23, 1, "EXTS.B", 0x600E, RM, RN), K(24, 2, "EXTS.W", 0x600F, RM, RN),
    K(25, 1, "EXTU.B", 0x600C, RM, RN), K(26, 2, "EXTU.W", 0x600D, RM, RN),
    K(27, 4, "JMP", 0x402B, IND_N), K(28, 4, "JSR", 0x400B, IND_N),
    K(29, 4, "LDC", 0x400E, RN, SYS(KXS_SR)), K(29, 4, "LDC", 0x401E, RN, SYS(KXS_GBR)),
    K(29, 4, "LDC", 0x402E, RN, SYS(KXS_VBR)),
    K(30, 4, "LDC.L", 0x4007, POST_N, SYS(KXS_SR)), K(30, 4, "LDC.L", 0x4017, POST_N, SYS(KXS_GBR)),
    K(30, 4, "LDC.L", 0x4027, POST_N, SYS(KXS_VBR)),
    K(31, 4, "LDS", 0x400A, RN, SYS(KXS_MACH)), K(31, 4, "LDS", 0x401A, RN, SYS(KXS_MACL)),
    K(31, 4, "LDS", 0x402A, RN, SYS(KXS_PR)),
    K(31, 4, "LDS", 0x405A, RN, SYS(KXS_FPUL), S), K(31, 4, "LDS", 0x406A, RN, SYS(KXS_FPSCR), S),
    K(32, 4, "LDS.L", 0x4006, POST_N, SYS(KXS_MACH)), K(32, 4, "LDS.L", 0x4016, POST_N, SYS(KXS_MACL)),
    K(32, 4, "LDS.L", 0x4026, POST_N, SYS(KXS_PR)),
    K(32, 4, "LDS.L", 0x4056, POST_N, SYS(KXS_FPUL), S), K(32, 4, "LDS.L", 0x4066, POST_N, SYS(KXS_FPSCR), S),
    K(33, 4, "MOV", 0x6003, RM, RN), K(33, 4, "MOV", 0xE000, IMM, RN),
    K(34, 1, "MOV.B", 0x2000, RM, IND_N), K(34, 1, "MOV.B", 0x6000, IND_M, RN),
    K(34, 1, "MOV.B", 0x2004, RM, PRE_N), K(34, 1, "MOV.B", 0x6004, POST_M, RN),
    K(34, 1, "MOV.B", 0x8000, R0, D4_M), K(34, 1, "MOV.B", 0x8400, D4_M, R0),
    K(34, 1, "MOV.B", 0x0004, RM, X_N), K(34, 1, "MOV.B", 0x000C, X_M, RN),
    K(34, 1, "MOV.B", 0xC000, R0, DGBR), K(34, 1, "MOV.B", 0xC400, DGBR, R0),
    K(35, 2, "MOV.W", 0x2001, RM, IND_N), K(35, 2, "MOV.W", 0x6001, IND_M, RN),
    K(35, 2, "MOV.W", 0x2005, RM, PRE_N), K(35, 2, "MOV.W", 0x6005, POST_M, RN),
    K(35, 2, "MOV.W", 0x8100, R0, D4_M), K(35, 2, "MOV.W", 0x8500, D4_M, R0),
    K(35, 2, "MOV.W", 0x0005, RM, X_N), K(35, 2, "MOV.W", 0x000D, X_M, RN),
    K(35, 2, "MOV.W", 0xC100, R0, DGBR), K(35, 2, "MOV.W", 0xC500, DGBR, R0),
    K(35, 2, "MOV.W", 0x9000, DPC, RN),
    K(36, 4, "MOV.L", 0x2002, RM, IND_N), K(36, 4, "MOV.L", 0x6002, IND_M, RN),
    K(36, 4, "MOV.L", 0x2006, RM, PRE_N), K(36, 4, "MOV.L", 0x6006, POST_M, RN),
    K(36, 4, "MOV.L", 0x1000, RM, D4_N), K(36, 4, "MOV.L", 0x5000, D4_M, RN),
    K(36, 4, "MOV.L", 0x0006, RM, X_N), K(36, 4, "MOV.L", 0x000E, X_M, RN),
    K(36, 4, "MOV.L", 0xC200, R0, DGBR), K(36, 4, "MOV.L", 0xC600, DGBR, R0),
    K(36, 4, "MOV.L", 0xD000, DPC, RN),
    K(37, 4, "MOVA", 0xC700, DPC, R0), K(38, 4, "MOVT", 0x0029, RN),
    K(39, 2, "MULS.W", 0x200F, RM, RN), K(40, 2, "MULU.W", 0x200E, RM, RN),
    K(41, 4, "NEG", 0x600B, RM, RN), K(42, 4, "NEGC", 0x600A, RM, RN), K(43, 4, "NOP", 0x0009),
    K(44, 4, "NOT", 0x6007, RM, RN),
    K(45, 4, "OR", 0x200B, RM, RN), K(45, 4, "OR", 0xCB00, IMM, R0), K(46, 1, "OR.B", 0xCF00, IMM, R0GBR),
    K(47, 4, "ROTCL", 0x4024, RN), K(48, 4, "ROTCR", 0x4025, RN), K(49, 4, "ROTL", 0x4004, RN),
    K(50, 4, "ROTR", 0x4005, RN),
    K(51, 4, "RTE", 0x002B), K(52, 4, "RTS", 0x000B), K(53, 4, "SETT", 0x0018),
    K(54, 4, "SHAL", 0x4020, RN), K(55, 4, "SHAR", 0x4021, RN), K(56, 4, "SHLL", 0x4000, RN),
    K(57, 4, "SHLL2", 0x4008, RN), K(58, 4, "SHLL8", 0x4018, RN), K(59, 4, "SHLL16", 0x4028, RN),
    K(60, 4, "SHLR", 0x4001, RN), K(61, 4, "SHLR2", 0x4009, RN), K(62, 4, "SHLR8", 0x4019, RN),
    K(63, 4, "SHLR16", 0x4029, RN), K(64, 4, "SLEEP", 0x001B),
    K(65, 4, "STC", 0x0002, SYS(KXS_SR), RN), K(65, 4, "STC", 0x0012, SYS(KXS_GBR), RN),
    K(65, 4, "STC", 0x0022, SYS(KXS_VBR), RN),
    K(66, 4, "STC.L", 0x4003, SYS(KXS_SR), PRE_N), K(66, 4, "STC.L", 0x4013, SYS(KXS_GBR), PRE_N),
    K(66, 4, "STC.L", 0x4023, SYS(KXS_VBR), PRE_N),
    K(67, 4, "STS", 0x000A, SYS(KXS_MACH), RN), K(67, 4, "STS", 0x001A, SYS(KXS_MACL), RN),
    K(67, 4, "STS", 0x002A, SYS(KXS_PR), RN),
    K(67, 4, "STS", 0x005A, SYS(KXS_FPUL), RN, S), K(67, 4, "STS", 0x006A, SYS(KXS_FPSCR), RN, S),
    K(68, 4, "STS.L", 0x4002, SYS(KXS_MACH), PRE_N), K(68, 4, "STS.L", 0x4012, SYS(KXS_MACL), PRE_N),
    K(68, 4, "STS.L", 0x4022, SYS(KXS_PR), PRE_N),
    K(68, 4, "STS.L", 0x4052, SYS(KXS_FPUL), PRE_N, S), K(68, 4, "STS.L", 0x4062, SYS(KXS_FPSCR), PRE_N, S),
    K(69, 4, "SUB", 0x3008, RM, RN), K(70, 4, "SUBC", 0x300A, RM, RN), K(71, 4, "SUBV", 0x300B, RM, RN),
    K(72, 1, "SWAP.B", 0x6008, RM, RN), K(73, 2, "SWAP.W", 0x6009, RM, RN),
    K(74, 1, "TAS.B", 0x401B, IND_N), K(75, 4, "TRAPA", 0xC300, IMM),
    K(76, 4, "TST", 0x2008, RM, RN), K(76, 4, "TST", 0xC800, IMM, R0), K(77, 1, "TST.B", 0xCC00, IMM, R0GBR),
    K(78, 4, "XOR", 0x200A, RM, RN), K(78, 4, "XOR", 0xCA00, IMM, R0), K(79, 1, "XOR.B", 0xCE00, IMM, R0GBR),
    K(80, 4, "XTRCT", 0x200D, RM, RN),
    K(81, 4, "BF/S", 0x8F00, PC8), K(82, 4, "BT/S", 0x8D00, PC8),
    K(83, 4, "BRAF", 0x0023, PCR_N), K(84, 4, "BSRF", 0x0003, PCR_N),
    K(85, 4, "DMULS.L", 0x300D, RM, RN), K(86, 4, "DMULU.L", 0x3005, RM, RN),
    K(88, 2, "MAC.W", 0x400F, POST_M, POST_N), K(89, 4, "MAC.L", 0x000F, POST_M, POST_N),
    K(90, 4, "MUL.L", 0x0007, RM, RN),
    K(93, 4, "CLRS", 0x0048), K(96, 4, "SETS", 0x0058),
    K(97, 4, "SHLD", 0x400D, RM, RN), K(98, 4, "SHAD", 0x400C, RM, RN),
    K(87, 4, "DT", 0x4010, RN),
    // cache, TLB and synchronisation
    K(94, 4, "LDTLB", 0x0038), K(95, 4, "PREF", 0x0083, IND_N),
    K(99, 4, "MOVCA.L", 0x00C3, R0, IND_N),
    K(100, 4, "OCBI", 0x0093, IND_N), K(101, 4, "OCBP", 0x00A3, IND_N), K(102, 4, "OCBWB", 0x00B3, IND_N),
    K(103, 4, "MOVCO.L", 0x0073, R0, IND_N), K(104, 4, "MOVLI.L", 0x0063, IND_N, R0),
    K(105, 4, "MOVUA.L", 0x40A9, IND_N, R0), K(105, 4, "MOVUA.L", 0x40E9, POST_N, R0),
    K(106, 4, "ICBI", 0x00E3, IND_N), K(107, 4, "PREFI", 0x00D3, IND_N), K(108, 4, "SYNCO", 0x00AB),
    // the DSP models' repeat control and modulo addressing
    K(109, 4, "SETRC", 0x4014, RN, {}, DSPG), K(109, 4, "SETRC", 0x8200, IMM, {}, DSPG),
    K(110, 4, "LDRS", 0x8C00, DPC, {}, DSPG), K(111, 4, "LDRE", 0x8E00, DPC, {}, DSPG),
    K(112, 4, "LDRC", 0x4034, RN, {}, DSPG), K(112, 4, "LDRC", 0x8A00, IMM, {}, DSPG),
    K(113, 4, "SETDMX", 0x0098, {}, {}, DSPG), K(114, 4, "SETDMY", 0x00C8, {}, {}, DSPG),
    K(115, 4, "CLRDMXY", 0x0088, {}, {}, DSPG),
    // the KX-M forms
    K(118, 4, "MOVML.L", 0x40F1, RN, PRE_R15), K(118, 4, "MOVML.L", 0x40F5, POST_R15, RN),
    K(119, 4, "MOVMU.L", 0x40F0, RN, PRE_R15), K(119, 4, "MOVMU.L", 0x40F4, POST_R15, RN),
    K(120, 4, "MOVRT", 0x0039, RN), K(123, 4, "NOTT", 0x0068),
    K(124, 1, "CLIPS.B", 0x4091, RN), K(125, 2, "CLIPS.W", 0x4095, RN),
    K(126, 1, "CLIPU.B", 0x4081, RN), K(127, 2, "CLIPU.W", 0x4085, RN),
    K(128, 4, "DIVS", 0x4094, R0, RN), K(129, 4, "DIVU", 0x4084, R0, RN), K(130, 4, "MULR", 0x4080, R0, RN),
    K(131, 4, "JSR/N", 0x404B, IND_N), K(131, 4, "JSR/N", 0x8300, TBR8),
    K(132, 4, "RTS/N", 0x006B), K(133, 4, "RTV/N", 0x007B, RN),
    K(134, 4, "LDBANK", 0x40E5, IND_N, R0), K(135, 4, "RESBANK", 0x005B), K(136, 4, "STBANK", 0x40E1, R0, IND_N),
    K(139, 1, "BCLR", 0x8600, IMM3L, RM), K(141, 1, "BLD", 0x8708, IMM3L, RM),
    K(147, 1, "BSET", 0x8608, IMM3L, RM), K(149, 1, "BST", 0x8700, IMM3L, RM),
    // floating point
    K(16384, 4, "FABS", 0xF05D, FRN, {}, S), K(16384, 8, "FABS", 0xF05D, DRN, {}, D),
    K(16385, 4, "FADD", 0xF000, FRM, FRN, S), K(16385, 8, "FADD", 0xF000, DRM, DRN, D),
    K(16386, 4, "FCMP/EQ", 0xF004, FRM, FRN, S), K(16386, 8, "FCMP/EQ", 0xF004, DRM, DRN, D),
    K(16387, 4, "FCMP/GT", 0xF005, FRM, FRN, S), K(16387, 8, "FCMP/GT", 0xF005, DRM, DRN, D),
    K(16388, 4, "FDIV", 0xF003, FRM, FRN, S), K(16388, 8, "FDIV", 0xF003, DRM, DRN, D),
    K(16389, 4, "FLDI0", 0xF08D, FRN, {}, S), K(16390, 4, "FLDI1", 0xF09D, FRN, {}, S),
    K(16391, 4, "FLDS", 0xF01D, FRN, SYS(KXS_FPUL), S),
    K(16392, 4, "FLOAT", 0xF02D, SYS(KXS_FPUL), FRN, S), K(16392, 8, "FLOAT", 0xF02D, SYS(KXS_FPUL), DRN, D),
    K(16394, 4, "FMOV", 0xF00C, FRM, FRN, S), K(16394, 8, "FMOV", 0xF00C, DRM, DRN, D),
    K(16395, 4, "FMOV.S", 0xF008, IND_M, FRN, S), K(16395, 4, "FMOV.S", 0xF00A, FRM, FIND_N, S),
    K(16395, 4, "FMOV.S", 0xF009, POST_M, FRN, S), K(16395, 4, "FMOV.S", 0xF00B, FRM, PRE_N, S),
    K(16395, 4, "FMOV.S", 0xF006, X_M, FRN, S), K(16395, 4, "FMOV.S", 0xF007, FRM, X_N, S),
    K(16396, 4, "FMUL", 0xF002, FRM, FRN, S), K(16396, 8, "FMUL", 0xF002, DRM, DRN, D),
    K(16397, 4, "FNEG", 0xF04D, FRN, {}, S), K(16397, 8, "FNEG", 0xF04D, DRN, {}, D),
    K(16398, 4, "FSQRT", 0xF06D, FRN, {}, S), K(16398, 8, "FSQRT", 0xF06D, DRN, {}, D),
    K(16399, 4, "FSTS", 0xF00D, SYS(KXS_FPUL), FRN, S),
    K(16400, 4, "FSUB", 0xF001, FRM, FRN, S), K(16400, 8, "FSUB", 0xF001, DRM, DRN, D),
    K(16401, 4, "FTRC", 0xF03D, FRN, SYS(KXS_FPUL), S), K(16401, 8, "FTRC", 0xF03D, DRN, SYS(KXS_FPUL), D),
    K(16403, 8, "FCNVDS", 0xF0BD, DRN, SYS(KXS_FPUL), D), K(16404, 8, "FCNVSD", 0xF0AD, SYS(KXS_FPUL), DRN, D),
    K(16405, 4, "FIPR", 0xF0ED, FVM, FVN, S),
    K(16406, 4, "FRCHG", 0xFBFD, {}, {}, S), K(16407, 4, "FSCHG", 0xF3FD, {}, {}, S),
    // the DSP models' single data transfers (their 0xF... words are no
    // floating-point instructions)
    P16(32768, 2, "MOVS.W", 0xF400, APRE, DR), P16(32768, 2, "MOVS.W", 0xF404, AIND, DR),
    P16(32768, 2, "MOVS.W", 0xF408, APOST, DR), P16(32768, 2, "MOVS.W", 0xF40C, AIDX, DR),
    P16(32768, 2, "MOVS.W", 0xF401, DR, APRE), P16(32768, 2, "MOVS.W", 0xF405, DR, AIND),
    P16(32768, 2, "MOVS.W", 0xF409, DR, APOST), P16(32768, 2, "MOVS.W", 0xF40D, DR, AIDX),
    P16(32769, 4, "MOVS.L", 0xF402, APRE, DR), P16(32769, 4, "MOVS.L", 0xF406, AIND, DR),
    P16(32769, 4, "MOVS.L", 0xF40A, APOST, DR), P16(32769, 4, "MOVS.L", 0xF40E, AIDX, DR),
    P16(32769, 4, "MOVS.L", 0xF403, DR, APRE), P16(32769, 4, "MOVS.L", 0xF407, DR, AIND),
    P16(32769, 4, "MOVS.L", 0xF40B, DR, APOST), P16(32769, 4, "MOVS.L", 0xF40F, DR, AIDX),
    P16(32770, 2, "MOVX.W", 0xF004, AIND, DR), P16(32770, 2, "MOVX.W", 0xF008, APOST, DR),
    P16(32770, 2, "MOVX.W", 0xF00C, AIDX, DR), P16(32770, 2, "MOVX.W", 0xF024, DR, AIND),
    P16(32770, 2, "MOVX.W", 0xF028, DR, APOST), P16(32770, 2, "MOVX.W", 0xF02C, DR, AIDX),
    P16(32771, 4, "MOVX.L", 0xF014, AIND, DR), P16(32771, 4, "MOVX.L", 0xF018, APOST, DR),
    P16(32771, 4, "MOVX.L", 0xF01C, AIDX, DR), P16(32771, 4, "MOVX.L", 0xF034, DR, AIND),
    P16(32771, 4, "MOVX.L", 0xF038, DR, APOST), P16(32771, 4, "MOVX.L", 0xF03C, DR, AIDX),
    P16(32772, 2, "MOVY.W", 0xF001, AIND, DR), P16(32772, 2, "MOVY.W", 0xF002, APOST, DR),
    P16(32772, 2, "MOVY.W", 0xF003, AIDX, DR), P16(32772, 2, "MOVY.W", 0xF011, DR, AIND),
    P16(32772, 2, "MOVY.W", 0xF012, DR, APOST), P16(32772, 2, "MOVY.W", 0xF013, DR, AIDX),
    P16(32773, 4, "MOVY.L", 0xF021, AIND, DR), P16(32773, 4, "MOVY.L", 0xF022, APOST, DR),
    P16(32773, 4, "MOVY.L", 0xF023, AIDX, DR), P16(32773, 4, "MOVY.L", 0xF031, DR, AIND),
    P16(32773, 4, "MOVY.L", 0xF032, DR, APOST), P16(32773, 4, "MOVY.L", 0xF033, DR, AIDX),
    P16(32774, 4, "NOPX", 0xF000), P16(32775, 4, "NOPY", 0xF000),
};
// Counts the empty row 0 too, so the valid codes run from 1 to one less than this.
const size_t oc_kx16cnt = sizeof(oc_kx16tbl) / sizeof(oc_kx16tbl[0]);

// These rows have codes from 4000 up, and the first is a real instruction, with no empty row ahead
// of it. An operation can appear in both tables: MOV.L is 36 here and in the 16-bit table. Some
// DSP rows differ just in bits their operands do not use, as with PDEC 0x8A00 and PABS 0x8A10,
// where the unused second source field decides, so those bits belong to the match.
const EAPAT_KX oc_kx32tbl[] = {
    W(116, 4, "MOVI20", 0x00000000, IMM20, RN), W(117, 4, "MOVI20S", 0x00010000, IMM20, RN),
    W(34, 1, "MOV.B", 0x30010000, RM, D12_N), W(34, 1, "MOV.B", 0x30014000, D12_M, RN),
    W(35, 2, "MOV.W", 0x30011000, RM, D12_N), W(35, 2, "MOV.W", 0x30015000, D12_M, RN),
    W(36, 4, "MOV.L", 0x30012000, RM, D12_N), W(36, 4, "MOV.L", 0x30016000, D12_M, RN),
    W(137, 1, "BAND.B", 0x30094000, IMM3H, D12_N), W(138, 1, "BANDNOT.B", 0x3009C000, IMM3H, D12_N),
    W(140, 1, "BCLR.B", 0x30090000, IMM3H, D12_N), W(142, 1, "BLD.B", 0x30093000, IMM3H, D12_N),
    W(144, 1, "BLDNOT.B", 0x3009B000, IMM3H, D12_N), W(145, 1, "BOR.B", 0x30095000, IMM3H, D12_N),
    W(146, 1, "BORNOT.B", 0x3009D000, IMM3H, D12_N), W(148, 1, "BSET.B", 0x30091000, IMM3H, D12_N),
    W(150, 1, "BST.B", 0x30092000, IMM3H, D12_N), W(151, 1, "BXOR.B", 0x30096000, IMM3H, D12_N),
    W(121, 1, "MOVU.B", 0x30018000, D12_M, RN), W(122, 2, "MOVU.W", 0x30019000, D12_M, RN),
    // the DSP operations: the first half-word is the A field (the parallel
    // transfers), kept as found; three rows per operation that may run
    // under a DC condition (none, DCT, DCF)
    P32(32776, "PABS", 0xF8008800, DR, DR), P32(32776, "PABS", 0xF8008A10, DR, DR),
    P32(32776, "PABS", 0xF8008B10, DR, DR), P32(32776, "PABS", 0xF800A800, DR, DR),
    P32(32776, "PABS", 0xF800AA40, DR, DR), P32(32776, "PABS", 0xF800AB40, DR, DR),
    P32(32777, "PADD", 0xF800B100, {}, {}, 3), P32(32777, "PADD", 0xF800B200, {}, {}, 3),
    P32(32777, "PADD", 0xF800B300, {}, {}, 3), P32(32777, "PADD", 0xF8007000, {}, {}, 6),
    P32(32778, "PADDC", 0xF800B000, {}, {}, 3),
    P32(32779, "PAND", 0xF8009500, {}, {}, 3), P32(32779, "PAND", 0xF8009600, {}, {}, 3),
    P32(32779, "PAND", 0xF8009700, {}, {}, 3),
    P32(32780, "PCLR", 0xF8008D00, DR), P32(32780, "PCLR", 0xF8008E00, DR), P32(32780, "PCLR", 0xF8008F00, DR),
    P32(32780, "PCLR", 0xF8004010, {}, {}, 4),
    P32(32781, "PCMP", 0xF8008400, DR, DR),
    P32(32782, "PCOPY", 0xF800D900, DR, DR), P32(32782, "PCOPY", 0xF800DA00, DR, DR),
    P32(32782, "PCOPY", 0xF800DB00, DR, DR), P32(32782, "PCOPY", 0xF800F900, DR, DR),
    P32(32782, "PCOPY", 0xF800FA00, DR, DR), P32(32782, "PCOPY", 0xF800FB00, DR, DR),
    P32(32783, "PDEC", 0xF8008900, DR, DR), P32(32783, "PDEC", 0xF8008A00, DR, DR),
    P32(32783, "PDEC", 0xF8008B00, DR, DR), P32(32783, "PDEC", 0xF800A900, DR, DR),
    P32(32783, "PDEC", 0xF800AA00, DR, DR), P32(32783, "PDEC", 0xF800AB00, DR, DR),
    P32(32784, "PDMSB", 0xF8009D00, DR, DR), P32(32784, "PDMSB", 0xF8009E00, DR, DR),
    P32(32784, "PDMSB", 0xF8009F00, DR, DR), P32(32784, "PDMSB", 0xF800BD00, DR, DR),
    P32(32784, "PDMSB", 0xF800BE00, DR, DR), P32(32784, "PDMSB", 0xF800BF00, DR, DR),
    P32(32785, "PINC", 0xF8009900, DR, DR), P32(32785, "PINC", 0xF8009A00, DR, DR),
    P32(32785, "PINC", 0xF8009B00, DR, DR), P32(32785, "PINC", 0xF800B900, DR, DR),
    P32(32785, "PINC", 0xF800BA00, DR, DR), P32(32785, "PINC", 0xF800BB00, DR, DR),
    P32(32786, "PLDS", 0xF800ED00, DR, DMACH), P32(32786, "PLDS", 0xF800EE00, DR, DMACH),
    P32(32786, "PLDS", 0xF800EF00, DR, DMACH), P32(32786, "PLDS", 0xF800FD00, DR, DMACL),
    P32(32786, "PLDS", 0xF800FE00, DR, DMACL), P32(32786, "PLDS", 0xF800FF00, DR, DMACL),
    P32(32787, "PMULS", 0xF8004000, {}, {}, 3),
    P32(32788, "PNEG", 0xF800C900, DR, DR), P32(32788, "PNEG", 0xF800CA00, DR, DR),
    P32(32788, "PNEG", 0xF800CB00, DR, DR), P32(32788, "PNEG", 0xF800E900, DR, DR),
    P32(32788, "PNEG", 0xF800EA00, DR, DR), P32(32788, "PNEG", 0xF800EB00, DR, DR),
    P32(32789, "POR", 0xF800B500, {}, {}, 3), P32(32789, "POR", 0xF800B600, {}, {}, 3),
    P32(32789, "POR", 0xF800B700, {}, {}, 3),
    P32(32790, "PRND", 0xF8009800, DR, DR), P32(32790, "PRND", 0xF8009A10, DR, DR),
    P32(32790, "PRND", 0xF8009B10, DR, DR), P32(32790, "PRND", 0xF800B800, DR, DR),
    P32(32790, "PRND", 0xF800BA40, DR, DR), P32(32790, "PRND", 0xF800BB40, DR, DR),
    P32(32791, "PSHA", 0xF8009100, {}, {}, 3), P32(32791, "PSHA", 0xF8009200, {}, {}, 3),
    P32(32791, "PSHA", 0xF8009300, {}, {}, 3), P32(32791, "PSHA", 0xF8001000, IMM7, DR),
    P32(32792, "PSHL", 0xF8008100, {}, {}, 3), P32(32792, "PSHL", 0xF8008200, {}, {}, 3),
    P32(32792, "PSHL", 0xF8008300, {}, {}, 3), P32(32792, "PSHL", 0xF8000000, IMM7, DR),
    P32(32793, "PSTS", 0xF800CD00, DMACH, DR), P32(32793, "PSTS", 0xF800CE00, DMACH, DR),
    P32(32793, "PSTS", 0xF800CF00, DMACH, DR), P32(32793, "PSTS", 0xF800DD00, DMACL, DR),
    P32(32793, "PSTS", 0xF800DE00, DMACL, DR), P32(32793, "PSTS", 0xF800DF00, DMACL, DR),
    P32(32794, "PSUB", 0xF800A100, {}, {}, 3), P32(32794, "PSUB", 0xF800A200, {}, {}, 3),
    P32(32794, "PSUB", 0xF800A300, {}, {}, 3), P32(32794, "PSUB", 0xF8008500, {}, {}, 3),
    P32(32794, "PSUB", 0xF8008600, {}, {}, 3), P32(32794, "PSUB", 0xF8008700, {}, {}, 3),
    P32(32794, "PSUB", 0xF8006000, {}, {}, 6),
    P32(32795, "PSUBC", 0xF800A000, {}, {}, 3),
    P32(32796, "PSWAP", 0xF8009D10, DR, DR), P32(32796, "PSWAP", 0xF8009E10, DR, DR),
    P32(32796, "PSWAP", 0xF8009F10, DR, DR), P32(32796, "PSWAP", 0xF800BD40, DR, DR),
    P32(32796, "PSWAP", 0xF800BE40, DR, DR), P32(32796, "PSWAP", 0xF800BF40, DR, DR),
    P32(32797, "PXOR", 0xF800A500, {}, {}, 3), P32(32797, "PXOR", 0xF800A600, {}, {}, 3),
    P32(32797, "PXOR", 0xF800A700, {}, {}, 3),
};
const size_t oc_kx32cnt = sizeof(oc_kx32tbl) / sizeof(oc_kx32tbl[0]);

namespace {
// The register each value of a DSP field kind selects (0xFF: not allowed):
// DSP register numbers, general-register numbers for the address kinds.
constexpr uint8_t X = 0xFF;
// The row index is the kind number that oc_dspkind_kx returns as a plain literal, and kPlace uses
// the same order, so a new or moved kind has to change in all three places. Kinds with a two-bit
// field have four entries, each one a register. The four-bit kinds Ds and Dz have gaps, so a value
// read from a word can be refused there: 4 selects nothing and 5 selects register 1.
const uint8_t kKindRegs[15][16] = {
    {4, 0, 5, 1, X, X, X, X, X, X, X, X, X, X, X, X},  // Ax
    {4, 6, 5, 7, X, X, X, X, X, X, X, X, X, X, X, X},  // Dx
    {6, 7, 2, 3, X, X, X, X, X, X, X, X, X, X, X, X},  // Ay
    {6, 7, 4, 5, X, X, X, X, X, X, X, X, X, X, X, X},  // Dy
    {4, 5, 2, 3, X, X, X, X, X, X, X, X, X, X, X, X},  // As
    {X, X, X, X, X, 1, X, 0, 4, 5, 6, 7, 2, 9, 3, 8},  // Ds
    {0, 4, 1, 5, X, X, X, X, X, X, X, X, X, X, X, X},  // Da of X
    {0, 1, 6, 7, X, X, X, X, X, X, X, X, X, X, X, X},  // Da of Y
    {4, 5, 6, 1, X, X, X, X, X, X, X, X, X, X, X, X},  // Se
    {6, 7, 4, 1, X, X, X, X, X, X, X, X, X, X, X, X},  // Sf
    {4, 5, 0, 1, X, X, X, X, X, X, X, X, X, X, X, X},  // Sx
    {6, 7, 2, 3, X, X, X, X, X, X, X, X, X, X, X, X},  // Sy
    {2, 3, 0, 1, X, X, X, X, X, X, X, X, X, X, X, X},  // Dg
    {4, 6, 0, 1, X, X, X, X, X, X, X, X, X, X, X, X},  // Du
    {X, X, X, X, X, 1, X, 0, 4, 5, 6, 7, 2, X, 3, X},  // Dz
};
}  // namespace

// Turns a field value into a register number. The result 0xFF covers an unknown kind, a value
// above 15 and a gap in the row alike. A 0xFF from oc_dspkind_kx can therefore be passed straight
// in and comes out as 0xFF.
uint8_t oc_dspkindreg_kx(uint8_t kind, unsigned value) {
    return kind < 15 && value < 16 ? kKindRegs[kind][value] : 0xFF;
}

// The reverse lookup for encoding: finds the field value that selects a register, or -1 when the
// kind cannot reach it. For kind 0, register 5 gives 2, while register 2 gives -1, since that kind
// reaches only 4, 0, 5 and 1.
int oc_dspkindvalue_kx(uint8_t kind, uint8_t reg) {
    int found = -1;
    // The kind is tested in the loop condition, so an unknown kind runs no pass and leaves -1. The
    // scan does not stop at a match, but a register occurs at most once in a row, so the last
    // match is also the first.
    for (int v = 0; kind < 15 && v < 16; ++v)
        if (kKindRegs[kind][v] == reg) found = v;
    return found;
}

// Gives the place of a kind's field so that the value is the byte shifted right by the shift and
// masked to the width. Bytes count from 0 over the whole instruction, so 2 and 3 are the second
// half-word. Sx, at byte 3, shift 6, width 2, is its bits 7-6. All three results are always
// written, so the pointers must be valid.
void oc_dspkindplace_kx(uint8_t kind, int* byte, int* shift, int* width) {
    // Places overlap between kinds: Dz takes the low four bits of byte 3, which the
    // multi-operation forms split into Dg and Du. Which reading applies depends on the operation
    // and operand count, so the kind has to be settled before the bits are read.
    static const uint8_t kPlace[15][3] = {{0, 0, 2}, {1, 6, 2}, {0, 0, 2}, {1, 6, 2}, {0, 0, 2},
                                          {1, 4, 4}, {1, 6, 2}, {1, 6, 2}, {2, 2, 2}, {2, 0, 2},
                                          {3, 6, 2}, {3, 4, 2}, {3, 2, 2}, {3, 0, 2}, {3, 0, 4}};
    // An unknown kind, including 0xFF, gets the place of Dz instead of an error. The result does
    // not show this, so a caller has to check the kind itself.
    const uint8_t* p = kPlace[kind < 15 ? kind : 14];
    *byte = p[0];
    *shift = p[1];
    *width = p[2];
}

// Decides which field kind operand i of a DSP operation has, from the operation, the operand's
// type, the operand count n and, for some operations, the third code byte. It returns 0xFF when
// the operand has no register field or the index is out of range. The bytes are read just for the
// one-source operations and for PSUB with other than six operands; there b must hold at least
// three bytes.
uint8_t oc_dspkind_kx(uint16_t op, int i, uint8_t type, int n, const uint8_t* b) {
    // The types of the four DSP addressing forms. In a transfer the address may be either operand,
    // so the type, not the index, tells it from the data register.
    bool address = type == KXEA_IND || type == KXEA_PREDEC || type == KXEA_POSTINC || type == KXEA_DSPIND;
    // Maps an operand index to the kind at that position and gives 0xFF for a negative index or
    // one past the list. The lists below are thus in operand order, and their length is the number
    // of operands accepted.
    auto pick = [&](std::initializer_list<uint8_t> kinds) -> uint8_t {
        return i >= 0 && size_t(i) < kinds.size() ? *(kinds.begin() + i) : 0xFF;
    };
    switch (op) {
    // Single transfers use the same data field for loads and stores, so the index does not matter
    // here.
    case KXOP_MOVS_W: case KXOP_MOVS_L: return address ? 4 : type == KXEA_DSPREG ? 5 : 0xFF;
    case KXOP_MOVX_W: case KXOP_MOVX_L:
        // The index of the data register shows the direction. In a store, such as 0xF024, it comes
        // first and uses kind 6; in a load, such as 0xF004, it comes second and uses kind 1. Both
        // kinds share bits 7-6 of the first half-word but map the values differently: 1 means
        // register 4 in a store and 6 in a load.
        return address ? 0 : type == KXEA_DSPREG ? (i == 0 ? 6 : i == 1 ? 1 : 0xFF) : 0xFF;
    case KXOP_MOVY_W: case KXOP_MOVY_L:
        // Works like the X transfers, with kind 7 for a stored register and kind 3 for a loaded
        // one.
        return address ? 2 : type == KXEA_DSPREG ? (i == 0 ? 7 : i == 1 ? 3 : 0xFF) : 0xFF;
    case KXOP_PABS: case KXOP_PCOPY: case KXOP_PDEC: case KXOP_PDMSB: case KXOP_PINC: case KXOP_PNEG:
    case KXOP_PRND: case KXOP_PSWAP:
        // These operations have one source, which may sit in either source field. Bit 5 of the
        // third byte tells which: PABS 0x8800 has it clear and reads Sx, while PABS 0xA800 has it
        // set and reads Sy. The destination is Dz in both.
        return i == 0 ? (b[2] & 0x20 ? 11 : 10) : i == 1 ? 14 : 0xFF;
    case KXOP_PADD: case KXOP_PADDC: case KXOP_PSUBC:
        // Six operands mean an addition combined with a multiplication: the two sources and result
        // of the addition come first, then those of the multiplication. PADDC and PSUBC have
        // three-operand rows only and so take the second list.
        return n == 6 ? pick({10, 11, 13, 8, 9, 12}) : pick({10, 11, 14});
    case KXOP_PAND: case KXOP_POR: case KXOP_PXOR: return pick({10, 11, 14});
    // With four operands the cleared register comes first, in Du, and the multiplication's two
    // sources and result follow. The plain form has just its destination, in Dz.
    case KXOP_PCLR: return n == 4 ? pick({13, 8, 9, 12}) : pick({14});
    case KXOP_PCMP: return pick({10, 11});
    case KXOP_PLDS: return type == KXEA_DSPREG ? 14 : 0xFF;
    case KXOP_PMULS: return pick({8, 9, 12});
    // Two operands mean the immediate shift. Operand 0 is then the count, which has no register
    // kind and whose bits 10-4 cover the places of Sx and Sy, so only the destination gets a kind.
    case KXOP_PSHA: case KXOP_PSHL: return n == 2 ? (i == 1 ? 14 : 0xFF) : pick({10, 11, 14});
    case KXOP_PSTS: return i == 1 ? 14 : 0xFF;
    case KXOP_PSUB:
        // Has to come before the byte test, because in the six-operand form the low bits of the
        // third byte hold the multiplication's source fields.
        if (n == 6) return pick({10, 11, 13, 8, 9, 12});
        // PSUB exists in both source orders. The mask drops the two low bits, which differ between
        // the unconditional, DCT and DCF rows, so 0x85, 0x86 and 0x87 all give 0x84 and list Sy
        // first. The rows with 0xA1 to 0xA3 give 0xA0 and list Sx first.
        return (b[2] & 0xFC) == 0x84 ? pick({11, 10, 14}) : pick({10, 11, 14});
    default: return 0xFF;
    }
}

// Finds the row for an instruction code, or null when the code names none. The pointer leads into
// the constant tables, so it stays valid and must not be freed.
const EAPAT_KX* oc_kxrecord(uint16_t code) {
    // Codes 4000 to 4999 belong to the 32-bit table: 4000 is its first row, MOVI20, and 4001 is
    // MOVI20S. As this range is taken first, a 16-bit table that grew to 4000 rows would have rows
    // that cannot be reached.
    if (code >= 4000 && code < 5000) return code - 4000u < oc_kx32cnt ? &oc_kx32tbl[code - 4000] : nullptr;
    // Code 0 has a row in the table, but an empty one, so it is answered with null like a code
    // past the end.
    if (code == 0 || code >= oc_kx16cnt) return nullptr;
    return &oc_kx16tbl[code];
}
