// The VN template table: one row per instruction form, grouped by length and,
// within a length, by operation code.  Forms that differ only in the model
// (the 3-bit register fields of VN/3 beside the 4-bit fields of the later
// models) are separate rows with disjoint model masks.  The rows held are
// those the optimizer's tests cover; docs/status.md lists the forms still
// missing, which decode as unknown and are left as loaded.
#include "OT/codec/oc_chgob_vn.h"

namespace {

// Field descriptors: (byte, first bit, width).
const EAFLD_VN kNone{0, 0, 0, 0};
// Bytes count from 1 and bits from the high end of the byte, so {1, 4, 4} is the low half of the
// first byte: in 0xF2 it holds 2.
const EAFLD_VN kB1Lo4{1, 4, 4, 0};
const EAFLD_VN kB2Hi4{2, 0, 4, 0};
const EAFLD_VN kB2Lo4{2, 4, 4, 0};
// The top bit is left out because the code bytes use it: 0x69 0x00 loads and 0x69 0x80 stores.
// With base register 5 and data register 2 the load is 0x69 0x52 and the store 0x69 0xD2.
const EAFLD_VN kB2Hi3{2, 1, 3, 0};
const EAFLD_VN kB2Lo3{2, 5, 3, 0};
const EAFLD_VN kB2x8{2, 0, 8, 0};
const EAFLD_VN kB2x24{2, 0, 24, 0};
const EAFLD_VN kB3x16{3, 0, 16, 0};
const EAFLD_VN kB3x32{3, 0, 32, 0};
const EAFLD_VN kB4Hi3{4, 1, 3, 0};
const EAFLD_VN kB4Lo4{4, 4, 4, 0};
const EAFLD_VN kB6Lo3{6, 5, 3, 0};

// Code bytes.
const uint8_t kAddsQ1[] = {0x0B, 0x00};
// The condition is the low half of byte 1 here but the high half of byte 2 in kBcc4: condition 6
// is 0x46 in the short form and 0x58 0x60 in the long one.
const uint8_t kBcc2[16][2] = {{0x40, 0}, {0x41, 0}, {0x42, 0}, {0x43, 0}, {0x44, 0}, {0x45, 0}, {0x46, 0}, {0x47, 0},
                              {0x48, 0}, {0x49, 0}, {0x4A, 0}, {0x4B, 0}, {0x4C, 0}, {0x4D, 0}, {0x4E, 0}, {0x4F, 0}};
const uint8_t kBcc4[16][4] = {{0x58, 0x00, 0, 0}, {0x58, 0x10, 0, 0}, {0x58, 0x20, 0, 0}, {0x58, 0x30, 0, 0},
                              {0x58, 0x40, 0, 0}, {0x58, 0x50, 0, 0}, {0x58, 0x60, 0, 0}, {0x58, 0x70, 0, 0},
                              {0x58, 0x80, 0, 0}, {0x58, 0x90, 0, 0}, {0x58, 0xA0, 0, 0}, {0x58, 0xB0, 0, 0},
                              {0x58, 0xC0, 0, 0}, {0x58, 0xD0, 0, 0}, {0x58, 0xE0, 0, 0}, {0x58, 0xF0, 0, 0}};
const uint8_t kOp36[] = {0x01, 0xA0};
const uint8_t kJmpInd[] = {0x59, 0x00};
const uint8_t kJmpMemInd[] = {0x5B, 0x00};
const uint8_t kJsrInd[] = {0x5D, 0x00};
const uint8_t kJsrMemInd[] = {0x5F, 0x00};
const uint8_t kJmpAbs[] = {0x5A, 0x00, 0x00, 0x00};
const uint8_t kJsrAbs[] = {0x5E, 0x00, 0x00, 0x00};
const uint8_t kMovBImm[] = {0xF0, 0x00};
const uint8_t kMovBReg[] = {0x0C, 0x00};
const uint8_t kMovWReg[] = {0x0D, 0x00};
const uint8_t kMovBAbs8[] = {0x20, 0x00};
const uint8_t kMovWLoadInd[] = {0x69, 0x00};
const uint8_t kMovWLoadPost[] = {0x6D, 0x00};
const uint8_t kMovWStoreInd[] = {0x69, 0x80};
const uint8_t kMovWStorePre[] = {0x6D, 0x80};
const uint8_t kMovBAbs16[] = {0x6A, 0x00, 0x00, 0x00};
const uint8_t kMovWImm[] = {0x79, 0x00, 0x00, 0x00};
const uint8_t kMovWLoadAbs16[] = {0x6B, 0x00, 0x00, 0x00};
const uint8_t kMovWLoadDisp16[] = {0x6F, 0x00, 0x00, 0x00};
const uint8_t kMovWStoreAbs16[] = {0x6B, 0x80, 0x00, 0x00};
const uint8_t kMovWStoreDisp16[] = {0x6F, 0x80, 0x00, 0x00};
const uint8_t kMovBAbs32[] = {0x6A, 0x20, 0x00, 0x00, 0x00, 0x00};
const uint8_t kMovWLoadAbs32[] = {0x6B, 0x20, 0x00, 0x00, 0x00, 0x00};
const uint8_t kMovWStoreAbs32[] = {0x6B, 0xA0, 0x00, 0x00, 0x00, 0x00};
// Two code pairs come before the 32-bit displacement. The base register stands in byte 2 and the
// data register in byte 4, so the rows of this length pair kB2Hi3 with kB4Lo4.
const uint8_t kMovWLoadDisp32[] = {0x78, 0x00, 0x6B, 0x20, 0x00, 0x00, 0x00, 0x00};
const uint8_t kMovWStoreDisp32[] = {0x78, 0x00, 0x6B, 0xA0, 0x00, 0x00, 0x00, 0x00};
const uint8_t kRts[] = {0x54, 0x70};
// The leading pair 0x01 0x00 pushes everything two bytes back against kMovWLoadDisp32: the base
// register is in byte 4 and the data register in byte 6.
const uint8_t kMovLLoadDisp32[] = {0x01, 0x00, 0x78, 0x00, 0x6B, 0x20, 0x00, 0x00, 0x00, 0x00};

// kVn3 and kLater share no bit and together make kAll (0x03 | 0x1C = 0x1F), so of two rows split
// between them one model bit matches exactly one. kVns6 is a single bit of kLater.
constexpr uint32_t kAll = 0x1F, kLater = 0x1C, kVn3 = 0x03, kVns6 = 0x08;

// Both lengths of a branch carry the same operation code, 6 + k, and differ in length, field and
// models. bccOf looks them up by counting from VNOP_BRA, so the 6 and that constant must agree.
#define BCC2(k) {uint16_t(6 + k), 2, 0, 1, kBcc2[k], VNEA_PCREL, 0, &kB2x8, &kNone, 0, 0, kAll}
#define BCC4(k) {uint16_t(6 + k), 4, 0, 1, kBcc4[k], VNEA_PCREL, 0, &kB3x16, &kNone, 0, 0, kLater}

}  // namespace

