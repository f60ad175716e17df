// The WZ codec's tables.  The pattern records keep the indices of the full
// numbering of the family's forms (sorted by length); the forms present are
// those the optimizer's tests cover.  docs/status.md lists the rest.
#include "OT/codec/oc_chgob_wz.h"

namespace {
// Fields.
const WZ_FLD kNone{0, 0, 0};
// A field may cross a byte boundary: k1_5_8 takes the low three bits of byte 1 and the high five
// of byte 2, and so overlaps the register field k2_1_3.
const WZ_FLD k2_5_3{2, 5, 3}, k2_1_3{2, 1, 3}, k1_5_8{1, 5, 8}, k2_0_4{2, 0, 4}, k2_4_4{2, 4, 4};
const WZ_FLD k1_5_3{1, 5, 3};
const WZ_FLD k3_0_8{3, 0, 8}, k2_0_8{2, 0, 8}, k4_0_32{4, 0, 32}, k3_4_4{3, 4, 4};

// Code bytes.
const uint8_t kBrk[] = {0x00};
const uint8_t kBraS[] = {0x08};
const uint8_t kMovBDsp5[] = {0x80, 0x00};
const uint8_t kMovBReg[] = {0xCF, 0x00};
// Shared by patterns 124 and 125, which differ only in how they read byte 2: as one 8-bit field
// with two operands, or as two 4-bit fields with three operands.
const uint8_t kAddImm8[] = {0x71, 0x00, 0x00};
const uint8_t kAdcImm32[] = {0xFD, 0x70, 0x20, 0x00, 0x00, 0x00, 0x00};

// The number is stored beside the record because the numbering has gaps: a pattern's number is not
// its position in kPatterns.
struct PatternRow {
    int16_t index;
    WZ_PAT_T record;
};
// After the operation and the length, a record names another pattern with the same code bytes, or
// -1, and then its row in oc_wz_ea. Pattern 124 leads to 125 this way, which matters because the
// decode tree ends at 124 alone for 0x71.
const PatternRow kPatterns[] = {
    {3, {WZOP_BRK, 1, -1, 0, kBrk}},
    {4, {WZOP_BRA, 1, -1, 6, kBraS}},
    {42, {WZOP_MOV, 2, -1, 1, kMovBDsp5}},
    {44, {WZOP_MOV, 2, -1, 2, kMovBReg}},
    {124, {WZOP_ADD, 3, 125, 3, kAddImm8}},
    {125, {WZOP_ADD, 3, -1, 4, kAddImm8}},
    {816, {WZOP_ADC, 7, -1, 5, kAdcImm32}},
};

// Candidate lists, each ended by an entry of pattern -1.
const WZ_OP_T kOpAdc[] = {{0, {0, 0, 0}, 816}, {0, {0, 0, 0}, -1}};
const WZ_OP_T kOpAdd[] = {{0, {0, 0, 0}, 124}, {0, {0, 0, 0}, 125}, {0, {0, 0, 0}, -1}};
const WZ_OP_T kOpBra[] = {{1, {0, 0, 0}, 4}, {0, {0, 0, 0}, -1}};
const WZ_OP_T kOpBrk[] = {{0, {0, 0, 0}, 3}, {0, {0, 0, 0}, -1}};
const WZ_OP_T kOpMov[] = {{2, {0, 0, 0}, 42}, {2, {0, 0, 0}, 44}, {0, {0, 0, 0}, -1}};
// An operation without forms gets this list rather than a null pointer, so a scan for the -1 entry
// ends at once.
const WZ_OP_T kOpNone[] = {{0, {0, 0, 0}, -1}};

// The decode tree: the root tests the high four bits of byte 1.
const WZ_DEC_T kEnd{0, 0, 0, nullptr, -1};
const WZ_DEC_T kEmpty[] = {kEnd};
// The second mask leaves out the low three bits, which hold the displacement: 0x0B & 0xF8 is 0x08,
// so the byte reaches pattern 4 with 3 in its field.
const WZ_DEC_T kDec0[] = {{1, 0xFF, 0x00, nullptr, 3}, {1, 0xF8, 0x08, nullptr, 4}, kEnd};
const WZ_DEC_T kDec7[] = {{1, 0xFF, 0x71, nullptr, 124}, kEnd};
const WZ_DEC_T kDec8[] = {{1, 0xF8, 0x80, nullptr, 42}, kEnd};
const WZ_DEC_T kDecC[] = {{1, 0xFF, 0xCF, nullptr, 44}, kEnd};
// For 0xFD 0x70 0x25 the path is root, kDecF, kDecFD and then this list, where 0x25 & 0xF0 is 0x20
// and pattern 816 is found. The 5 left over is the register read through k3_4_4.
const WZ_DEC_T kDecFD70[] = {{3, 0xF0, 0x20, nullptr, 816}, kEnd};
const WZ_DEC_T kDecFD[] = {{2, 0xFF, 0x70, kDecFD70, -1}, kEnd};
const WZ_DEC_T kDecF[] = {{1, 0xFF, 0xFD, kDecFD, -1}, kEnd};
}  // namespace

