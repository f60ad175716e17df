// The VNQ codec: the tables, the two searches, the field readers and writers
// and the text of an entry.  The tables hold the forms the optimizer's tests
// cover (docs/status.md lists what is missing); the searches and the field
// rules are complete, so a row added to the tables is decoded and encoded
// without further code.
#include "OT/codec/oc_chgob_nq.h"

#include <cstdio>
#include <cstring>

#include "OB/ob_reloc.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_access.h"
#include "OT/setup/oc_serch.h"

namespace {

const char kSource[] = "OT/oc_chgob_nq";
const char kDecode[] = "OTOCChangeObjNQ::searchPattbl( UBYTE *objcode, ULONG maxsize )";
const char kEncode[] = "OTOCChangeObjNQ::searchPattbl( PSDTBL *psdtbl )";

// Field triples give the byte counted from 1, the first bit counted from the top of that byte, and
// the width. A width of 0 reads as 0 and writes nothing, and position 0 tells the relocation code
// that the operand has no extension field.
const NQ_FLD kNo{0, 0, 0};
// Byte 1, starting four bits from the top, four bits wide: the low nibble of the first byte.
const NQ_FLD kB1Lo4{1, 4, 4};
const NQ_FLD kB2x8{2, 0, 8};
const NQ_FLD kB2Lo4{2, 4, 4};
const NQ_FLD kB2Scaled{2, 6, 2};
// Starts one bit below the top of byte 4, so it covers mask 0x70. The top bit stays outside the
// field because the patterns test it separately with mask 0x80.
const NQ_FLD kB4Hi3{4, 1, 3};
const NQ_FLD kB4Lo4{4, 4, 4};
// The bit-test branches: the register of @ERd, the bit number (bits 0-2 of
// the control byte of the 8-bit form, bits 4-6 of the byte behind it in the
// 16-bit form), the address of @aa and the displacement.
const NQ_FLD kB2Hi3{2, 1, 3};
const NQ_FLD kB3Lo3{3, 5, 3}, kB5Lo3{5, 5, 3}, kB7Lo3{7, 5, 3};
const NQ_FLD kB6Hi3{6, 1, 3}, kB8Hi3{8, 1, 3};
const NQ_FLD kB3x16{3, 0, 16}, kB3x32{3, 0, 32};
const NQ_FLD kB4x8{4, 0, 8}, kB6x8{6, 0, 8}, kB8x8{8, 0, 8};
// Fields wider than a byte run on into the following bytes, high bits first, so these read and
// write big-endian values.
const NQ_FLD kB5x16{5, 0, 16}, kB7x16{7, 0, 16}, kB9x16{9, 0, 16};

// Base bytes of an operation. The encoder copies as many bytes as the chosen pattern is long, so
// each array must be at least as long as the longest pattern its operation reaches, and the bits
// of operand fields must be 0 because fields are ORed in.
const uint8_t kMovBAbs8[] = {0x20, 0x00};
const uint8_t kAddBImm[] = {0x80, 0x00};
const uint8_t kAddxBImm[] = {0x90, 0x00};
const uint8_t kStcB[] = {0x02, 0x00};
const uint8_t kMovWDisp2[] = {0x01, 0x00, 0x69, 0x00};
// BRA/S is BRA d:8 with bit 0 of the displacement set; the bit tests'
// control bytes come from their patterns.
const uint8_t kBraS[] = {0x40, 0x00};
// Six bytes serve both the 4-byte d:8 and the 6-byte d:16 pattern. The condition, and whether it
// is a branch or a call, come from the bytes 3 and 4 that the pattern adds.
const uint8_t kBitERd[] = {0x7C, 0, 0, 0, 0, 0};
const uint8_t kBitAbs8[] = {0x7E, 0, 0, 0, 0, 0};
const uint8_t kBitAbs16[] = {0x6A, 0x10, 0, 0, 0, 0, 0, 0};
const uint8_t kBitAbs32[] = {0x6A, 0x30, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// Patterns: 0 @aa:8 to a register; 1 #xx:8 to a register (ADD and ADDX);
// 2 and 3 CCR and EXR to a register; 4 @(d:2,ERn) to a register; 5 on, the
// branches the branch pass widens: BRA/S and the bit-test branches.
const PATTBL_NQ oc_nq_pattbl[] = {
    {12, 1, 2, 2, 0, 0, 0, 0, 0, 0, &kNo, &kB2x8, &kB1Lo4, &kNo, 0, 0, -1},
    {2, 1, 2, 2, 0, 0, 0, 0, 0, 0, &kNo, &kB2x8, &kB1Lo4, &kNo, 0, 0, -1},
    {14, 1, 2, 2, 0x00, 2, 0xF0, 0, 0, 0, &kNo, &kNo, &kB2Lo4, &kNo, 0, 0, 3},
    {14, 1, 2, 2, 0x10, 2, 0xF0, 0, 0, 0, &kNo, &kNo, &kB2Lo4, &kNo, 1, 0, -1},
    {8, 1, 4, 2, 0x69, 3, 0xFF, 0x00, 4, 0x80, &kB4Hi3, &kB2Scaled, &kB4Lo4, &kNo, 0, 0, -1},
    // 5: BRA/S d:8.
    {16, 0, 2, 1, 0x01, 2, 0x01, 0, 0, 0, &kNo, &kB2x8, &kNo, &kNo, 0, 0, -1},
    // 6-11: the bit tests with @ERd: BRA/BC d:8, d:16, BRA/BS d:8, d:16, BSR/BC, BSR/BS.
    {19, 16, 4, 2, 0x40, 3, 0xF8, 0, 0, 0, &kB2Hi3, &kB3Lo3, &kNo, &kB4x8, 0, 0, 7},
    {19, 16, 6, 2, 0x58, 3, 0xFF, 0x00, 4, 0x80, &kB2Hi3, &kB4Hi3, &kNo, &kB5x16, 0, 0, -1},
    {19, 16, 4, 2, 0x48, 3, 0xF8, 0, 0, 0, &kB2Hi3, &kB3Lo3, &kNo, &kB4x8, 0, 0, 9},
    {19, 16, 6, 2, 0x58, 3, 0xFF, 0x80, 4, 0x80, &kB2Hi3, &kB4Hi3, &kNo, &kB5x16, 0, 0, -1},
    {19, 16, 6, 2, 0x5C, 3, 0xFF, 0x00, 4, 0x80, &kB2Hi3, &kB4Hi3, &kNo, &kB5x16, 0, 0, -1},
    {19, 16, 6, 2, 0x5C, 3, 0xFF, 0x80, 4, 0x80, &kB2Hi3, &kB4Hi3, &kNo, &kB5x16, 0, 0, -1},
    // 12-17: the bit tests with @aa:8: BRA/BC d:8, d:16, BRA/BS d:8, d:16, BSR/BC, BSR/BS.
    {18, 16, 4, 2, 0x40, 3, 0xF8, 0, 0, 0, &kB3Lo3, &kB2x8, &kNo, &kB4x8, 0, 0, 13},
    {18, 16, 6, 2, 0x58, 3, 0xFF, 0x00, 4, 0x80, &kB4Hi3, &kB2x8, &kNo, &kB5x16, 0, 0, -1},
    {18, 16, 4, 2, 0x48, 3, 0xF8, 0, 0, 0, &kB3Lo3, &kB2x8, &kNo, &kB4x8, 0, 0, 15},
    {18, 16, 6, 2, 0x58, 3, 0xFF, 0x80, 4, 0x80, &kB4Hi3, &kB2x8, &kNo, &kB5x16, 0, 0, -1},
    {18, 16, 6, 2, 0x5C, 3, 0xFF, 0x00, 4, 0x80, &kB4Hi3, &kB2x8, &kNo, &kB5x16, 0, 0, -1},
    {18, 16, 6, 2, 0x5C, 3, 0xFF, 0x80, 4, 0x80, &kB4Hi3, &kB2x8, &kNo, &kB5x16, 0, 0, -1},
    // 18-23: the bit tests with @aa:16: BRA/BC d:8, d:16, BRA/BS d:8, d:16, BSR/BC, BSR/BS.
    {18, 16, 6, 2, 0x40, 5, 0xF8, 0, 0, 0, &kB5Lo3, &kB3x16, &kNo, &kB6x8, 0, 0, 19},
    {18, 16, 8, 2, 0x58, 5, 0xFF, 0x00, 6, 0x80, &kB6Hi3, &kB3x16, &kNo, &kB7x16, 0, 0, -1},
    {18, 16, 6, 2, 0x48, 5, 0xF8, 0, 0, 0, &kB5Lo3, &kB3x16, &kNo, &kB6x8, 0, 0, 21},
    {18, 16, 8, 2, 0x58, 5, 0xFF, 0x80, 6, 0x80, &kB6Hi3, &kB3x16, &kNo, &kB7x16, 0, 0, -1},
    {18, 16, 8, 2, 0x5C, 5, 0xFF, 0x00, 6, 0x80, &kB6Hi3, &kB3x16, &kNo, &kB7x16, 0, 0, -1},
    {18, 16, 8, 2, 0x5C, 5, 0xFF, 0x80, 6, 0x80, &kB6Hi3, &kB3x16, &kNo, &kB7x16, 0, 0, -1},
    // 24-29: the bit tests with @aa:32: BRA/BC d:8, d:16, BRA/BS d:8, d:16, BSR/BC, BSR/BS.
    {18, 16, 8, 2, 0x40, 7, 0xF8, 0, 0, 0, &kB7Lo3, &kB3x32, &kNo, &kB8x8, 0, 0, 25},
    {18, 16, 10, 2, 0x58, 7, 0xFF, 0x00, 8, 0x80, &kB8Hi3, &kB3x32, &kNo, &kB9x16, 0, 0, -1},
    {18, 16, 8, 2, 0x48, 7, 0xF8, 0, 0, 0, &kB7Lo3, &kB3x32, &kNo, &kB8x8, 0, 0, 27},
    {18, 16, 10, 2, 0x58, 7, 0xFF, 0x80, 8, 0x80, &kB8Hi3, &kB3x32, &kNo, &kB9x16, 0, 0, -1},
    {18, 16, 10, 2, 0x5C, 7, 0xFF, 0x00, 8, 0x80, &kB8Hi3, &kB3x32, &kNo, &kB9x16, 0, 0, -1},
    {18, 16, 10, 2, 0x5C, 7, 0xFF, 0x80, 8, 0x80, &kB8Hi3, &kB3x32, &kNo, &kB9x16, 0, 0, -1},
};
// Rows are addressed by index from op_first and pt_next, so inserting a row in the middle shifts
// the targets of those links. A new row is best appended and linked in; the searches stop at the
// -1 link and do not read this count.
const size_t oc_nq_pattbl_cnt = sizeof oc_nq_pattbl / sizeof oc_nq_pattbl[0];

// The last two columns are the first pattern and the next operation of the same decode leaf. The
// encoder follows that second link as well and compares operand forms, not the operation, so a
// chained operation must not offer a form the ones before it lack. BRA/BC and BRA/BS both have d:8
// and d:16, and the BSR rows behind them only d:16, which keeps this true.
const OPTBL_NQ oc_nq_optbl[] = {
    {53, 1, {0, 0}, kMovBAbs8, 0, -1},
    {0, 1, {0, 0}, kAddBImm, 1, -1},
    {2, 1, {0, 0}, kAddxBImm, 1, -1},
    {76, 1, {0, 0}, kStcB, 2, -1},
    {53, 2, {0, 0}, kMovWDisp2, 4, -1},
    {86, 0, {0, 0}, kBraS, 5, -1},
    // 6-9: BRA/BC, BRA/BS, BSR/BC and BSR/BS with @ERd, one decode leaf.
    {87, 0, {0, 0}, kBitERd, 6, 7},
    {88, 0, {0, 0}, kBitERd, 8, 8},
    {89, 0, {0, 0}, kBitERd, 10, 9},
    {90, 0, {0, 0}, kBitERd, 11, -1},
    // 10-13: BRA/BC, BRA/BS, BSR/BC and BSR/BS with @aa:8, one decode leaf.
    {87, 0, {0, 0}, kBitAbs8, 12, 11},
    {88, 0, {0, 0}, kBitAbs8, 14, 12},
    {89, 0, {0, 0}, kBitAbs8, 16, 13},
    {90, 0, {0, 0}, kBitAbs8, 17, -1},
    // 14-17: BRA/BC, BRA/BS, BSR/BC and BSR/BS with @aa:16, one decode leaf.
    {87, 0, {0, 0}, kBitAbs16, 18, 15},
    {88, 0, {0, 0}, kBitAbs16, 20, 16},
    {89, 0, {0, 0}, kBitAbs16, 22, 17},
    {90, 0, {0, 0}, kBitAbs16, 23, -1},
    // 18-21: BRA/BC, BRA/BS, BSR/BC and BSR/BS with @aa:32, one decode leaf.
    {87, 0, {0, 0}, kBitAbs32, 24, 19},
    {88, 0, {0, 0}, kBitAbs32, 26, 20},
    {89, 0, {0, 0}, kBitAbs32, 28, 21},
    {90, 0, {0, 0}, kBitAbs32, 29, -1},
};
const size_t oc_nq_optbl_cnt = sizeof oc_nq_optbl / sizeof oc_nq_optbl[0];

namespace {

// Holds just the terminator (position 0), so a code that enters this list ends at once as unknown.
const DECTREE_NQ kEmpty[] = {{0, 0, nullptr, 0, 0, 0, 0}};
// 0x40 alone does not settle the form: pattern 5 also wants bit 0 of byte 2 set. The bytes 40 11
// decode as BRA/S, while 40 10 matches no pattern and is left as unknown.
const DECTREE_NQ kHigh4[] = {{5, 0, nullptr, 0x40, 1, 0xFF, 0}, {0, 0, nullptr, 0, 0, 0, 0}};
const DECTREE_NQ kPrefix6A[] = {
    {14, 0, nullptr, 0x10, 2, 0xFF, 0}, {18, 0, nullptr, 0x30, 2, 0xFF, 0}, {0, 0, nullptr, 0, 0, 0, 0}};
// The first byte 0x6A is shared by the 16-bit and 32-bit address forms, so the child list looks at
// the second byte, 0x10 or 0x30, to choose between them.
const DECTREE_NQ kHigh6[] = {{-1, 0, kPrefix6A, 0x6A, 1, 0xFF, 0}, {0, 0, nullptr, 0, 0, 0, 0}};
const DECTREE_NQ kHigh7[] = {
    {6, 0, nullptr, 0x7C, 1, 0xFF, 0}, {10, 0, nullptr, 0x7E, 1, 0xFF, 0}, {0, 0, nullptr, 0, 0, 0, 0}};
// Mask 0xFC leaves the low two bits of byte 2 free, since they hold the two-bit displacement of
// this form.
const DECTREE_NQ kPrefix01[] = {{4, 0, nullptr, 0x00, 2, 0xFC, 0}, {0, 0, nullptr, 0, 0, 0, 0}};
const DECTREE_NQ kHigh0[] = {
    {3, 0, nullptr, 0x02, 1, 0xFF, 0}, {-1, 0, kPrefix01, 0x01, 1, 0xFF, 0}, {0, 0, nullptr, 0, 0, 0, 0}};

}  // namespace

// The root splits on the high nibble of the first byte. A node with operation -1 leads into its
// child list and the search does not come back, so whatever a nibble can begin must be reachable
// from that one child. For 0x20, 0x80 and 0x90 the low nibble is the register, so they are leaves
// already here.
const DECTREE_NQ oc_nq_dectree[] = {
    {-1, 0, kHigh0, 0x00, 1, 0xF0, 0}, {-1, 0, kEmpty, 0x10, 1, 0xF0, 0}, {-1, 0, kHigh4, 0x40, 1, 0xF0, 0},
    {-1, 0, kEmpty, 0x50, 1, 0xF0, 0}, {-1, 0, kHigh6, 0x60, 1, 0xF0, 0}, {-1, 0, kHigh7, 0x70, 1, 0xF0, 0},
    {0, 0, nullptr, 0x20, 1, 0xF0, 0}, {1, 0, nullptr, 0x80, 1, 0xF0, 0}, {2, 0, nullptr, 0x90, 1, 0xF0, 0},
    {0, 0, nullptr, 0, 0, 0, 0},
};

namespace {

// Lists of consecutive registers: key 1 a single register, 2 to 4 lists of 2
// to 4 named by the last register, 5 to 7 by the first.
struct RegLists {
    // 8 single registers, 7 + 6 + 5 lists named by the last register, the same 18 named by the
    // first, and the end row: 8 + 18 + 18 + 1 = 45. Another kind of list needs a larger array.
    REGLIST_NQ rows[45];
    RegLists() {
        int n = 0;
        for (uint8_t r = 0; r < 8; ++r) rows[n++] = {1, r, uint8_t(1u << r)};
        // For three registers ending at 4 the mask is 7 << (4 - 3 + 1) = 0x1C, that is ER2 to ER4.
        // The last register starts at count - 1, so the shift cannot go below 0.
        for (uint8_t count = 2; count <= 4; ++count)
            for (uint8_t last = uint8_t(count - 1); last < 8; ++last)
                rows[n++] = {uint8_t(count), last, uint8_t(((1u << count) - 1) << (last - count + 1))};
        // The same masks appear again under keys 5 to 7: ER2 to ER4 is key 3 with field 4 and also
        // key 6 with field 2. A mask therefore identifies a field only together with its key.
        for (uint8_t count = 2; count <= 4; ++count)
            for (uint8_t first = 0; first + count <= 8; ++first)
                rows[n++] = {uint8_t(count + 3), first, uint8_t(((1u << count) - 1) << first)};
        // The lookups run until key 255, so this row must stay last.
        rows[n] = {255, 127, 63};
    }
};

}  // namespace

namespace {
// Built at the first call, so a caller that runs during static initialization still finds the rows
// filled.
const RegLists& regLists() {
    static const RegLists lists;
    return lists;
}
}  // namespace

const REGLIST_NQ* oc_nq_reglist() { return regLists().rows; }

// Gives the operation rows to try for an operation and size, ended by -1, or null when the tables
// hold no such form. The numbers are indices into oc_nq_optbl and must follow any change of its
// row order.
const int16_t* oc_nq_enclist(uint16_t op, int8_t size) {
    // The candidate lists of the operations the tables hold.
    static const int16_t kMovB[] = {0, -1}, kMovW[] = {4, -1}, kAddB[] = {1, -1}, kAddxB[] = {2, -1},
                         kStcB[] = {3, -1}, kBraS[] = {5, -1};
    // The bit tests: the operand forms @ERd, @aa:8, @aa:16, @aa:32 in turn.
    static const int16_t kBraBc[] = {6, 10, 14, 18, -1}, kBraBs[] = {7, 11, 15, 19, -1},
                         kBsrBc[] = {8, 12, 16, 20, -1}, kBsrBs[] = {9, 13, 17, 21, -1};
    // Size 0, an entry without a stated size, is taken as byte here. The branch operations further
    // down accept size 0 and nothing else.
    const bool byte = size == 0 || size == 1;
    switch (op) {
    case 53: return byte ? kMovB : size == 2 ? kMovW : nullptr;
    case 0: return byte ? kAddB : nullptr;
    case 2: return byte ? kAddxB : nullptr;
    case 76: return byte ? kStcB : nullptr;
    case 86: return size == 0 ? kBraS : nullptr;
    case 87: return size == 0 ? kBraBc : nullptr;
    case 88: return size == 0 ? kBraBs : nullptr;
    case 89: return size == 0 ? kBsrBc : nullptr;
    case 90: return size == 0 ? kBsrBs : nullptr;
    default: return nullptr;
    }
}

// Collects the field bit by bit from the top, so a field may cross byte borders. With {4, 1, 3}
// and a fourth byte of 0x35 (0011 0101) it takes the bits 0, 1, 1 and returns 3. The result is not
// sign-extended.
uint32_t OTOCChangeObjNQ::getBits(const uint8_t* code, const NQ_FLD& f) {
    uint32_t v = 0;
    for (int k = 0; k < f.width; ++k) {
        // The position counts from 1. For the empty field this would be negative, but its width of
        // 0 keeps the loop from running.
        int bit = (f.pos - 1) * 8 + f.bit + k;
        v = (v << 1) | ((code[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return v;
}

// Sets one bits and clears none, so the field must be 0 beforehand; psdtblToObject ensures this by
// starting from the base bytes. Bits of the value above the field width are dropped.
void OTOCChangeObjNQ::setBits(uint8_t* code, const NQ_FLD& f, uint32_t value) {
    for (int k = 0; k < f.width; ++k) {
        int bit = (f.pos - 1) * 8 + f.bit + k;
        if ((value >> (f.width - 1 - k)) & 1u) code[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    }
}

// The index in the list is the class kept in ea_cdisp: 8 bits give 6, 16 bits give 7. An unlisted
// width gives 0, the same as no field. widthOfClass holds the same list for the way back, and the
// two must stay equal.
uint8_t OTOCChangeObjNQ::widthClass(uint8_t width) {
    static const uint8_t kWidths[] = {0, 2, 3, 4, 5, 7, 8, 16, 24, 32};
    for (uint8_t c = 0; c < sizeof kWidths; ++c)
        if (kWidths[c] == width) return c;
    return 0;
}

uint8_t OTOCChangeObjNQ::widthOfClass(uint8_t cdisp) {
    static const uint8_t kWidths[] = {0, 2, 3, 4, 5, 7, 8, 16, 24, 32};
    return cdisp < sizeof kWidths ? kWidths[cdisp] : 0;
}

uint8_t OTOCChangeObjNQ::getRegList(uint8_t key, uint8_t field) {
    for (const REGLIST_NQ* r = regLists().rows; r->key != 255; ++r)
        if (r->key == key && r->field == field) return r->mask;
    return 0;
}

// The inverse of getRegList for one key. 8 lies outside the 3-bit field and means that the
// registers are not a list of this kind; the pattern test relies on that value.
uint8_t OTOCChangeObjNQ::setRegList(uint8_t key, uint8_t mask) {
    for (const REGLIST_NQ* r = regLists().rows; r->key != 255; ++r)
        if (r->key == key && r->mask == mask) return r->field;
    return 8;
}

// Walks the decision tree to a leaf, then tries the leaf's operations and their patterns. It
// returns the instruction length, or -1 for unknown or cut-off code, and leaves the operation and
// pattern chosen in the members that the reading and relocation methods use next. Another search
// on the same codec replaces them.
int16_t OTOCChangeObjNQ::searchPattbl(const uint8_t* code, uint32_t available) {
    m_sOpIdx = m_sPatIdx = -1;
    auto holds = [&](uint8_t pos, uint8_t mask, uint8_t val) { return (code[pos - 1] & mask) == val; };
    const DECTREE_NQ* node = oc_nq_dectree;
    while (node->dt_pos != 0) {
        // Tested before the byte is read, so code shorter than the node needs is not read past its
        // end; with no bytes available the first node already returns.
        if (node->dt_pos > available) return -1;
        if (!holds(node->dt_pos, node->dt_mask, node->dt_val)) {
            ++node;
            continue;
        }
        if (node->dt_op < 0) {
            node = node->dt_child;
            continue;
        }
        // For 7C 30 4D 10 the leaf starts at BRA/BC: 0x4D fits neither 0x40 under mask 0xF8 nor
        // 0x58. The next operation, BRA/BS, has 0x48 under 0xF8, which fits: length 4, register
        // ER3, bit number 5, displacement 0x10.
        for (int16_t op = node->dt_op; op >= 0; op = oc_nq_optbl[op].op_next) {
            for (int16_t p = oc_nq_optbl[op].op_first; p >= 0; p = oc_nq_pattbl[p].pt_next) {
                oc_poll();
                const PATTBL_NQ& t = oc_nq_pattbl[p];
                // A byte that decides between patterns is not there, so the search gives up
                // instead of trying a later pattern.
                if (t.pt_pos1 > available || t.pt_pos2 > available) return -1;
                bool match = t.pt_pos1 == 0 || (holds(t.pt_pos1, t.pt_mask1, t.pt_val1) &&
                                                (t.pt_pos2 == 0 || holds(t.pt_pos2, t.pt_mask2, t.pt_val2)));
                if (!match) continue;
                m_sOpIdx = op;
                m_sPatIdx = p;
                // When the pattern fits but its tail is cut off, the result is -1 although the
                // indices are already set, so a caller must go by the length and not by the
                // indices. The 64-bit cast keeps the comparison of the signed length with the
                // unsigned count exact.
                return t.pt_len > static_cast<int64_t>(available) ? -1 : t.pt_len;
            }
        }
        ++node;
    }
    // No node of the list holds the code: unknown, left as loaded.
    return -1;
}

// The size that decides how a 4-bit register field is read. The second operand of DIVXS, DIVXU,
// MULXS and MULXU is twice as wide as the operation (word gives long, otherwise word), and the
// first operand of SHLL and SHLR is a byte register.
uint8_t OTOCChangeObjNQ::operandSize(const PSDTBL* entry, int operand) const {
    uint8_t size = m_sOpIdx >= 0 ? oc_nq_optbl[m_sOpIdx].op_size : uint8_t(entry->psd_size);
    const uint16_t op = entry->psd_op;
    if (operand == 1 && (op == 41 || op == 42 || op == 56 || op == 57)) return size == 2 ? 4 : 2;
    if (operand == 0 && (op == 73 || op == 74)) return 1;
    return size;
}

namespace {

// A 3-bit field names a whole ER register. In a 4-bit field the top bit picks the half: 0xA is R2L
// (0x0A) for a byte operation and E2 (0x42) for a word operation. Other combinations give 0, which
// belongs to no register class.
uint8_t readReg(const uint8_t* code, const NQ_FLD& f, uint8_t size) {
    uint32_t v = OTOCChangeObjNQ::getBits(code, f);
    if (f.width == 3) return uint8_t(0x80 | v);
    if (f.width == 4 && (size == 0 || size == 1)) return uint8_t(((v & 8) ? 0x08 : 0x10) | (v & 7));
    if (f.width == 4 && size == 2) return uint8_t(((v & 8) ? 0x40 : 0x20) | (v & 7));
    return 0;
}

// The inverse of readReg: the low byte halves (0x08) and the E halves (0x40) are the classes whose
// fourth bit is 1.
void writeReg(uint8_t* out, const NQ_FLD& f, uint8_t reg) {
    uint8_t cls = reg & 0xF8;
    OTOCChangeObjNQ::setBits(out, f, uint32_t((reg & 7) | ((cls == 0x08 || cls == 0x40) ? 8 : 0)));
}

bool scaledKind(uint16_t k) { return k == 8 || k == 29; }
bool indexKind(uint16_t k) { return (k >= 9 && k <= 11) || (k >= 30 && k <= 32); }
// Kinds 30 to 32 are 9 to 11 shifted by 21, so both groups share one mapping: byte index 0x08,
// word index 0x20, long index 0x80.
uint8_t indexClass(uint16_t k) {
    uint16_t base = k >= 30 ? uint16_t(k - 21) : k;
    return base == 9 ? 0x08 : base == 10 ? 0x20 : 0x80;
}

uint32_t scaleOf(int8_t size) { return size == 2 ? 2 : size == 4 ? 4 : 1; }

}  // namespace

// Needs a preceding successful search of the same bytes, psd_size already set, and operand tables
// that are cleared, since only the members a form uses are written.
void OTOCChangeObjNQ::objectToPsdtbl(const uint8_t* code, PSDTBL* entry) const {
    if (m_sPatIdx < 0) return;
    const PATTBL_NQ& t = oc_nq_pattbl[m_sPatIdx];
    for (int k = 0; k < t.pt_eacnt && k < 2; ++k) {
        auto* e = static_cast<EA_TBL_VN*>(entry->psd_eatbl[k]);
        const NQ_FLD& reg = k == 0 ? *t.pt_reg1 : *t.pt_reg2;
        const NQ_FLD& dsp = k == 0 ? *t.pt_dsp1 : *t.pt_dsp2;
        e->ea_type = k == 0 ? t.pt_type1 : t.pt_type2;
        const uint16_t kind = e->ea_type;
        // Without a displacement field the value and its width class stay as the caller cleared
        // them. The value is unsigned: a d:8 of 0xFE arrives as 254, not as -2.
        auto value = [&] {
            if (!dsp.width) return;
            e->ea_value = int32_t(getBits(code, dsp));
            e->ea_cdisp = widthClass(dsp.width);
        };
        if (kind == 14) {
            e->ea_creg = uint8_t(t.pt_key);
        } else if (kind == 15) {
            e->ea_reglist = getRegList(uint8_t(t.pt_key), uint8_t(getBits(code, reg) & 7));
        } else if (kind == 17) {
            e->ea_value = t.pt_key;
        } else if (kind == 18) {
            // The value of this kind is taken by the address, so the bit number goes to ea_imm8.
            // With kind 19 the address is a register and the bit number goes through the ordinary
            // value path below.
            e->ea_imm8 = uint8_t(getBits(code, reg));
            value();
        } else if (kind >= 21 && kind <= 23) {
            e->ea_reg = uint8_t((kind == 21 ? 0x08 : kind == 22 ? 0x20 : 0x80) | (getBits(code, reg) & 7));
        } else if (indexKind(kind)) {
            e->ea_reg = uint8_t(indexClass(kind) | (getBits(code, reg) & 7));
            value();
        } else {
            if (reg.width) e->ea_reg = readReg(code, reg, operandSize(entry, k));
            value();
            // The two-bit field counts operand units: for a word, field value 2 becomes
            // displacement 4. psdtblToObject divides by the same scale again.
            if (scaledKind(kind) && e->ea_cdisp == 1) e->ea_value = int32_t(uint32_t(e->ea_value) * scaleOf(entry->psd_size));
        }
    }
}

uint32_t OTOCChangeObjNQ::searchRel(CMPosition piecePos, uint32_t offset) {
    return piecePos ? in_Search_Reloc_Pos(m_cx, piecePos, offset) : 0;
}

// Finds the relocations at the two extension fields of the pattern last matched. The results are
// places counted from 1, with 0 for none, and the second is set only when the first is.
void OTOCChangeObjNQ::setRelPos(CMPosition piecePos, uint32_t offset, PSDTBL* entry) {
    entry->psd_rel_posp = entry->psd_rel_posp2 = 0;
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if (m_sPatIdx < 0) return;
    const PATTBL_NQ& t = oc_nq_pattbl[m_sPatIdx];
    // Turns positions counted from 1 into distances from the start of the instruction; 0xFF marks
    // an operand without an extension field.
    const uint32_t p1 = t.pt_dsp1->pos ? t.pt_dsp1->pos - 1u : 0xFF, p2 = t.pt_dsp2->pos ? t.pt_dsp2->pos - 1u : 0xFF;
    if (p1 == 0xFF && p2 == 0xFF) return;
    if (p1 == 0xFF || p2 == 0xFF) {
        entry->psd_rel_posp = searchRel(piecePos, offset + (p1 == 0xFF ? p2 : p1));
    } else {
        // The lower field is searched first so that psd_rel_posp names the earlier relocation. For
        // BRA/BC with @aa:8 the distances are 1 and 3; if only the displacement at 3 has a
        // relocation, it moves up into the first place.
        const uint32_t low = p1 < p2 ? p1 : p2, high = p1 < p2 ? p2 : p1;
        entry->psd_rel_posp = searchRel(piecePos, offset + low);
        if (entry->psd_rel_posp) entry->psd_rel_posp2 = searchRel(piecePos, offset + high);
        else entry->psd_rel_posp = searchRel(piecePos, offset + high);
    }
    OBRelocationList* list = m_cx.tables.m_relocations;
    // Records where the instruction containing the relocated field begins. A start already
    // recorded is kept.
    for (uint32_t place : {entry->psd_rel_posp, entry->psd_rel_posp2})
        if (place && list && list->getInstructionTop(place - 1) == OBRelocationList::NO_INSTRUCTION_TOP)
            list->setInstructionTop(place - 1, offset);
}

void OTOCChangeObjNQ::extensionPositions(uint8_t& first, uint8_t& second) const {
    first = second = 0;
    if (m_sPatIdx < 0) return;
    const PATTBL_NQ& t = oc_nq_pattbl[m_sPatIdx];
    first = t.pt_dsp1->pos;
    second = t.pt_dsp2->pos;
}

// Packs into one byte which relocation belongs to which operand: the high nibble is for the first,
// the low for the second, 9 meaning the first place and 10 the second. With fields at distances 1
// and 3 both relocated the result is 0x9A; with only the one at 3 it is 0x09.
uint8_t OTOCChangeObjNQ::getRelInfo(uint32_t offset, uint32_t first, uint32_t second) const {
    if (m_sPatIdx < 0) return 0;
    const OBRelocationList* list = m_cx.tables.m_relocations;
    auto distance = [&](uint32_t place) -> uint32_t {
        // A missing relocation also gives distance 0. That cannot be mistaken for a match while
        // every extension field in the pattern table begins at byte 2 or later.
        return place && list ? list->get(place - 1).offset() - offset : 0;
    };
    const uint32_t d1 = distance(first), d2 = distance(second);
    const PATTBL_NQ& t = oc_nq_pattbl[m_sPatIdx];
    uint8_t flag1 = 0, flag2 = 0;
    if (uint8_t p = t.pt_dsp1->pos) flag1 = p - 1u == d1 ? 9 : p - 1u == d2 ? 10 : 0;
    if (uint8_t p = t.pt_dsp2->pos) flag2 = p - 1u == d2 ? 10 : p - 1u == d1 ? 9 : 0;
    return uint8_t(flag1 * 16 + flag2);
}

// Chooses the operation and pattern for an entry from its operand kinds and widths, and leaves the
// indices for psdtblToObject. Values out of range are reported as internal errors; a valid entry
// without a pattern is declined silently.
bool OTOCChangeObjNQ::searchPattbl(const PSDTBL* entry) {
    auto bad = [](const char* text) {
        oc_internal("8961", kSource, __LINE__, kEncode, text);
        return false;
    };
    if (entry->psd_op > 112) return bad("psetblptr->psd_op is invalid");
    if (entry->psd_size == 3 || entry->psd_size > 4 || entry->psd_size < 0) return bad("psetblptr->psd_size is invalid");
    // Stands in for a missing operand. Its kind 0 and width 0 are what a one-operand row such as
    // BRA/S has in its second half.
    EA_TBL_VN none{};
    const EA_TBL_VN* ea[2];
    for (int k = 0; k < 2; ++k) {
        ea[k] = k < entry->psd_eacnt && entry->psd_eatbl[k] ? static_cast<const EA_TBL_VN*>(entry->psd_eatbl[k]) : &none;
        if (ea[k]->ea_type > 33) return bad(k == 0 ? "psetblptr->ea1tbl->ea_type is invalid" : "psetblptr->ea2tbl->ea_type is invalid");
        if (ea[k]->ea_cdisp >= 10)
            return bad(k == 0 ? "psetblptr->ea1tbl->ea_cdisp is invalid" : "psetblptr->ea2tbl->ea_cdisp is invalid");
    }
    const uint8_t w1 = widthOfClass(ea[0]->ea_cdisp), w2 = widthOfClass(ea[1]->ea_cdisp);
    m_sOpIdx = m_sPatIdx = -1;
    auto fits = [&](const PATTBL_NQ& t) {
        if (t.pt_type1 != ea[0]->ea_type || t.pt_type2 != ea[1]->ea_type) return false;
        const uint16_t k1 = ea[0]->ea_type, k2 = ea[1]->ea_type;
        // The width class the caller put into ea_cdisp selects the form, not the size of the
        // value. For BRA/BC with @ERd, class 6 takes the 4-byte d:8 pattern and class 7 the 6-byte
        // d:16 one, so a branch is widened by changing the class and encoding again.
        const bool second = w2 == t.pt_dsp2->width, first = w1 == t.pt_dsp1->width;
        // For fixed constants, control registers and register lists the choice lies in the
        // pattern's key, so the key is compared in place of that operand's width.
        if (k1 == 17) return t.pt_key == ea[0]->ea_value && second;
        if (k1 == 14) return t.pt_key == ea[0]->ea_creg && second;
        if (k1 == 15) return setRegList(uint8_t(t.pt_key), ea[0]->ea_reglist) != 8 && second;
        // When both operands name the same register, the pattern must keep both register fields in
        // the same byte.
        if (k1 == 24 && ea[0]->ea_reg == ea[1]->ea_reg) return first && second && t.pt_reg1->pos == t.pt_reg2->pos;
        if (k2 == 14) return t.pt_key == ea[1]->ea_creg && first;
        if (k2 == 15) return setRegList(uint8_t(t.pt_key), ea[1]->ea_reglist) != 8 && first;
        return first && second;
    };
    if (const int16_t* list = oc_nq_enclist(entry->psd_op, entry->psd_size)) {
        for (; *list >= 0; ++list)
            for (int16_t op = *list; op >= 0; op = oc_nq_optbl[op].op_next)
                for (int16_t p = oc_nq_optbl[op].op_first; p >= 0; p = oc_nq_pattbl[p].pt_next) {
                    oc_poll();
                    if (!fits(oc_nq_pattbl[p])) continue;
                    m_sOpIdx = op;
                    m_sPatIdx = p;
                    return true;
                }
    }
    // A form without a pattern of this linker is declined: its code stays
    // as loaded.
    return false;
}

// Builds the code of the pattern chosen by the last search: base bytes, then the pattern's fixed
// bits, then the operand fields. BRA/BS @ER3, bit 5, d:16 of 0x0100 starts as 7C 00 00 00 00 00,
// takes 0x58 and 0x80 in bytes 3 and 4, and ends as 7C 30 58 D0 01 00.
bool OTOCChangeObjNQ::psdtblToObject(const PSDTBL* entry, uint8_t out[14]) const {
    std::memset(out, 0, 14);
    if (m_sOpIdx < 0 || m_sPatIdx < 0) return false;
    const PATTBL_NQ& t = oc_nq_pattbl[m_sPatIdx];
    std::memcpy(out, oc_nq_optbl[m_sOpIdx].op_bytes, size_t(t.pt_len));
    if (t.pt_pos1) out[t.pt_pos1 - 1] |= t.pt_val1;
    if (t.pt_pos2) out[t.pt_pos2 - 1] |= t.pt_val2;
    for (int k = 0; k < entry->psd_eacnt && k < 2; ++k) {
        const auto* e = static_cast<const EA_TBL_VN*>(entry->psd_eatbl[k]);
        const NQ_FLD& reg = k == 0 ? *t.pt_reg1 : *t.pt_reg2;
        const NQ_FLD& dsp = k == 0 ? *t.pt_dsp1 : *t.pt_dsp2;
        const uint16_t kind = e->ea_type;
        // The control register and the fixed constant are already expressed by the pattern's own
        // bytes, so no field is left to write.
        if (kind == 14 || kind == 17) continue;
        if (kind == 15) {
            setBits(out, reg, setRegList(uint8_t(t.pt_key), e->ea_reglist));
            continue;
        }
        if (kind == 18) {
            setBits(out, reg, e->ea_imm8);
        } else if ((kind >= 21 && kind <= 23) || indexKind(kind)) {
            setBits(out, reg, uint32_t(e->ea_reg & 7));
        } else if (reg.width) {
            writeReg(out, reg, e->ea_reg);
        }
        if (kind >= 21 && kind <= 23) continue;
        if (scaledKind(kind) && dsp.width == 2) {
            // A two-bit displacement counts units of the operand size.
            const uint32_t scale = scaleOf(entry->psd_size), v = uint32_t(e->ea_value);
            // The largest field value is 3, so a word displacement may be 0, 2, 4 or 6 and an
            // entry without a size allows only 0. The comparison is unsigned, which also turns
            // away negative values.
            const uint32_t limit = entry->psd_size == 0 ? 0 : 3 * scale;
            if (v % scale || v > limit) {
                oc_internal("8961", kSource, __LINE__, kEncode, "psetblptr->ea2tbl->ea_const is invalid");
                return false;
            }
            setBits(out, dsp, v / scale);
        } else if (dsp.width) {
            // The value is cut to the field without a range test: 0x1FE in a d:8 field is stored
            // as 0xFE, so the caller must have checked the reach. Width 32 is handled apart
            // because shifting a 32-bit value by 32 is undefined.
            setBits(out, dsp, uint32_t(e->ea_value) & (dsp.width >= 32 ? 0xFFFFFFFFu : (1u << dsp.width) - 1));
        }
    }
    return true;
}

namespace {

// Indexed by psd_op, so the order is fixed by the operation numbers in the tables: 53 is MOV, 87
// is BRA/BC, and 112, the last, is also the limit the encoder checks.
const char* const kMnemonics[113] = {
    "ADD",    "ADDS",   "ADDX",   "AND",    "ANDC",   "BAND",   "BRA",    "BRN",    "BHI",     "BLS",
    "BCC",    "BCS",    "BNE",    "BEQ",    "BVC",    "BVS",    "BPL",    "BMI",    "BGE",     "BLT",
    "BGT",    "BLE",    "BCLR",   "BIAND",  "BILD",   "BIOR",   "BIST",   "BIXOR",  "BLD",     "BNOT",
    "BOR",    "BSET",   "BSR",    "BST",    "BTST",   "BXOR",   "CLRMAC", "CMP",    "DAA",     "DAS",
    "DEC",    "DIVXS",  "DIVXU",  "EEPMOV", "EXTS",   "EXTU",   "INC",    "JMP",    "JSR",     "LDC",
    "LDM",    "LDMAC",  "MAC",    "MOV",    "MOVFPE", "MOVTPE", "MULXS",  "MULXU",  "NEG",     "NOP",
    "NOT",    "OR",     "ORC",    "POP",    "PUSH",   "ROTL",   "ROTR",   "ROTXL",  "ROTXR",   "RTE",
    "RTS",    "SHAL",   "SHAR",   "SHLL",   "SHLR",   "SLEEP",  "STC",    "STM",    "STMAC",   "SUB",
    "SUBS",   "SUBX",   "TAS",    "TRAPA",  "XOR",    "XORC",   "BRA/S",  "BRA/BC", "BRA/BS",  "BSR/BC",
    "BSR/BS", "BSTZ",   "BISTZ",  "BFST",   "BFLD",   "BSETEQ", "BSETNE", "BCLREQ", "BCLRNE",  "DIVS",
    "DIVU",   "MOVA/B", "MOVA/W", "MOVA/L", "MOVMD",  "MOVSD",  "MULS",   "MULS/U", "MULU",    "MULU/U",
    "RTE/L",  "RTS/L",  "EEPMOV/P",
};

// The three MOVA operations print .L whatever their size says, because their own size is already
// part of the mnemonic.
const char* suffix(const PSDTBL* t) {
    if (t->psd_op >= 101 && t->psd_op <= 103) return ".L";
    switch (t->psd_size) {
    case 1: return ".B";
    case 2: return ".W";
    case 4: return ".L";
    default: return "  ";
    }
}

// The upper five bits are the register class and the lower three the number, as readReg packs
// them.
void printReg(uint8_t reg) {
    const unsigned n = reg & 7;
    switch (reg & 0xF8) {
    case 0x08: std::printf("R%1dL", n); break;
    case 0x10: std::printf("R%1dH", n); break;
    case 0x20: std::printf("R%1d", n); break;
    case 0x40: std::printf("E%1d", n); break;
    case 0x80: std::printf("ER%1d", n); break;
    default: std::printf("???%1d", n); break;
    }
}

void printValue(int32_t value, uint8_t cdisp) {
    static const char* const kSuffix[] = {"", ":2", ":3", ":4", ":5", ":7", ":8", ":16", ":24", ":32"};
    // The cast to 32 bits comes first so that a negative value does not fill a wider long with
    // sign bits and print too many digits.
    const unsigned long v = static_cast<uint32_t>(value);
    if (cdisp >= 1 && cdisp <= 6) std::printf("0x%02lx%s", v, kSuffix[cdisp]);
    else if (cdisp == 7) std::printf("0x%04lx%s", v, kSuffix[cdisp]);
    else if (cdisp == 8) std::printf("0x%06lx%s", v, kSuffix[cdisp]);
    else if (cdisp == 9) std::printf("0x%08lx%s", v, kSuffix[cdisp]);
    else std::printf("0x%08lx%s", v, "???");
}

// Prints the first unbroken run of registers: mask 0x1C gives (ER2-ER4).
void printRegList(uint8_t mask) {
    int first = 0;
    while (first < 8 && !(mask & (1u << first))) ++first;
    int last = first;
    while (last + 1 < 8 && (mask & (1u << (last + 1)))) ++last;
    if (first == last) std::printf("ER%1d", first);
    else std::printf("(ER%1d-ER%1d)", first, last);
}

void printCreg(uint8_t creg) {
    static const char* const kNames[] = {"CCR", "EXR", "MACH", "MACL", "VBR", "SBR"};
    std::printf("%s", creg < 6 ? kNames[creg] : "???");
}

void printRels(const OBRelocationList* list, uint32_t first, uint32_t second) {
    if (!list) return;
    for (uint32_t place : {first, second}) {
        // Places count from 1, so 0 means no relocation, and one beyond the list is passed over.
        if (!place || place > list->getCount()) continue;
        OBRelocation r = list->get(place - 1);
        for (uint32_t k = 0, n = r.termCount(); k < n; ++k) {
            OBRelocationTerm term = r.term(k);
            std::printf("\n\t\t(No.%lu) rel_type[0x%02x]..", static_cast<unsigned long>(k), unsigned(term.m_type));
            std::printf("rel_symbol=");
            const char* name = term.m_symbol ? OBSymbolList::nameOf(term.m_symbol) : nullptr;
            if (name) std::printf("'%s'..", name);
            else std::printf("'NULL'..");
            std::printf("re_addend=[0x%08lx]", static_cast<unsigned long>(static_cast<uint32_t>(term.m_addend)));
        }
    }
}

// The kinds from 24 on write the second operand's value inside the text of the first, which is why
// the second operand is passed along with each call.
void printOperand(const PSDTBL* t, const EA_TBL_VN& e, const EA_TBL_VN& second) {
    const char* s = suffix(t);
    auto R = [&] { printReg(e.ea_reg); };
    auto V = [&] { printValue(e.ea_value, e.ea_cdisp); };
    auto V2 = [&] { printValue(second.ea_value, second.ea_cdisp); };
    static const char* const kIndex[] = {".b)", ".w)", ".l)"};
    switch (e.ea_type) {
    case 1: R(); break;
    case 2: std::printf("#"), V(); break;
    case 3: std::printf("@"), R(); break;
    case 4: std::printf("@-"), R(); break;
    case 5: std::printf("@"), R(), std::printf("-"); break;
    case 6: std::printf("@+"), R(); break;
    case 7: std::printf("@"), R(), std::printf("+"); break;
    case 8:
        // A two-bit displacement of 0 prints as plain register indirect; a wider displacement of 0
        // keeps its full form so that the longer encoding stays visible.
        if (e.ea_cdisp == 1 && e.ea_value == 0) std::printf("@"), R();
        else std::printf("@("), V(), std::printf(","), R(), std::printf(")");
        break;
    case 9: case 10: case 11: std::printf("@("), V(), std::printf(","), R(), std::printf("%s", kIndex[e.ea_type - 9]); break;
    case 12: std::printf("@"), V(); break;
    case 13: case 20: std::printf("@@"), V(); break;
    case 14: printCreg(e.ea_creg); break;
    case 15: printRegList(e.ea_reglist); break;
    case 16: V(); break;
    case 17: std::printf("#%d", int(e.ea_value)); break;
    case 18: std::printf("#%02x,@", unsigned(e.ea_imm8)), V(); break;
    case 19: std::printf("#%02x,@", unsigned(e.ea_value)), R(); break;
    case 21: R(), std::printf(".b"); break;
    case 22: R(), std::printf(".w"); break;
    case 23: R(), std::printf(".l"); break;
    case 24: std::printf("@("), V2(), std::printf(","), R(), std::printf("%s)", s); break;
    case 25: std::printf("@("), V2(), std::printf(",@-"), R(), std::printf("%s)", s); break;
    case 26: std::printf("@("), V2(), std::printf(",@"), R(), std::printf("-%s)", s); break;
    case 27: std::printf("@("), V2(), std::printf(",@+"), R(), std::printf("%s)", s); break;
    case 28: std::printf("@("), V2(), std::printf(",@"), R(), std::printf("+%s)", s); break;
    case 29:
        if (e.ea_cdisp == 1 && e.ea_value == 0) std::printf("@("), V2(), std::printf(",@"), R(), std::printf("%s)", s);
        else std::printf("@("), V2(), std::printf(",@("), V(), std::printf(","), R(), std::printf(")%s)", s);
        break;
    case 30: case 31: case 32:
        std::printf("@("), V2(), std::printf(",@("), V(), std::printf(","), R();
        std::printf("%s%s)", kIndex[e.ea_type - 30], s);
        break;
    case 33: std::printf("@("), V2(), std::printf(",@"), V(), std::printf("%s)", s); break;
    default: std::printf("Illegal EA-type=(%02x)", unsigned(e.ea_type)); break;
    }
}

}  // namespace

void OTOCChangeObjNQ::printPsdtbl(const PSDTBL* t) const {
    std::printf("\n\t%s", t->psd_op <= 112 ? kMnemonics[t->psd_op] : "???");
    std::printf("%s", suffix(t));
    std::printf("\t");
    // An operand without a table is printed from this zeroed one, so the text routines need no
    // null test.
    EA_TBL_VN none{};
    const auto* e1 = t->psd_eatbl[0] ? static_cast<const EA_TBL_VN*>(t->psd_eatbl[0]) : &none;
    const auto* e2 = t->psd_eatbl[1] ? static_cast<const EA_TBL_VN*>(t->psd_eatbl[1]) : &none;
    for (int k = 0; k < t->psd_eacnt && k < 2; ++k) {
        if (k == 1) std::printf(",");
        printOperand(t, k == 0 ? *e1 : *e2, *e2);
    }
    printRels(m_cx.tables.m_relocations, t->psd_rel_posp, t->psd_rel_posp2);
}

// Decodes one instruction into the entry and returns its length, or 0xFFFF when there is no codec
// or the code is unknown or cut off. The entry is untouched in those cases. Both operand pointers
// must refer to an EA_TBL_VN, since both are cleared.
uint16_t oc_obtopse_nq(const OCLinkTables& tables, uint32_t maxsiz, const uint8_t* bytes, CMPosition piecePos,
                       uint32_t offset, PSDTBL* entry) {
    OTOCChangeObjNQ* codec = tables.m_nqCodec;
    if (!codec) return 0xFFFF;
    int16_t length = codec->searchPattbl(bytes, maxsiz);
    if (length < 2) return 0xFFFF;
    const OPTBL_NQ& op = oc_nq_optbl[codec->m_sOpIdx];
    entry->psd_op = op.op_code;
    // Set before objectToPsdtbl runs, which reads psd_size to scale a two-bit displacement.
    entry->psd_size = int8_t(op.op_size);
    entry->psd_eacnt = oc_nq_pattbl[codec->m_sPatIdx].pt_eacnt;
    for (void* ea : entry->psd_eatbl) std::memset(ea, 0, sizeof(EA_TBL_VN));
    codec->objectToPsdtbl(bytes, entry);
    // Without a piece position the relocation members of the entry keep their former values. With
    // one, setRelPos must come first, because getRelInfo works from the places it finds.
    if (piecePos) {
        codec->setRelPos(piecePos, offset, entry);
        entry->psd_relinfo = codec->getRelInfo(offset, entry->psd_rel_posp, entry->psd_rel_posp2);
    }
    return uint16_t(length);
}

// Encodes an entry and returns 0, not the length, on success; the length goes to objlen. On
// failure it returns 0xFFFF with objlen 0, and objdata may then hold a partly built instruction.
uint16_t oc_psetoob_nq(const OCLinkTables& tables, PSDTBL* entry, OBJCODE* out) {
    OTOCChangeObjNQ* codec = tables.m_nqCodec;
    out->objlen = 0;
    if (!codec || !codec->searchPattbl(entry)) return 0xFFFF;
    if (!codec->psdtblToObject(entry, out->objdata)) return 0xFFFF;
    out->objlen = codec->patternLength();
    return 0;
}