// Rows of one length must stay together, because Runs keeps just a first row and a count for each
// length. A row added inside a run shifts the index of the rows after it. Loads put the register
// second and stores put it first, so the two field descriptors swap places with the operand types.
const OBJTMPL_VN oc_vn_objtmpl[] = {
    // Two bytes.
    {1, 2, 8, 2, kAddsQ1, VNEA_IMM, VNEA_REG, &kNone, &kB2Lo3, 0, 1, kAll},
    BCC2(0), BCC2(1), BCC2(2), BCC2(3), BCC2(4), BCC2(5), BCC2(6), BCC2(7),
    BCC2(8), BCC2(9), BCC2(10), BCC2(11), BCC2(12), BCC2(13), BCC2(14), BCC2(15),
    {36, 2, 0, 0, kOp36, 0, 0, &kNone, &kNone, 0, 0, kVns6},
    {47, 2, 0, 1, kJmpInd, VNEA_IND, 0, &kB2Hi3, &kNone, 0, 0, kAll},
    {47, 2, 0, 1, kJmpMemInd, VNEA_MEMIND, 0, &kB2x8, &kNone, 0, 0, kAll},
    {48, 2, 0, 1, kJsrInd, VNEA_IND, 0, &kB2Hi3, &kNone, 0, 0, kAll},
    {48, 2, 0, 1, kJsrMemInd, VNEA_MEMIND, 0, &kB2x8, &kNone, 0, 0, kAll},
    {53, 2, 1, 2, kMovBImm, VNEA_IMM, VNEA_REG, &kB2x8, &kB1Lo4, 0, 0, kAll},
    {53, 2, 1, 2, kMovBReg, VNEA_REG, VNEA_REG, &kB2Hi4, &kB2Lo4, 0, 0, kAll},
    {53, 2, 2, 2, kMovWReg, VNEA_REG, VNEA_REG, &kB2Hi4, &kB2Lo4, 0, 0, kLater},
    {53, 2, 2, 2, kMovWReg, VNEA_REG, VNEA_REG, &kB2Hi3, &kB2Lo3, 0, 0, kVn3},
    {53, 2, 1, 2, kMovBAbs8, VNEA_ABS, VNEA_REG, &kB2x8, &kB1Lo4, 0, 0, kAll},
    {53, 2, 2, 2, kMovWLoadInd, VNEA_IND, VNEA_REG, &kB2Hi3, &kB2Lo4, 0, 0, kLater},
    {53, 2, 2, 2, kMovWLoadInd, VNEA_IND, VNEA_REG, &kB2Hi3, &kB2Lo3, 0, 0, kVn3},
    {53, 2, 2, 2, kMovWLoadPost, VNEA_POSTINC, VNEA_REG, &kB2Hi3, &kB2Lo4, 0, 0, kLater},
    {53, 2, 2, 2, kMovWLoadPost, VNEA_POSTINC, VNEA_REG, &kB2Hi3, &kB2Lo3, 0, 0, kVn3},
    {53, 2, 2, 2, kMovWStoreInd, VNEA_REG, VNEA_IND, &kB2Lo4, &kB2Hi3, 0, 0, kLater},
    {53, 2, 2, 2, kMovWStoreInd, VNEA_REG, VNEA_IND, &kB2Lo3, &kB2Hi3, 0, 0, kVn3},
    {53, 2, 2, 2, kMovWStorePre, VNEA_REG, VNEA_PREDEC, &kB2Lo4, &kB2Hi3, 0, 0, kLater},
    {53, 2, 2, 2, kMovWStorePre, VNEA_REG, VNEA_PREDEC, &kB2Lo3, &kB2Hi3, 0, 0, kVn3},
    {70, 2, 0, 0, kRts, 0, 0, &kNone, &kNone, 0, 0, kAll},
    // Four bytes.
    BCC4(0), BCC4(1), BCC4(2), BCC4(3), BCC4(4), BCC4(5), BCC4(6), BCC4(7),
    BCC4(8), BCC4(9), BCC4(10), BCC4(11), BCC4(12), BCC4(13), BCC4(14), BCC4(15),
    {47, 4, 0, 1, kJmpAbs, VNEA_ABS, 0, &kB2x24, &kNone, 0, 0, kLater},
    {47, 4, 0, 1, kJmpAbs, VNEA_ABS, 0, &kB3x16, &kNone, 0, 0, kVn3},
    {48, 4, 0, 1, kJsrAbs, VNEA_ABS, 0, &kB2x24, &kNone, 0, 0, kLater},
    {48, 4, 0, 1, kJsrAbs, VNEA_ABS, 0, &kB3x16, &kNone, 0, 0, kVn3},
    {53, 4, 1, 2, kMovBAbs16, VNEA_ABS, VNEA_REG, &kB3x16, &kB2Lo4, 0, 0, kAll},
    {53, 4, 2, 2, kMovWImm, VNEA_IMM, VNEA_REG, &kB3x16, &kB2Lo4, 0, 0, kLater},
    {53, 4, 2, 2, kMovWImm, VNEA_IMM, VNEA_REG, &kB3x16, &kB2Lo3, 0, 0, kVn3},
    {53, 4, 2, 2, kMovWLoadAbs16, VNEA_ABS, VNEA_REG, &kB3x16, &kB2Lo4, 3, 0, kLater},
    {53, 4, 2, 2, kMovWLoadAbs16, VNEA_ABS, VNEA_REG, &kB3x16, &kB2Lo3, 3, 0, kVn3},
    {53, 4, 2, 2, kMovWLoadDisp16, VNEA_DISP, VNEA_REG, &kB2Hi3, &kB2Lo4, 3, 0, kLater},
    {53, 4, 2, 2, kMovWLoadDisp16, VNEA_DISP, VNEA_REG, &kB2Hi3, &kB2Lo3, 3, 0, kVn3},
    {53, 4, 2, 2, kMovWStoreAbs16, VNEA_REG, VNEA_ABS, &kB2Lo4, &kB3x16, 0, 0, kLater},
    {53, 4, 2, 2, kMovWStoreAbs16, VNEA_REG, VNEA_ABS, &kB2Lo3, &kB3x16, 0, 0, kVn3},
    {53, 4, 2, 2, kMovWStoreDisp16, VNEA_REG, VNEA_DISP, &kB2Lo4, &kB2Hi3, 3, 0, kLater},
    {53, 4, 2, 2, kMovWStoreDisp16, VNEA_REG, VNEA_DISP, &kB2Lo3, &kB2Hi3, 3, 0, kVn3},
    // Six bytes.
    {53, 6, 1, 2, kMovBAbs32, VNEA_ABS, VNEA_REG, &kB3x32, &kB2Lo4, 0, 0, kLater},
    {53, 6, 2, 2, kMovWLoadAbs32, VNEA_ABS, VNEA_REG, &kB3x32, &kB2Lo4, 3, 0, kLater},
    {53, 6, 2, 2, kMovWStoreAbs32, VNEA_REG, VNEA_ABS, &kB2Lo4, &kB3x32, 0, 0, kLater},
    // Eight bytes.
    {53, 8, 2, 2, kMovWLoadDisp32, VNEA_DISP, VNEA_REG, &kB2Hi3, &kB4Lo4, 5, 0, kLater},
    {53, 8, 2, 2, kMovWStoreDisp32, VNEA_REG, VNEA_DISP, &kB4Lo4, &kB2Hi3, 5, 0, kLater},
    // Ten bytes.
    {53, 10, 4, 2, kMovLLoadDisp32, VNEA_DISP, VNEA_REG, &kB4Hi3, &kB6Lo3, 7, 0, kLater},
};
const size_t oc_vn_objtmpl_cnt = sizeof oc_vn_objtmpl / sizeof oc_vn_objtmpl[0];