// Patterns refer to these rows by position, so a new row belongs at the end. Each starts with its
// operand count, and unused slots are filled with kNone so that no field pointer is null.
const WZ_EAREC_T oc_wz_ea[] = {
    {0, {{0, &kNone, &kNone, 0}, {0, &kNone, &kNone, 0}, {0, &kNone, &kNone, 0}}},
    {2, {{16, &k2_5_3, &kNone, 0}, {18, &k2_1_3, &k1_5_8, 2}, {0, &kNone, &kNone, 0}}},
    {2, {{16, &k2_0_4, &kNone, 0}, {16, &k2_4_4, &kNone, 0}, {0, &kNone, &kNone, 0}}},
    {2, {{7, &k3_0_8, &kNone, 0}, {16, &k2_0_8, &kNone, 3}, {0, &kNone, &kNone, 0}}},
    {3, {{7, &k3_0_8, &kNone, 0}, {16, &k2_0_4, &kNone, 0}, {16, &k2_4_4, &kNone, 0}}},
    {2, {{12, &k4_0_32, &kNone, 0}, {16, &k3_4_4, &kNone, 0}, {0, &kNone, &kNone, 0}}},
    {1, {{32, &kNone, &k1_5_3, 0}, {0, &kNone, &kNone, 0}, {0, &kNone, &kNone, 0}}},
};
const size_t oc_wz_ea_cnt = sizeof oc_wz_ea / sizeof oc_wz_ea[0];

// Searches by number, so the order of kPatterns does not matter here. A number without a row gives
// null, and a record found stays valid for the whole run.
const WZ_PAT_T* oc_wz_pattern(int16_t index) {
    for (const PatternRow& r : kPatterns)
        if (r.index == index) return &r.record;
    return nullptr;
}

// The position is the WZOP code, in the same order as oc_wz_mnemonic: 34 is BRA, 35 BRK and 59
// MOV. An entry missing at the end would become a null pointer, not an empty list.
const WZ_OP_T* const oc_wz_op[WZOP_COUNT] = {
    kOpNone, kOpAdc, kOpAdd, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpBra, kOpBrk,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpMov,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
    kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone, kOpNone,
};

// The sixteen values of the high half of byte 1 each have an entry, at the position of that value.
// Those without forms lead to kEmpty, where the search finds no pattern.
const WZ_DEC_T oc_wz_dec_root[] = {
    {1, 0xF0, 0x00, kDec0, -1},   {1, 0xF0, 0x10, kEmpty, -1}, {1, 0xF0, 0x20, kEmpty, -1},
    {1, 0xF0, 0x30, kEmpty, -1},  {1, 0xF0, 0x40, kEmpty, -1}, {1, 0xF0, 0x50, kEmpty, -1},
    {1, 0xF0, 0x60, kEmpty, -1},  {1, 0xF0, 0x70, kDec7, -1},  {1, 0xF0, 0x80, kDec8, -1},
    {1, 0xF0, 0x90, kEmpty, -1},  {1, 0xF0, 0xA0, kEmpty, -1}, {1, 0xF0, 0xB0, kEmpty, -1},
    {1, 0xF0, 0xC0, kDecC, -1},   {1, 0xF0, 0xD0, kEmpty, -1}, {1, 0xF0, 0xE0, kEmpty, -1},
    {1, 0xF0, 0xF0, kDecF, -1},   kEnd,
};

// Indexed by the WZOP code, so a name inserted or moved here must go with the same change in the
// enumeration and in oc_wz_op.
const char* const oc_wz_mnemonic[WZOP_COUNT] = {
    "ABS", "ADC", "ADD", "AND", "BCLR", "BGEU", "BLTU", "BEQ", "BNE", "BGTU", "BLEU", "BPZ", "BN", "BGE", "BLE",
    "BGT", "BLT", "BO", "BNO", "BMGEU", "BMLTU", "BMEQ", "BMNE", "BMGTU", "BMLEU", "BMPZ", "BMN", "BMGE", "BMLE",
    "BMGT", "BMLT", "BMO", "BMNO", "BNOT", "BRA", "BRK", "BSET", "BSR", "BTST", "CLRPSW", "CMP", "DIV", "DIVU",
    "EMUL", "EMULU", "FADD", "FCMP", "FDIV", "FMUL", "FSUB", "FTOI", "INT", "ITOF", "JMP", "JSR", "MACHI",
    "MACLO", "MAX", "MIN", "MOV", "MOVU", "MUL", "MULHI", "MULLO", "MVFACHI", "MVFACMI", "MVFC", "MVTACHI",
    "MVTACLO", "MVTC", "MVTIPL", "NEG", "NOP", "NOT", "OR", "POP", "POPC", "POPM", "PUSH", "PUSHC", "PUSHM",
    "RACW", "REVL", "REVW", "RMPA", "ROLC", "RORC", "ROTL", "ROTR", "ROUND", "RTE", "RTFI", "RTS", "RTSD", "SAT",
    "SATR", "SBB", "SCGEU", "SCLTU", "SCEQ", "SCNE", "SCGTU", "SCLEU", "SCPZ", "SCN", "SCGE", "SCLE", "SCGT",
    "SCLT", "SCO", "SCNO", "SCMPU", "SETPSW", "SHAR", "SHLL", "SHLR", "SMOVB", "SMOVF", "SMOVU", "SSTR", "STNZ",
    "STZ", "SUB", "SUNTIL", "SWHILE", "TST", "WAIT", "XCHG", "XOR",
};