#undef BCC2
#undef BCC4

namespace {

// The first row and the count of each run, found once: the table is sorted by
// length.
struct Runs {
    // Indexed by the length itself, hence 11 entries for lengths 0 to 10. A length without rows
    // keeps a count of 0, and its first row is then meaningless. A longer form in the table would
    // need larger arrays here and a higher limit in oc_vn_objtmpl_run.
    size_t first[11] = {};
    size_t count[11] = {};
    Runs() {
        // Walking from the last row down lets the lowest index of each length be written last, so
        // it is the one that stays. The runs begin at rows 0, 36, 67, 70 and 72 for lengths 2, 4,
        // 6, 8 and 10.
        for (size_t k = oc_vn_objtmpl_cnt; k-- > 0;) {
            uint8_t len = oc_vn_objtmpl[k].tm_len;
            first[len] = k;
            ++count[len];
        }
    }
};
// Built on the first call and shared afterwards; the language runs the constructor once even if
// threads race to it.
const Runs& runs() {
    static const Runs r;
    return r;
}

// Slots 0 to 15 are the short branches and 16 to 31 the long ones, with the condition in slot %
// 16. Slot 22 gives condition 6 at length 4, the row of 0x58 0x60. The model mask is not looked
// at, so a long row is returned whatever the model.
const OBJTMPL_VN* bccOf(uint32_t slot) {
    uint16_t op = uint16_t(VNOP_BRA + slot % 16);
    uint8_t len = slot < 16 ? 2 : 4;
    for (size_t k = 0; k < oc_vn_objtmpl_cnt; ++k)
        if (oc_vn_objtmpl[k].tm_op == op && oc_vn_objtmpl[k].tm_len == len) return &oc_vn_objtmpl[k];
    return nullptr;
}

}  // namespace

// Filled by calls to bccOf, so the table and its count must be defined above it. Code that runs
// during static initialization in another file may still find null entries here.
const OBJTMPL_VN* const oc_vn_bcctmpl[32] = {
    bccOf(0),  bccOf(1),  bccOf(2),  bccOf(3),  bccOf(4),  bccOf(5),  bccOf(6),  bccOf(7),
    bccOf(8),  bccOf(9),  bccOf(10), bccOf(11), bccOf(12), bccOf(13), bccOf(14), bccOf(15),
    bccOf(16), bccOf(17), bccOf(18), bccOf(19), bccOf(20), bccOf(21), bccOf(22), bccOf(23),
    bccOf(24), bccOf(25), bccOf(26), bccOf(27), bccOf(28), bccOf(29), bccOf(30), bccOf(31),
};

size_t oc_vn_objtmpl_run(uint32_t length) { return length <= 10 ? runs().count[length] : 0; }

const OBJTMPL_VN* oc_vn_objtmpl_idx(uint32_t length, uint32_t index) {
    // This test also turns away lengths above 10, whose count is 0, before the next line uses the
    // length as an array index.
    if (index >= oc_vn_objtmpl_run(length)) return nullptr;
    // Length 6 and index 2 give row 67 + 2 = 69, the 32-bit absolute store; index 3 is already
    // past that run.
    return &oc_vn_objtmpl[runs().first[length] + index];
}

// Null means either that the index is past the run or that the row is not for this model. A search
// over a length must therefore take its end from oc_vn_objtmpl_run and go on after a null.
const OBJTMPL_VN* oc_cmdsearch(uint32_t cpumod, uint32_t length, uint32_t index) {
    const OBJTMPL_VN* t = oc_vn_objtmpl_idx(length, index);
    // Each VN model bit set in cpumod must also be in the row's mask. If no such bit is set, the
    // model test turns no row away.
    if (!t || (cpumod & CPUMOD_VN & ~t->tm_cpu)) return nullptr;
    return t;
}
